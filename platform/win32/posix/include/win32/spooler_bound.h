#pragma once
// The Linux spooler's bound on a job's waits for the print server (the job's creation, the
// document's bytes and the answer to its end): a job fails once a wait has lasted this long with
// nothing sent or received. Connecting, the listing and the opening keep shorter bounds of their
// own. Tests shorten it; Windows' own spooler has no such setting.

#include <chrono>

namespace win32::posix {

inline constexpr std::chrono::milliseconds default_job_bound{10'000};

void set_job_bound(std::chrono::milliseconds bound);

}  // namespace win32::posix
