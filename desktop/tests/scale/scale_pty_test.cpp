// The scale reading for real: a pseudo-terminal plays the scale from a feeder thread at the pace
// of a 9600-baud line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_pair.h"
#include "scale/scale.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string no_answer = "پاسخی از ترازو دریافت نشد";
const std::string scale_reading = "ST,GS,+0012.40kg";
constexpr auto char_time = std::chrono::nanoseconds(10'000'000'000LL / 9600);

// Sends `bytes` as a 9600-baud line carries them from `start`: each byte when the line has
// carried it, a late thread catching up with what it owes in one write. Returns when the
// line is done with them.
Clock::time_point send_paced(const PtyPair& pty, std::string_view bytes, Clock::time_point start,
                             const std::stop_token& stop) {
  for (std::size_t sent = 0; sent < bytes.size() && !stop.stop_requested();) {
    std::this_thread::sleep_until(start + static_cast<long>(sent + 1) * char_time);
    const auto carried = static_cast<std::size_t>((Clock::now() - start) / char_time);
    const std::size_t owed = std::min(carried, bytes.size());
    if (owed > sent) {
      pty.send(bytes.substr(sent, owed - sent));
      sent = owed;
    }
  }
  return start + static_cast<long>(bytes.size()) * char_time;
}

// A scale that sends `line` over and over, without a pause, until stopped.
std::jthread streaming_scale(const PtyPair& pty, std::string line) {
  return std::jthread([&pty, line = std::move(line)](std::stop_token stop) {
    auto start = Clock::now();
    while (!stop.stop_requested()) start = send_paced(pty, line, start, stop);
  });
}

struct Send {
  milliseconds pause;
  std::string bytes;
};

// Reads a line while the scale sends `script` from another thread.
std::expected<std::string, std::string> read_while_sending(const PtyPair& pty, std::vector<Send> script) {
  std::jthread scale([&pty, script = std::move(script)](std::stop_token stop) {
    for (const auto& step : script) {
      std::this_thread::sleep_for(step.pause);
      send_paced(pty, step.bytes, Clock::now(), stop);
    }
  });
  return boru::read_scale_line(pty.path, 9600);
}

std::string answer(const std::expected<std::string, std::string>& line) {
  return line.has_value() ? *line : line.error();
}

TEST(ReadScaleLinePty, Readings) {
  const struct {
    const char* what;
    std::vector<Send> script;
    std::string answer;
  } cases[] = {
      {"a trimmed reading", {{milliseconds(100), "  12.50 kg \r\n"}}, "12.50 kg"},
      {"press-to-send after 50 ms, CR LF", {{milliseconds(50), scale_reading + "\r\n"}}, scale_reading},
      {"press-to-send after 1 s, LF", {{milliseconds(1000), scale_reading + "\n"}}, scale_reading},
      {"an empty line, then the reading", {{milliseconds(50), "\r\n0.75 kg\r\n"}}, "0.75 kg"},
      {"a line that is not UTF-8, then a valid one",
       {{milliseconds(50), "\xFF\xFE\r\n"}, {milliseconds(50), "3 kg\r\n"}},
       "3 kg"},
      {"the rest of a line after a pause longer than the time-out is no reading",
       {{milliseconds(50), "1.2"}, {milliseconds(2000), "34 kg\r\n"}, {milliseconds(50), "5 kg\r\n"}},
       "5 kg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    ASSERT_FALSE(pty.path.empty());
    EXPECT_EQ(answer(read_while_sending(pty, c.script)), c.answer);
  }
}

TEST(ReadScaleLinePty, ALineWaitingAtTheOpeningAnswersAtOnce) {
  for (const std::string ending : {"\r\n", "\n"}) {
    PtyPair pty;
    ASSERT_TRUE(pty.send(scale_reading + ending));
    const auto start = Clock::now();
    EXPECT_EQ(answer(boru::read_scale_line(pty.path, 9600)), scale_reading);
    EXPECT_LT(Clock::now() - start, seconds(1));
  }
}

TEST(ReadScaleLinePty, AStreamingScaleOpenedAnywhereInItsLineGivesTheWholeReading) {
  PtyPair pty;
  const auto scale = streaming_scale(pty, scale_reading + "\r\n");
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    std::this_thread::sleep_for(char_time * (i % 18));  // openings all over the line
    tcflush(pty.slave, TCIFLUSH);                       // a real port hears nothing while it is closed
    EXPECT_EQ(answer(boru::read_scale_line(pty.path, 9600)), scale_reading);
  }
}

TEST(ReadScaleLinePty, AnOverLongLineIsDroppedWhole) {
  PtyPair pty;
  std::jthread scale([&pty] {
    std::this_thread::sleep_for(milliseconds(50));
    pty.send(std::string(8192, '9') + ",+0012.40kg\r\n" + scale_reading + "\r\n");  // faster than 9600 baud
  });
  EXPECT_EQ(answer(boru::read_scale_line(pty.path, 9600)), scale_reading);
}

// A silent scale, a device that sends without line feeds and one that drips a byte a second
// all end at the silent scale's time, each on a pty of its own at the same time.
TEST(ReadScaleLinePty, EveryCallEndsAtTheSilentScalesTime) {
  const auto run = [](auto feed) {
    return std::async(std::launch::async, [feed] {
      PtyPair pty;
      std::jthread scale([&pty, feed](std::stop_token stop) { feed(pty, stop); });
      const auto start = Clock::now();
      const auto line = boru::read_scale_line(pty.path, 9600);
      return std::pair(answer(line), Clock::now() - start);
    });
  };
  const auto for_at_most = [](const std::stop_token& stop, auto step) {
    for (const auto end = Clock::now() + seconds(15); !stop.stop_requested() && Clock::now() < end;) step();
  };
  auto silent = run([](const PtyPair&, std::stop_token) {});
  auto without_line_feeds = run([for_at_most](const PtyPair& pty, std::stop_token stop) {
    auto start = Clock::now();
    for_at_most(stop, [&] { start = send_paced(pty, "+0012.40kg ", start, stop); });
  });
  auto byte_a_second = run([for_at_most](const PtyPair& pty, std::stop_token stop) {
    for_at_most(stop, [&] {
      pty.send("7");
      std::this_thread::sleep_for(seconds(1));
    });
  });
  for (auto* call : {&silent, &without_line_feeds, &byte_a_second}) {
    const auto [text, took] = call->get();
    EXPECT_EQ(text, no_answer);
    EXPECT_GE(took, seconds(7));
    EXPECT_LT(took, seconds(9));
  }
}

TEST(ReadScaleLinePty, ThePortIsClosedAfterEachCall) {
  PtyPair pty;
  EXPECT_EQ(read_while_sending(pty, {{milliseconds(50), "1 kg\n"}}).value(), "1 kg");
  EXPECT_EQ(read_while_sending(pty, {{milliseconds(50), "2 kg\n"}}).value(), "2 kg");
}

TEST(ReadScaleLinePty, APortThatDoesNotExist) {
  for (const std::string port : {"/dev/pts/no-such-scale", "COM250"}) {
    const auto line = boru::read_scale_line(port, 9600);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error(), "پورت " + port + ": The system cannot find the file specified.");
  }
}

}  // namespace
