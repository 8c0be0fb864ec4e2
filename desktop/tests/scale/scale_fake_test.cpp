// The scale reading's attempts, against the double's scripted reads (an empty read is a
// time-out, so a silent scale costs no waiting here).

#include "scale/scale.h"

#include <gtest/gtest.h>
#include <win32/fake.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fake = win32::fake;

const std::string no_answer = "پاسخی از ترازو دریافت نشد";

int reads_made() {
  int count = 0;
  for (const auto& call : fake::calls()) count += call.function == "ReadFile" ? 1 : 0;
  return count;
}

TEST(ReadScaleLine, OpensWithTheScalesSettingsAndClosesAtTheEnd) {
  fake::reset();
  fake::comm().reads = {"  12.50 kg\r\n"};
  EXPECT_EQ(boru::read_scale_line("COM3", 4800).value(), "12.50 kg");
  const auto& calls = fake::calls();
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
  // The port opens with the attempts' time-out; the first read waits only for the quiet gap.
  std::vector<DWORD> timeouts;
  for (const auto& call : calls) {
    if (call.function == "SetCommTimeouts") timeouts.push_back(call.timeouts.ReadTotalTimeoutConstant);
  }
  EXPECT_EQ(timeouts, (std::vector<DWORD>{1500, 20}));
}

// The double's reads take no time, so its first read holds bytes that the port kept from
// before the opening: they begin a line only when they are one whole line.
TEST(ReadScaleLine, Attempts) {
  const std::string long_line(8191, 'y');
  const struct {
    const char* what;
    std::deque<std::string> reads;
    std::string answer;
    int reads_made;
  } cases[] = {
      {"empty line, then the reading from the buffer", {"\r\n12.50 kg\r\n"}, "12.50 kg", 1},
      {"a kept line that may have begun mid-reading: the next", {"0 kg\r\n12.50 kg\r\n"}, "12.50 kg", 1},
      {"a continuous stream: the line after the first line feed",
       {".40kg\r\nST,GS,+0012.40kg\r\n+00"},
       "ST,GS,+0012.40kg",
       1},
      {"a silent scale: the quiet gap, then five time-outs", {}, no_answer, 6},
      {"kept bytes without a line feed are no beginning", {"12.", "", "50 kg\r\n"}, no_answer, 7},
      {"the rest of a line after a time-out is no reading", {"\n12.", "", "50 kg\r\n", "3 kg\n"}, "3 kg", 4},
      {"a line that is not UTF-8 costs an attempt", {"\xFF 1 kg\r\n", "7 kg\n"}, "7 kg", 2},
      {"a Persian reading", {"\xD9\xA1\xD9\xA2 کیلو\n"}, "\xD9\xA1\xD9\xA2 کیلو", 1},
      {"the fifth attempt still answers", {"\r\n", "\n", "", "\xFF\n", " 9 kg \n"}, "9 kg", 5},
      {"no sixth attempt", {"\r\n", "\n", "\n", "\n", "\n", "1 kg\n"}, no_answer, 5},
      {"a line of 8192 bytes with its line feed is whole", {long_line + "\n"}, long_line, 1},
      {"a longer line is dropped whole, up to its line feed", {"\n" + long_line, "yz\n", "3 kg\n"}, "3 kg", 3},
      {"lines without a line feed are dropped up to the next one",
       {"\n", std::string(20000, '5'), "5\n3 kg\n"},
       "3 kg",
       5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::reset();
    fake::comm().reads = c.reads;
    const auto line = boru::read_scale_line("COM3", 9600);
    EXPECT_EQ(line.has_value() ? *line : line.error(), c.answer);
    EXPECT_EQ(reads_made(), c.reads_made);
    EXPECT_EQ(fake::call_names().back(), "CloseHandle");
  }
}

// Bytes picked up late are no sign of a quiet port: the reader, not the scale, may have paused.
TEST(ReadScaleLine, AReaderHeldUpAfterTheOpeningTakesNoFragmentForALine) {
  fake::reset();
  fake::comm().reads = {".40kg\r\nST,GS,+0012.40kg\r\n"};
  bool first = true;
  fake::comm().before_read = [&first] {
    if (std::exchange(first, false)) std::this_thread::sleep_for(std::chrono::milliseconds(60));
  };
  EXPECT_EQ(boru::read_scale_line("COM3", 9600).value(), "ST,GS,+0012.40kg");
}

TEST(ReadScaleLine, AFailedReadIsDroppedAndTheNextAttemptBegins) {
  fake::reset();
  fake::fail("ReadFile", ERROR_IO_DEVICE, 1);
  fake::comm().reads = {"4 kg\r\n"};
  EXPECT_EQ(boru::read_scale_line("COM3", 9600).value(), "4 kg");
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
