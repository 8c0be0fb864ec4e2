// The serial layer for real, on pseudo-terminal pairs, through the POSIX Win32 layer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/pty_pair.h"
#include "serial/serial_stream.h"

namespace {

using boru::SerialDuration;
using boru::SerialErrorKind;
using boru::SerialStream;
using Clock = std::chrono::steady_clock;

constexpr SerialDuration short_timeout{0, 200'000'000};

boru::SerialSettings settings_for(const std::string& path) {
  auto settings = boru::new_serial_settings(path, 9600);
  settings.timeout = short_timeout;
  return settings;
}

SerialStream open_port(boru::SerialSettings settings) {
  auto stream = boru::open_serial_stream(std::move(settings));
  EXPECT_TRUE(stream.has_value()) << stream.error().description;
  return std::move(*stream);
}

std::string receive(const PtyPair& pty, std::size_t count) {
  std::string got;
  while (got.size() < count) {
    pollfd pfd{pty.master, POLLIN, 0};
    if (poll(&pfd, 1, 2000) <= 0) break;
    char buffer[256];
    const ssize_t n = read(pty.master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// A pseudo-terminal keeps 8 data bits and no parity whatever it is asked: see below.
TEST(SerialPty, OpensByPathWithTheLineSettingsAndARawLine) {
  PtyPair pty;
  ASSERT_FALSE(pty.path.empty());
  auto settings = settings_for(pty.path);
  settings.baud = 115200;
  settings.stop_bits = boru::StopBitCount::Two;
  settings.flow = boru::FlowMode::XonXoff;
  auto stream = open_port(settings);
  EXPECT_EQ(stream.port_name(), pty.path);

  const termios t = pty.settings();
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_TRUE(t.c_iflag & IXON);
  EXPECT_TRUE(t.c_iflag & IXOFF);
  EXPECT_EQ(t.c_cc[VSTART], 0x11);
  EXPECT_EQ(t.c_cc[VSTOP], 0x13);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_FALSE(t.c_iflag & ICRNL);

  EXPECT_EQ(stream.get_baud().value(), 115200u);
  EXPECT_EQ(stream.get_stop_bit_count().value(), boru::StopBitCount::Two);
  EXPECT_EQ(stream.get_flow_mode().value(), boru::FlowMode::XonXoff);

  ASSERT_TRUE(stream.set_flow_mode(boru::FlowMode::Hardware).has_value());
  EXPECT_TRUE(pty.settings().c_cflag & CRTSCTS);
  EXPECT_FALSE(pty.settings().c_iflag & IXON);
  EXPECT_EQ(stream.get_flow_mode().value(), boru::FlowMode::Hardware);
  ASSERT_TRUE(stream.set_flow_mode(boru::FlowMode::None).has_value());
  EXPECT_FALSE(pty.settings().c_cflag & CRTSCTS);
  EXPECT_EQ(stream.get_flow_mode().value(), boru::FlowMode::None);
  ASSERT_TRUE(stream.set_baud(2400).has_value());
  const termios slower = pty.settings();
  EXPECT_EQ(cfgetospeed(&slower), B2400);
}

TEST(SerialPty, ASpeedTheDeviceCannotTakeFailsTheOpening) {
  PtyPair pty;
  auto settings = settings_for(pty.path);
  settings.baud = 12345;
  const auto stream = boru::open_serial_stream(settings);
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error().description, "The parameter is incorrect.");
  EXPECT_TRUE(boru::open_serial_stream(settings_for(pty.path)).has_value());  // it was closed
}

TEST(SerialPty, SettingsThePtyCannotTakeFailTheOpening) {
  const struct {
    const char* what;
    boru::CharSize size;
    boru::ParityMode parity;
  } cases[] = {
      {"7E1", boru::CharSize::Seven, boru::ParityMode::Even},
      {"5N1", boru::CharSize::Five, boru::ParityMode::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    auto settings = settings_for(pty.path);
    settings.char_size = c.size;
    settings.parity = c.parity;
    const auto stream = boru::open_serial_stream(settings);
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error().description, "The parameter is incorrect.");
    EXPECT_EQ(pty.settings().c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_TRUE(boru::open_serial_stream(settings_for(pty.path)).has_value());  // it was closed
  }
}

TEST(SerialPty, ReadsWhatArrivedAndTimesOutOnSilence) {
  PtyPair pty;
  auto stream = open_port(settings_for(pty.path));
  char buffer[64];

  const auto start = Clock::now();
  const auto silent = stream.read(buffer);
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(silent.has_value());
  EXPECT_EQ(silent.error(), std::errc::timed_out);
  EXPECT_EQ(silent.error().message(), "Operation timed out");
  EXPECT_GE(waited, std::chrono::milliseconds(190));

  ASSERT_TRUE(pty.send("12.5 kg\r\n"));
  EXPECT_EQ(stream.read(buffer).value(), 9u);  // CR and LF unchanged, all in one read
  EXPECT_EQ(std::string(buffer, 9), "12.5 kg\r\n");

  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.send("x");
  });
  EXPECT_EQ(stream.read(buffer).value(), 1u);  // waits for the first byte only
  late.join();

  ASSERT_TRUE(stream.write_all(std::string_view("TARE\r\n")).has_value());
  ASSERT_TRUE(stream.flush().has_value());
  EXPECT_EQ(receive(pty, 6), "TARE\r\n");
}

TEST(SerialPty, QueuedInputAndPurge) {
  PtyPair pty;
  auto stream = open_port(settings_for(pty.path));
  ASSERT_TRUE(pty.send("abc"));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(stream.queued_input_bytes().value(), 3u);
  EXPECT_EQ(stream.queued_output_bytes().value(), 0u);
  ASSERT_TRUE(stream.purge_buffers(boru::PurgeTarget::Both).has_value());
  EXPECT_EQ(stream.queued_input_bytes().value(), 0u);
  char buffer[4];
  EXPECT_EQ(stream.read(buffer).error(), std::errc::timed_out);
}

// Opens `path` as any other program would, without the lock, in a process that lacks the
// administrator's right to pass a terminal's exclusive mode. The errno, or 0 when it opened.
int open_in_another_process(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) _exit(255);
    data[0].effective &= ~(1u << CAP_SYS_ADMIN);
    if (syscall(SYS_capset, &header, data) != 0) _exit(255);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd < 0 ? errno : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SerialPty, TheOpenPortIsExclusive) {
  PtyPair pty;
  auto first = open_port(settings_for(pty.path));
  EXPECT_EQ(open_in_another_process(pty.path), EBUSY);
  const auto second = boru::open_serial_stream(settings_for(pty.path));
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().kind, SerialErrorKind{boru::DeviceUnavailable{}});
  EXPECT_EQ(second.error().description, "Access is denied.");

  ASSERT_TRUE(pty.send("ok"));  // the open port is not disturbed
  char buffer[4];
  EXPECT_EQ(first.read(buffer).value(), 2u);

  auto clone = first.clone_stream();
  { SerialStream gone = std::move(first); }
  EXPECT_EQ(open_in_another_process(pty.path), EBUSY);  // the clone still holds it
  { SerialStream gone = std::move(*clone); }
  EXPECT_EQ(open_in_another_process(pty.path), 0);
}

TEST(SerialPty, ACloneDrivesTheSameDeviceAndOutlivesTheOriginal) {
  PtyPair pty;
  auto original = open_port(settings_for(pty.path));
  auto clone = original.clone_stream();
  ASSERT_TRUE(clone.has_value());
  ASSERT_TRUE(clone->set_stop_bit_count(boru::StopBitCount::Two).has_value());
  EXPECT_EQ(original.get_stop_bit_count().value(), boru::StopBitCount::Two);
  ASSERT_TRUE(original.set_io_timeout(SerialDuration{0, 50'000'000}).has_value());
  EXPECT_EQ(clone->get_io_timeout(), short_timeout);  // each keeps the one it stored

  { SerialStream gone = std::move(original); }
  EXPECT_FALSE(boru::open_serial_stream(settings_for(pty.path)).has_value());  // still held
  ASSERT_TRUE(pty.send("z"));
  char buffer[4];
  EXPECT_EQ(clone->read(buffer).value(), 1u);
}

TEST(SerialPty, ModemLinesAndBreak) {
  PtyPair pty;
  auto settings = settings_for(pty.path);
  settings.dtr_on_open = true;  // a pseudo-terminal has no modem lines: dropped
  auto stream = open_port(settings);
  for (const auto& result : {stream.set_dtr_line(true), stream.set_rts_line(false)}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().description, "Incorrect function.");
    EXPECT_EQ(result.error().kind, SerialErrorKind{boru::IoError{}});
  }
  EXPECT_EQ(stream.cts_is_on().error().description, "Incorrect function.");
  EXPECT_TRUE(stream.begin_break().has_value());
  EXPECT_TRUE(stream.end_break().has_value());
}

TEST(SerialPty, OpeningFailures) {
  const auto missing = boru::open_serial_stream(settings_for("/dev/pts/no-such-terminal"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, SerialErrorKind{boru::DeviceUnavailable{}});
  EXPECT_EQ(missing.error().description, "The system cannot find the file specified.");

  // A device that opens but is no serial port fails at GetCommState, and is closed again.
  for (int i = 0; i < 2; ++i) {
    const auto not_a_port = boru::open_serial_stream(settings_for("/dev/null"));
    ASSERT_FALSE(not_a_port.has_value());
    EXPECT_EQ(not_a_port.error().description, "Incorrect function.");
  }

  const auto unknown = boru::open_serial_stream(settings_for("LPT1"));
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().kind, SerialErrorKind{boru::DeviceUnavailable{}});
}

}  // namespace
