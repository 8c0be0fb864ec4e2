#pragma once
// Tasks posted from worker threads, run on one GLib main context: all that wait are run on one
// wake-up. Waking a sleeping main thread takes about as long as the work it waits for (decoding a
// file), so while posts are expected the loop keeps polling without sleeping, for at most the
// busy-poll span after the last expectation or run; after that each post wakes it.
//
// expect() and the destructor run on the context's thread, post() on any thread. Tasks still
// waiting at destruction are dropped without running.

#include <glib.h>

#include <functional>
#include <mutex>
#include <vector>

namespace webshell::gtk {

class MainThreadQueue {
 public:
  MainThreadQueue(GMainContext* context, gint64 busy_poll_us);
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // One post is on its way: every post follows one expect().
  void expect();
  void post(std::move_only_function<void()> task);

 private:
  struct Source;
  static gboolean prepare(GSource* source, gint* timeout);
  static gboolean check(GSource* source);
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer);
  static GSourceFuncs source_funcs;

  bool has_waiting();
  void run_waiting();

  GMainContext* context_;
  gint64 busy_poll_us_;
  GSource* source_;
  std::mutex lock_;
  std::vector<std::move_only_function<void()>> waiting_;  // under lock_
  int expected_ = 0;                                      // the context's thread only
  gint64 last_activity_us_ = 0;                           // the context's thread only
};

}  // namespace webshell::gtk
