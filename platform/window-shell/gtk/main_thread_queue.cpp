/*
 * Runs tasks posted from any thread on one GLib main context through a custom GSource. post()
 * appends a task under the lock and wakes the context. prepare and check report whether tasks
 * wait, and dispatch swaps the whole list out and runs it. expect() counts the posts still due.
 * While that count is above zero and the last expectation or run is recent, prepare asks for a
 * zero timeout, so the loop polls instead of sleeping.
 */
#include "main_thread_queue.h"

#include <utility>

namespace webshell::gtk {

struct MainThreadQueue::Source {
  GSource source;
  MainThreadQueue* queue;
};

GSourceFuncs MainThreadQueue::source_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

MainThreadQueue::MainThreadQueue(GMainContext* context, gint64 busy_poll_us)
    : context_(context), busy_poll_us_(busy_poll_us), source_(g_source_new(&source_funcs, sizeof(Source))) {
  // g_source_new allocated sizeof(Source) bytes, so the GSource head is followed by room for the
  // back-pointer that the static callbacks read.
  reinterpret_cast<Source*>(source_)->queue = this;
  g_source_attach(source_, context_);
}

MainThreadQueue::~MainThreadQueue() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

void MainThreadQueue::expect() {
  ++expected_;
  last_activity_us_ = g_get_monotonic_time();
}

void MainThreadQueue::post(std::move_only_function<void()> task) {
  {
    std::lock_guard hold(lock_);
    waiting_.push_back(std::move(task));
  }
  g_main_context_wakeup(context_);
}

// Every post follows an expect(), so with none expected nothing waits: the loop's every
// iteration then passes here without taking the lock.
bool MainThreadQueue::has_waiting() {
  if (expected_ == 0) return false;
  std::lock_guard hold(lock_);
  return !waiting_.empty();
}

void MainThreadQueue::run_waiting() {
  std::vector<std::move_only_function<void()>> tasks;
  {
    std::lock_guard hold(lock_);
    // Swapping the list out under the lock lets the tasks run without holding it, so a task that
    // posts again does not deadlock; its post waits for the next dispatch.
    tasks.swap(waiting_);
  }
  for (auto& task : tasks) {
    --expected_;
    task();
  }
  last_activity_us_ = g_get_monotonic_time();
}

gboolean MainThreadQueue::prepare(GSource* source, gint* timeout) {
  MainThreadQueue& queue = *reinterpret_cast<Source*>(source)->queue;
  const bool busy = queue.expected_ > 0 && g_get_monotonic_time() - queue.last_activity_us_ < queue.busy_poll_us_;
  *timeout = busy ? 0 : -1;
  return queue.has_waiting();
}

gboolean MainThreadQueue::check(GSource* source) { return reinterpret_cast<Source*>(source)->queue->has_waiting(); }

gboolean MainThreadQueue::dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<Source*>(source)->queue->run_waiting();
  return G_SOURCE_CONTINUE;
}

}  // namespace webshell::gtk
