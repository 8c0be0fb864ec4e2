// The scale reading for real: a pseudo-terminal plays the scale from a feeder thread at the pace
// of a 9600-baud line. The pty keeps what the feeder writes while the port is closed, as a USB
// serial adapter or a pty behind a bridge does, unless a test flushes it to play a port that
// hears nothing while closed. A link between scale and port may hand bytes on in packets, which
// the feeder then writes all at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <random>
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

// The reading numbered `n`, as a scale that numbers its readings sends it.
std::string numbered_reading(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "ST,GS,+%04d.%02dkg", n / 100 % 10000, n % 100);
  return text;
}

// A scale that sends numbered readings at 9600 baud, a reading every `period` (back to back
// when that is shorter than a line), through a link that hands on what the line has carried
// every `packet` (each byte as it is carried when zero). It notes when each reading began on
// the line.
class NumberingScale {
 public:
  NumberingScale(const PtyPair& pty, Clock::duration period, milliseconds packet)
      : slot_(std::max<Clock::duration>(period, line_size * char_time)),
        feeder_([this, &pty, packet](std::stop_token stop) { feed(pty, packet, stop); }) {}

  // When the reading was sent, for a whole reading this scale sent; nothing for any other text.
  std::optional<Clock::time_point> began(const std::string& text) const {
    const std::lock_guard lock(mutex_);
    for (std::size_t n = 0; n < began_.size(); ++n) {
      if (numbered_reading(static_cast<int>(n)) == text) return began_[n];
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t line_size = 18;  // a reading, CR and LF

  void feed(const PtyPair& pty, milliseconds packet, const std::stop_token& stop) {
    const auto start = Clock::now();
    std::string line;
    std::size_t next = 0;  // of the current reading's bytes
    for (auto wake = start; !stop.stop_requested();) {
      wake = packet.count() > 0 ? wake + packet : std::max(wake, Clock::now()) + char_time;
      std::this_thread::sleep_until(wake);
      std::string carried;
      const auto now = Clock::now();
      while (true) {  // every byte the line has carried by now
        const auto n = finished_;
        const auto reading_start = start + static_cast<long>(n) * slot_;
        if (next == 0) line = numbered_reading(static_cast<int>(n)) + "\r\n";
        if (reading_start + static_cast<long>(next + 1) * char_time > now) break;
        if (next == 0) note_beginning(reading_start);
        carried += line[next];
        if (++next == line.size()) {
          next = 0;
          finished_ += 1;
        }
      }
      if (!carried.empty()) pty.send(carried);
    }
  }

  void note_beginning(Clock::time_point at) {
    const std::lock_guard lock(mutex_);
    began_.push_back(at);
  }

  Clock::duration slot_;
  std::size_t finished_ = 0;
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> began_;
  std::jthread feeder_;
};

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

// Every step waits 300 ms first: a line that begins sooner after the opening may be dropped.
TEST(ReadScaleLinePty, Readings) {
  const struct {
    const char* what;
    std::vector<Send> script;
    std::string answer;
  } cases[] = {
      {"a trimmed reading", {{milliseconds(300), "  12.50 kg \r\n"}}, "12.50 kg"},
      {"press-to-send after 300 ms, CR LF", {{milliseconds(300), scale_reading + "\r\n"}}, scale_reading},
      {"press-to-send after 1 s, LF", {{milliseconds(1000), scale_reading + "\n"}}, scale_reading},
      {"an empty line, then the reading", {{milliseconds(300), "\r\n0.75 kg\r\n"}}, "0.75 kg"},
      {"a line that is not UTF-8, then a valid one",
       {{milliseconds(300), "\xFF\xFE\r\n"}, {milliseconds(50), "3 kg\r\n"}},
       "3 kg"},
      {"the rest of a line after a pause longer than the time-out is no reading",
       {{milliseconds(300), "1.2"}, {milliseconds(2000), "34 kg\r\n"}, {milliseconds(50), "5 kg\r\n"}},
       "5 kg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    ASSERT_FALSE(pty.path.empty());
    EXPECT_EQ(answer(read_while_sending(pty, c.script)), c.answer);
  }
}

// A press-to-send line sent before the call is an old weight: the cashier presses again.
TEST(ReadScaleLinePty, ALineWaitingAtTheOpeningIsNoReading) {
  for (const std::string ending : {"\r\n", "\n"}) {
    PtyPair pty;
    ASSERT_TRUE(pty.send("ST,GS,+0009.99kg" + ending));
    EXPECT_EQ(answer(read_while_sending(pty, {{milliseconds(300), scale_reading + ending}})), scale_reading);
  }
}

// A scale that streams all the time, on a port that keeps what it hears while closed, read
// again and again at openings all over its line: every answer is a whole reading that the scale
// began to send after the call began.
TEST(ReadScaleLinePty, AStreamingScaleOpenedAnywhereGivesAWholeReadingFromAfterTheCall) {
  PtyPair pty;
  const NumberingScale scale(pty, {}, {});
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    // Two lines and more while closed, so the port keeps whole lines; openings all over the line.
    std::this_thread::sleep_for(char_time * (36 + i % 18));
    const auto call = Clock::now();
    const auto text = answer(boru::read_scale_line(pty.path, 9600));
    const auto began = scale.began(text);
    ASSERT_TRUE(began.has_value()) << text;
    EXPECT_GT(*began, call) << text;
  }
}

// Links that hand bytes on in packets pause for as long inside a line. Scales that stream back
// to back and that send a reading a second, each behind such a link, on ports that hear nothing
// while closed (the call then opens as often in a pause as the packets make), read at random
// points, each on a pty of its own at the same time: every answer is a whole reading.
TEST(ReadScaleLinePty, PausesOfALinkInsideALineNeverMakeItsTailCount) {
  const auto run = [](Clock::duration period, milliseconds packet, int calls) {
    return std::async(std::launch::async, [=] {
      PtyPair pty;
      const NumberingScale scale(pty, period, packet);
      std::minstd_rand random(static_cast<unsigned>(packet.count()) + static_cast<unsigned>(calls));
      std::uniform_int_distribution<long> phase(0, packet.count() + 20);
      std::vector<std::string> fragments;
      for (int i = 0; i < calls; ++i) {
        std::this_thread::sleep_for(milliseconds(phase(random)));
        tcflush(pty.slave, TCIFLUSH);
        const auto text = answer(boru::read_scale_line(pty.path, 9600));
        if (!scale.began(text)) fragments.push_back(text);
      }
      return fragments;
    });
  };
  struct {
    const char* what;
    std::future<std::vector<std::string>> fragments;
  } cases[] = {
      {"back to back, 60 ms packets", run({}, milliseconds(60), 16)},
      {"back to back, 100 ms packets", run({}, milliseconds(100), 16)},
      {"a reading a second, 60 ms packets", run(seconds(1), milliseconds(60), 6)},
      {"a reading a second, 100 ms packets", run(seconds(1), milliseconds(100), 6)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(c.fragments.get(), testing::IsEmpty());
  }
}

// A line feed ends a line even before the port settles, so a press soon after a stray one counts
// once the port has been open for a fifth of a second. A line that begins sooner may be one a
// link kept, and one within a fifth of a second of another stray byte may be that byte's tail:
// each is dropped, and the next press answers. Times count from the call.
TEST(ReadScaleLinePty, APressSoonAfterAStrayByte) {
  const std::string first = "ST,GS,+0001.00kg";
  const std::string second = "ST,GS,+0002.00kg";
  const struct {
    const char* what;
    std::string stray;
    milliseconds stray_at;
    milliseconds press_at;
    std::string answer;
  } cases[] = {
      {"CR LF, then a press once the port has settled", "\r\n", milliseconds(100), milliseconds(250), first},
      {"LF, then a press once the port has settled", "\n", milliseconds(100), milliseconds(250), first},
      {"CR LF, then a press before the port has settled", "\r\n", milliseconds(50), milliseconds(100), second},
      {"a NUL, then a press within the quiet gap", std::string(1, '\0'), milliseconds(100), milliseconds(250), second},
      {"a NUL, then a press after the quiet gap", std::string(1, '\0'), milliseconds(10), milliseconds(300), first},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    ASSERT_FALSE(pty.path.empty());
    const auto call = Clock::now();
    std::jthread scale([&](std::stop_token stop) {
      send_paced(pty, c.stray, call + c.stray_at, stop);
      send_paced(pty, first + "\r\n", call + c.press_at, stop);
      send_paced(pty, second + "\r\n", call + milliseconds(1000), stop);
    });
    EXPECT_EQ(answer(boru::read_scale_line(pty.path, 9600)), c.answer);
  }
}

TEST(ReadScaleLinePty, AnOverLongLineIsDroppedWhole) {
  PtyPair pty;
  std::jthread scale([&pty] {
    std::this_thread::sleep_for(milliseconds(300));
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
  EXPECT_EQ(read_while_sending(pty, {{milliseconds(300), "1 kg\n"}}).value(), "1 kg");
  EXPECT_EQ(read_while_sending(pty, {{milliseconds(300), "2 kg\n"}}).value(), "2 kg");
}

TEST(ReadScaleLinePty, APortThatDoesNotExist) {
  for (const std::string port : {"/dev/pts/no-such-scale", "COM250"}) {
    const auto line = boru::read_scale_line(port, 9600);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error(), "پورت " + port + ": The system cannot find the file specified.");
  }
}

}  // namespace
