#include "posix/failed_jobs.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "posix/print_server.h"

namespace win32::posix {
namespace {

struct FailedJob {
  std::string server;  // where and as whom it was made: only there can it be found again
  int port = 0;
  std::string user;
  std::string queue;
  int id = 0;

  bool made_here() const { return server == cupsServer() && port == ippPort() && user == cupsUser(); }
};

std::mutex remembered_mutex;
std::vector<FailedJob> remembered;

void remember(std::vector<FailedJob> jobs) {
  std::lock_guard lock(remembered_mutex);
  remembered.insert(remembered.end(), std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
}

// The remembered jobs of the current server and user, no longer remembered.
std::vector<FailedJob> take_jobs_made_here() {
  std::lock_guard lock(remembered_mutex);
  const auto here = std::stable_partition(remembered.begin(), remembered.end(),
                                          [](const FailedJob& job) { return !job.made_here(); });
  std::vector<FailedJob> taken(std::make_move_iterator(here), std::make_move_iterator(remembered.end()));
  remembered.erase(here, remembered.end());
  return taken;
}

// Whether the server has settled `job`: cancelled it now, or shown it is no held job of ours (a
// person may have released it since).
bool settle(const ServerConnection& server, const FailedJob& job) {
  const auto facts = ask_about_job(server, job.queue, job.id);
  if (!facts) return false;
  if (facts->job_state != IPP_JSTATE_HELD || facts->owner != job.user) return true;
  return cancel_job(server, job.queue, job.id);
}

}  // namespace

void cancel_failed_job(const std::string& queue, int job) {
  if (!cancel_job(ServerConnection(), queue, job)) remember({{cupsServer(), ippPort(), cupsUser(), queue, job}});
}

void cancel_remembered_jobs() {
  auto jobs = take_jobs_made_here();
  if (jobs.empty()) return;
  // Once one request goes unanswered the connection is spent: the rest wait for the next job.
  const ServerConnection server;
  jobs.erase(jobs.begin(), std::ranges::find_if_not(jobs, [&](const FailedJob& job) { return settle(server, job); }));
  remember(std::move(jobs));
}

}  // namespace win32::posix
