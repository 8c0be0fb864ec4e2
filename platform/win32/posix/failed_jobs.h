#pragma once
// Jobs this process answered as failed and whose cancel the server did not answer. Such a job
// stays held on the server, where anyone could release it and print a receipt the cashier was
// told had failed; so its cancel is tried again before the next job to the same server.

#include <string>

namespace win32::posix {

// Cancels `job` of `queue` on a connection of its own with the short bounds, and remembers it
// when the server gives no answer.
void cancel_failed_job(const std::string& queue, int job);

// Cancels the remembered jobs of the current server and user that are still held, on one
// connection of its own; a job the server cannot be told of yet stays remembered, and one it
// shows released, ended or someone else's is forgotten untouched.
void cancel_remembered_jobs();

}  // namespace win32::posix
