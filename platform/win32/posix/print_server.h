#pragma once
// Talking to the print server: connections whose every wait is bounded and that never ask for a
// password, requests about one job, and the Win32 codes of what the server answers.

#include <cups/cups.h>

#include <optional>
#include <string>

#include <win32/win32.h>

namespace win32::posix {

// Makes libcups answer a server's request for a password, on this thread, with none: the shell
// has no one to ask.
void never_ask_for_passwords();

// A connection whose waits have the short bound, or null with the last error set when none is
// made in time. `gave_up` turns true when one of its waits lasts the bound.
http_t* connect_to_server(bool& gave_up);

// From now on a wait on `http` lasting `seconds` fails its request and sets `gave_up`.
void bound_waits(http_t* http, double seconds, bool& gave_up);

bool ipp_failed(ipp_status_t status);

// Whether a request had no answer that settles it: a wait gave up, the connection broke, or the
// server said it could not answer now. Asking again later may still tell.
bool unanswered(bool gave_up, ipp_status_t status);

// The last error of a failed request on `http`: an unavailable spooler when the server stopped
// answering, the server's answer where it says what went wrong, else the socket's errno if the
// transfer broke.
DWORD error_of_request(http_t* http, bool gave_up);

// What an answer of the server says: an unavailable spooler when a wait for it lasted the bound,
// the server's own failure, else `otherwise`.
DWORD error_of_answer(bool gave_up, ipp_status_t status, DWORD otherwise);

// The first value of an answer's attribute, or empty when it has none.
std::string string_of(ipp_t* response, const char* name, ipp_tag_t tag);

// The address of one of the server's queues.
std::string printer_uri(const std::string& queue);

// A request of `operation` about job `job` of `queue`, made as this process's user.
ipp_t* new_job_request(ipp_op_t operation, const std::string& queue, int job);

// A connection of its own with the short bounds for a few requests, closed when it goes; the job's
// own connection may be the one that gave up, and it waits longer.
class ServerConnection {
 public:
  ServerConnection() : http_(connect_to_server(gave_up_)) {}
  ~ServerConnection() { httpClose(http_); }
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Null, with the last error set, when no connection was made in time.
  http_t* http() const { return http_; }
  bool gave_up() const { return gave_up_; }

 private:
  bool gave_up_ = false;  // libcups holds its address
  http_t* http_;
};

// A job as the server shows it; nothing when the server gave no answer (see unanswered), and a
// job it does not show as job_state 0.
struct JobFacts {
  int job_state = 0;  // an ipp_jstate_t
  std::string owner;
};
std::optional<JobFacts> ask_about_job(const ServerConnection& server, const std::string& queue, int job);

// Cancels a job; false when the server gave no answer.
bool cancel_job(const ServerConnection& server, const std::string& queue, int job);

}  // namespace win32::posix
