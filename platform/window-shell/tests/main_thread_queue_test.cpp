// Tasks posted from worker threads reach the main loop: each once, on the loop's thread, also when
// the loop had stopped polling and sleeps; and the loop polls without sleeping only while a post
// is expected, for at most the busy-poll span.

#include "main_thread_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using webshell::gtk::MainThreadQueue;
using namespace std::chrono_literals;

constexpr gint64 busy_poll_us = 1000;

// A main context of the test's own, acquired by this thread.
class OwnContext {
 public:
  OwnContext() : context_(g_main_context_new()) { g_main_context_acquire(context_); }
  ~OwnContext() {
    g_main_context_release(context_);
    g_main_context_unref(context_);
  }
  GMainContext* get() const { return context_; }

  // The time-out the next poll of the context would wait, in milliseconds (-1: until woken).
  gint poll_timeout() const {
    gint priority = 0;
    gint timeout = 0;
    GPollFD fds[16];
    g_main_context_prepare(context_, &priority);
    const gint count = g_main_context_query(context_, priority, &timeout, fds, 16);
    g_main_context_check(context_, priority, fds, count);
    g_main_context_dispatch(context_);
    return timeout;
  }

 private:
  GMainContext* context_;
};

struct Posting {
  const char* name;
  int threads;
  int posts_per_thread;
  std::chrono::microseconds pause_between_posts;
  friend void PrintTo(const Posting& posting, std::ostream* out) { *out << posting.name; }
};

class PostsFromWorkers : public ::testing::TestWithParam<Posting> {};

TEST_P(PostsFromWorkers, EachRunsOnceOnTheLoopsThread) {
  const Posting& posting = GetParam();
  OwnContext context;
  MainThreadQueue queue(context.get(), busy_poll_us);
  const int total = posting.threads * posting.posts_per_thread;
  std::vector<int> runs(total, 0);
  std::vector<std::thread::id> run_on(total);
  int done = 0;
  for (int i = 0; i < total; ++i) queue.expect();

  // A loop that sleeps through a post's wake-up is woken only by this, and fails.
  bool gave_up = false;
  GSource* watchdog = g_timeout_source_new_seconds(10);
  g_source_set_callback(
      watchdog, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &gave_up, nullptr);
  g_source_attach(watchdog, context.get());

  std::vector<std::thread> workers;
  for (int t = 0; t < posting.threads; ++t) {
    workers.emplace_back([&, t] {
      for (int p = 0; p < posting.posts_per_thread; ++p) {
        std::this_thread::sleep_for(posting.pause_between_posts);
        const int slot = t * posting.posts_per_thread + p;
        queue.post([&, slot] {
          ++runs[slot];
          run_on[slot] = std::this_thread::get_id();
          ++done;
        });
      }
    });
  }
  while (done < total && !gave_up) g_main_context_iteration(context.get(), TRUE);
  for (auto& worker : workers) worker.join();
  g_source_destroy(watchdog);
  g_source_unref(watchdog);

  EXPECT_FALSE(gave_up) << "the loop slept through a post's wake-up";
  EXPECT_EQ(runs, std::vector<int>(total, 1));
  for (const auto& id : run_on) EXPECT_EQ(id, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(Timings, PostsFromWorkers,
                         ::testing::Values(Posting{"BurstFromEightThreads", 8, 500, 0us},
                                           // Each post comes after the busy-poll span: only its wake-up ends the sleep.
                                           Posting{"LateFromOneThread", 1, 5, 20ms},
                                           Posting{"LateFromFourThreads", 4, 3, 7ms}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MainThreadQueue, PollsWithoutSleepingOnlyWhileAPostIsExpectedAndForAtMostTheSpan) {
  // A long span, so that a loaded machine cannot end it between two lines of the test.
  constexpr gint64 span_us = 100'000;
  OwnContext context;
  MainThreadQueue queue(context.get(), span_us);
  EXPECT_EQ(context.poll_timeout(), -1) << "nothing expected";
  queue.expect();
  EXPECT_EQ(context.poll_timeout(), 0) << "a post expected";
  std::this_thread::sleep_for(std::chrono::microseconds(span_us + span_us / 2));
  EXPECT_EQ(context.poll_timeout(), -1) << "the span is over";
  queue.post([] {});
  EXPECT_EQ(context.poll_timeout(), 0) << "a post waits to run";
  EXPECT_EQ(context.poll_timeout(), -1) << "it ran and nothing more is expected";

  MainThreadQueue without_polling(context.get(), 0);
  without_polling.expect();
  EXPECT_EQ(context.poll_timeout(), -1) << "a span of 0 never polls";
}

TEST(MainThreadQueue, TasksStillWaitingAtDestructionAreDroppedWithoutRunning) {
  OwnContext context;
  auto kept = std::make_shared<int>(0);
  bool ran = false;
  {
    MainThreadQueue queue(context.get(), busy_poll_us);
    queue.expect();
    queue.post([kept, &ran] { ran = true; });
  }
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(kept.use_count(), 1) << "the dropped task is freed";
}

}  // namespace
