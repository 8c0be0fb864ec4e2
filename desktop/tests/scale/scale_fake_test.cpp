// The scale reading's attempts, against the double's scripted reads (an empty read is a
// time-out, so a silent scale costs no waiting here), and against a port in time played on the
// double, for what only the clock tells apart.

#include "scale/scale.h"

#include <gtest/gtest.h>
#include <win32/fake.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fake = win32::fake;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string no_answer = "پاسخی از ترازو دریافت نشد";

int calls_made(const std::string& function) {
  int count = 0;
  for (const auto& call : fake::calls()) count += call.function == function ? 1 : 0;
  return count;
}

int reads_made() { return calls_made("ReadFile"); }

std::string answer(const std::expected<std::string, std::string>& line) {
  return line.has_value() ? *line : line.error();
}

// Bytes that reach the port `at` a time after it is open.
struct Arrival {
  milliseconds at;
  std::string bytes;
};

DWORD read_timeout_in_force() {
  const auto& calls = fake::calls();
  for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
    if (call->function == "SetCommTimeouts") return call->timeouts.ReadTotalTimeoutConstant;
  }
  return 0;
}

// Plays a port in time on the double: the opening takes `opening`, each of `arrivals` reaches
// the port at its time, and a read returns what has arrived, waiting for the next arrival as long
// as the read's time-out in force allows. After the last arrival the port is silent. A purge
// drops nothing: these bytes all arrive once the port is open, so any that a link kept from
// before the call are among them.
void play_in_time(std::deque<Arrival> arrivals, milliseconds opening = {}) {
  struct Port {
    std::deque<Arrival> arrivals;
    Clock::time_point open{};
  };
  auto port = std::make_shared<Port>(Port{std::move(arrivals)});
  fake::comm().before_open = [port, opening] {
    std::this_thread::sleep_for(opening);
    port->open = Clock::now();
  };
  fake::comm().before_read = [port] {
    const auto give_up = Clock::now() + milliseconds(read_timeout_in_force());
    const auto arrived = [&port] {
      std::string bytes;
      for (auto& next = port->arrivals; !next.empty() && port->open + next.front().at <= Clock::now(); next.pop_front())
        bytes += next.front().bytes;
      return bytes;
    };
    std::string bytes = arrived();
    if (bytes.empty()) {
      const auto next = port->arrivals.empty() ? give_up : std::min(give_up, port->open + port->arrivals.front().at);
      std::this_thread::sleep_until(next);
      bytes = arrived();
    }
    if (!bytes.empty()) fake::comm().reads.push_back(bytes);
  };
}

TEST(ReadScaleLine, OpensWithTheScalesSettingsAndClosesAtTheEnd) {
  fake::reset();
  fake::comm().reads = {"", "  12.50 kg\r\n"};
  EXPECT_EQ(boru::read_scale_line("COM3", 4800).value(), "12.50 kg");
  const auto& calls = fake::calls();
  // What the system holds is dropped as soon as the port is open, before anything is read.
  const auto names = fake::call_names();
  const auto purge = std::find(names.begin(), names.end(), "PurgeComm");
  ASSERT_NE(purge, names.end());
  EXPECT_EQ(calls[static_cast<std::size_t>(purge - names.begin())].code, DWORD{PURGE_RXABORT | PURGE_RXCLEAR});
  EXPECT_LT(purge, std::find(names.begin(), names.end(), "ReadFile"));
  EXPECT_EQ(calls.front().path, win32::WString(u"\\\\.\\COM3"));
  for (const auto& call : calls) {
    if (call.function == "SetCommState") {
      EXPECT_EQ(call.dcb.BaudRate, 4800u);
      EXPECT_EQ(call.dcb.ByteSize, 8);
      EXPECT_EQ(call.dcb.Parity, NOPARITY);
      EXPECT_EQ(call.dcb.StopBits, ONESTOPBIT);
    }
    if (call.function == "ReadFile") {
      EXPECT_EQ(call.size, 8192u);
    }
    EXPECT_NE(call.function, "EscapeCommFunction");  // DTR is left alone
  }
  EXPECT_EQ(calls.back().function, "CloseHandle");
  // The port opens with the attempts' time-out; until a line begins, a read waits only for the
  // quiet gap.
  std::vector<DWORD> timeouts;
  for (const auto& call : calls) {
    if (call.function == "SetCommTimeouts") timeouts.push_back(call.timeouts.ReadTotalTimeoutConstant);
  }
  EXPECT_EQ(timeouts, (std::vector<DWORD>{1500, 200, 1500}));
}

// The double's reads take no time, so the port never settles by the clock: a line begins only
// after a read of nothing, which shows a port quiet for the gap (and left first in most rows);
// every byte before that may be from before the call, and is dropped.
TEST(ReadScaleLine, Attempts) {
  const std::string long_line(8191, 'y');
  const struct {
    const char* what;
    std::deque<std::string> reads;
    std::string answer;
    int reads_made;
  } cases[] = {
      {"empty line, then the reading from the buffer", {"", "\r\n12.50 kg\r\n"}, "12.50 kg", 2},
      {"a press-to-send line kept from before the call is no reading", {"12.50 kg\r\n"}, no_answer, 7},
      {"nor is either of two kept lines", {"0 kg\r\n12.50 kg\r\n"}, no_answer, 7},
      {"nor a continuous stream's kept lines", {".40kg\r\nST,GS,+0012.40kg\r\n+00"}, no_answer, 7},
      {"a silent scale: the quiet gap, then five time-outs", {}, no_answer, 6},
      {"after kept bytes and the quiet gap, a line begins", {"12.", "", "7 kg\r\n"}, "7 kg", 3},
      {"the rest of a line after a time-out is no reading", {"", "12.", "", "50 kg\r\n", "3 kg\n"}, "3 kg", 5},
      {"a line that is not UTF-8 costs an attempt", {"", "\xFF 1 kg\r\n", "7 kg\n"}, "7 kg", 3},
      {"a Persian reading", {"", "\xD9\xA1\xD9\xA2 کیلو\n"}, "\xD9\xA1\xD9\xA2 کیلو", 2},
      {"the fifth attempt still answers", {"", "\r\n", "\n", "", "\xFF\n", " 9 kg \n"}, "9 kg", 6},
      {"no sixth attempt", {"", "\r\n", "\n", "\n", "\n", "\n", "1 kg\n"}, no_answer, 6},
      {"a line of 8192 bytes with its line feed is whole", {"", long_line + "\n"}, long_line, 2},
      {"a longer line is dropped whole, up to its line feed", {"", "\n" + long_line, "yz\n", "3 kg\n"}, "3 kg", 4},
      {"lines without a line feed are dropped up to the next one",
       {"", "\n", std::string(20000, '5'), "5\n3 kg\n"},
       "3 kg",
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::comm().reads = c.reads;
    EXPECT_EQ(answer(boru::read_scale_line("COM3", 9600)), c.answer);
    EXPECT_EQ(reads_made(), c.reads_made);
    EXPECT_EQ(fake::call_names().back(), "CloseHandle");
  }
}

// A streaming scale behind an adapter that kept bytes in its own buffer while the port was
// closed (the system's purge does not reach them): it hands them on at once, then the live
// stream follows, which the closing had cut in the middle of "12.916 kg NET". Whatever the kept
// bytes are, the answer is a reading that arrived whole after the opening.
TEST(ReadScaleLine, BytesKeptByTheAdapterAreNoReadingNorPartOfOne) {
  const struct {
    const char* what;
    std::string kept;
  } cases[] = {
      {"the end of a reading", "\r\n"},
      {"a reading and the beginning of the next", "12.915 kg NET\r\n12.9"},
      {"two whole readings", "12.914 kg NET\r\n12.915 kg NET\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    std::deque<Arrival> arrivals = {{milliseconds(0), c.kept}, {milliseconds(5), "16 kg NET\r\n"}};
    std::vector<std::string> live;
    for (int thousandths = 917; thousandths < 960; ++thousandths) {
      live.push_back("12." + std::to_string(thousandths) + " kg NET");
      arrivals.push_back({milliseconds(5 + 16 * (thousandths - 916)), live.back() + "\r\n"});
    }
    play_in_time(arrivals);
    const auto text = answer(boru::read_scale_line("COM3", 9600));
    EXPECT_NE(std::find(live.begin(), live.end(), text), live.end()) << text;
  }
}

// Bytes picked up late are no sign of a quiet port, and no sign of live ones: the reader, not
// the scale, may have been held up. The first read returns only once the port has been open
// longer than the quiet gap, so it may hold whatever a link kept; only what the port takes in
// after it drops what it then holds counts.
TEST(ReadScaleLine, AReaderHeldUpPastTheGapTakesNothingItThenReadForALine) {
  const struct {
    const char* what;
    int failing_purge;  // which PurgeComm fails, 0 for none, -1 for every one
    int purges;
    std::string answer;
  } cases[] = {
      {"the port drops what it holds once the gap has passed", 0, 2, "ST,GS,+0012.42kg"},
      {"a failed drop at the opening is no harm", 1, 2, "ST,GS,+0012.42kg"},
      {"after a failed drop the port's bytes are dropped too, until a drop works", 2, 3, "ST,GS,+0012.44kg"},
      {"a port that never drops settles only once it falls quiet", -1, 4, "ST,GS,+0012.45kg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    if (c.failing_purge) fake::fail("PurgeComm", ERROR_IO_DEVICE, std::max(c.failing_purge, 0));
    fake::comm().reads = {".40kg\r\nST,GS,+0012.40kg\r\n", "0012.41kg\r\nST,GS,+0012.42kg\r\n",
                          "0012.43kg\r\nST,GS,+0012.44kg\r\n", "", "ST,GS,+0012.45kg\r\n"};
    bool first = true;
    fake::comm().before_read = [&first] {
      if (std::exchange(first, false)) std::this_thread::sleep_for(milliseconds(250));
    };
    EXPECT_EQ(answer(boru::read_scale_line("COM3", 9600)), c.answer);
    EXPECT_EQ(calls_made("PurgeComm"), c.purges);
  }
}

TEST(ReadScaleLine, AFailedReadIsDroppedAndTheNextAttemptBegins) {
  fake::reset();
  fake::fail("ReadFile", ERROR_IO_DEVICE, 1);
  fake::comm().reads = {"", "4 kg\r\n"};
  EXPECT_EQ(boru::read_scale_line("COM3", 9600).value(), "4 kg");
}

// A port that connects when it is opened (a Bluetooth serial port) takes seconds to open; that
// time is not the scale's: the silent scale is still given its five time-outs.
TEST(ReadScaleLine, APortSlowToOpenStillReadsForTheWholeBound) {
  fake::reset();
  play_in_time({}, seconds(3));
  const auto start = Clock::now();
  EXPECT_EQ(answer(boru::read_scale_line("COM3", 9600)), no_answer);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, milliseconds(10'490));
  EXPECT_LT(took, seconds(12));
}

TEST(ReadScaleLine, AnOpeningFailureNamesThePort) {
  const struct {
    const char* function;
    DWORD error;
    const char* port;
    std::string text;
  } cases[] = {
      {"CreateFileW", ERROR_FILE_NOT_FOUND, "COM9", "پورت COM9: The system cannot find the file specified."},
      {"CreateFileW", ERROR_ACCESS_DENIED, "\\\\.\\COM12", "پورت \\\\.\\COM12: Access is denied."},
      {"GetCommState", ERROR_INVALID_FUNCTION, "COM1", "پورت COM1: Incorrect function."},
      {"CreateFileW", 12345, "", "پورت : OS Error 12345 (FormatMessageW() returned error 317)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fake::reset();
    fake::fail(c.function, c.error);
    EXPECT_EQ(boru::read_scale_line(c.port, 9600).error(), c.text);
    EXPECT_EQ(reads_made(), 0);
  }
}

}  // namespace
