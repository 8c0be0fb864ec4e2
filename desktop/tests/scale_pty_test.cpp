// The scale reading for real: a pseudo-terminal plays the scale from a writer thread.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pty_pair.h"
#include "scale.h"

namespace {

using std::chrono::milliseconds;

// One scripted step for the writer thread: it sleeps for `pause`, then sends `bytes` through the
// pseudo-terminal.
struct Send {
  milliseconds pause;
  std::string bytes;
};

// Reads a line while the scale sends `script` from another thread.
std::expected<std::string, std::string> read_while_sending(const PtyPair& pty,
                                                           std::vector<Send> script) {
  // The script is moved into the thread, so the thread owns its copy. `pty` is captured by
  // reference, which holds because the thread is joined before the function returns. Each step
  // sleeps before it sends, so no byte goes out until the reader has had at least that long to
  // open the port.
  std::thread scale([&pty, script = std::move(script)] {
    for (const auto& step : script) {
      std::this_thread::sleep_for(step.pause);
      pty.send(step.bytes);
    }
  });
  // The read runs on the calling thread while the writer sends. The join that follows waits for
  // the whole script, even after the line has been returned.
  auto line = boru::read_scale_line(pty.path, 9600);
  scale.join();
  return line;
}

TEST(ReadScaleLinePty, Readings) {
  const struct {
    const char* what;
    std::vector<Send> script;
    std::string answer;
  } cases[] = {
      {"a trimmed reading", {{milliseconds(100), "  12.50 kg \r\n"}}, "12.50 kg"},
      {"an empty line, then the reading", {{milliseconds(50), "\r\n0.75 kg\r\n"}}, "0.75 kg"},
      {"a line that is not UTF-8, then a valid one",
       {{milliseconds(50), "\xFF\xFE\r\n"}, {milliseconds(50), "3 kg\r\n"}}, "3 kg"},
      {"a part line before a pause longer than the time-out is lost",
       {{milliseconds(50), "12."}, {milliseconds(2000), "50 kg\r\n"}}, "50 kg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    ASSERT_FALSE(pty.path.empty());
    const auto line = read_while_sending(pty, c.script);
    // Comparing either the value or the error text means that a failed read shows its error
    // message in the mismatch.
    EXPECT_EQ(line.has_value() ? *line : line.error(), c.answer);
  }
}

// Reading twice through the same pseudo-terminal pair; the second read needs the port to be
// openable again after the first call.
TEST(ReadScaleLinePty, ThePortIsClosedAfterEachCall) {
  PtyPair pty;
  EXPECT_EQ(read_while_sending(pty, {{milliseconds(50), "1 kg\n"}}).value(), "1 kg");
  EXPECT_EQ(read_while_sending(pty, {{milliseconds(50), "2 kg\n"}}).value(), "2 kg");
}

TEST(ReadScaleLinePty, APortThatDoesNotExist) {
  for (const std::string port : {"/dev/pts/no-such-scale", "COM250"}) {
    const auto line = boru::read_scale_line(port, 9600);
    ASSERT_FALSE(line.has_value());
    // The error text is the prefix, the port name, a colon, then the system message. Both the
    // missing device path and the missing COM port give the file-not-found text.
    EXPECT_EQ(line.error(), "پورت " + port + ": The system cannot find the file specified.");
  }
}

}  // namespace
