// The POSIX layer's file and communications functions: device names, the read and write
// time-outs of COMMTIMEOUTS, and handles it does not know.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <win32/utf16.h>
#include <win32/win32.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Opens only what already exists (OPEN_EXISTING) and shares nothing; on failure it returns
// INVALID_HANDLE_VALUE with the reason in the thread's last error.
HANDLE open_device(const win32::WString& name) {
  return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Prefixes the device namespace; the conversion's result is dereferenced without a check, so the
// path must be valid UTF-8.
win32::WString device_name(const std::string& path) { return u"\\\\.\\" + *win32::utf8_to_utf16(path); }

HANDLE open_pty(const PtyPair& pty) { return open_device(device_name(pty.path)); }

// Every name must fail, and the error tells a name without the device prefix (path not found) from
// a prefixed name that matches no device.
TEST(CreateFileW, NamesThatNameNoDevice) {
  const struct {
    const char16_t* name;
    DWORD error;
  } cases[] = {
      {u"COM1", ERROR_PATH_NOT_FOUND},  // no device prefix
      {u"\\\\.\\", ERROR_FILE_NOT_FOUND},
      {u"\\\\.\\LPT1", ERROR_FILE_NOT_FOUND},
      {u"\\\\.\\COM0", ERROR_FILE_NOT_FOUND},
      {u"\\\\.\\com250", ERROR_FILE_NOT_FOUND},  // /dev/ttyS249
      {u"\\\\.\\/dev/pts/none", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(open_device(c.name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

// Only a character device is opened; a link to a terminal names the terminal.
TEST(CreateFileW, PathsThatAreNoCharacterDevice) {
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a string
  // literal.
  char folder_template[] = "/tmp/win32-comm-XXXXXX";
  const std::filesystem::path folder = mkdtemp(folder_template);
  const auto file = folder / "file";
  const auto fifo = folder / "fifo";
  const auto link = folder / "link";
  {
    std::FILE* made = std::fopen(file.c_str(), "w");
    std::fclose(made);
  }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A regular file, a FIFO and a directory all exist, so they fail with ERROR_INVALID_FUNCTION
  // rather than the not-found errors above.
  for (const auto& path : {file, fifo, folder}) {
    SCOPED_TRACE(path);
    SetLastError(0);
    EXPECT_EQ(open_device(device_name(path)), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  }
  PtyPair pty;
  // The link points at the slave's path; opening it must reach the terminal, which GetCommState
  // then accepts as a port.
  std::filesystem::create_symlink(pty.path, link);
  const HANDLE port = open_device(device_name(link));
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  EXPECT_TRUE(GetCommState(port, &dcb));
  EXPECT_TRUE(CloseHandle(port));
  std::filesystem::remove_all(folder);
}

// What a pseudo-terminal cannot take fails as a driver's refusal, and the line stays as it was;
// the modem lines that it lacks are no failure.
TEST(SetCommState, ASettingTheDeviceDidNotTakeFails) {
  PtyPair pty;
  const HANDLE port = open_pty(pty);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(port, &dcb));
  // A setting the pty does take comes first, so the refusals below are compared with a known
  // state; the DTR and RTS requests succeed despite the missing modem lines.
  dcb.BaudRate = 9600;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  EXPECT_TRUE(SetCommState(port, &dcb));
  const termios before = pty.settings();
  for (const BYTE parity : {MARKPARITY, SPACEPARITY, EVENPARITY}) {
    SCOPED_TRACE(static_cast<int>(parity));
    DCB refused = dcb;
    refused.Parity = parity;
    refused.fParity = TRUE;
    SetLastError(0);
    EXPECT_FALSE(SetCommState(port, &refused));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The termios flags read through the slave must match the snapshot, so no part of the refused
    // setting was applied.
    EXPECT_EQ(pty.settings().c_cflag, before.c_cflag);
    EXPECT_EQ(pty.settings().c_iflag, before.c_iflag);
  }
  EXPECT_TRUE(CloseHandle(port));
}

// COMMTIMEOUTS holds read interval, read total multiplier, read total constant, write multiplier
// and write constant. With three bytes waiting, the first three cases return them at once, the
// next two wait out the 150 ms total or 100 ms interval time-out (10 ms slack), and the last ends
// as soon as the three asked for are there.
TEST(ReadFile, HonoursTheReadTimeouts) {
  const struct {
    const char* what;
    COMMTIMEOUTS timeouts;
    DWORD ask;
    DWORD got;
    milliseconds at_least;
    milliseconds below;  // far under the time-out that a wrong reading would wait for
  } cases[] = {
      {"return at once", {MAXDWORD, 0, 0, 0, 0}, 10, 3, milliseconds(0), milliseconds(2000)},
      {"first byte already there", {MAXDWORD, MAXDWORD, 5000, 0, 0}, 10, 3, milliseconds(0), milliseconds(2000)},
      {"a zero time-out beside the two all-ones",
       {MAXDWORD, MAXDWORD, 0, 0, 0},
       10,
       3,
       milliseconds(0),
       milliseconds(2000)},
      {"total time-out", {0, 0, 150, 0, 0}, 10, 3, milliseconds(140), milliseconds(2000)},
      {"interval time-out", {100, 0, 0, 0, 0}, 10, 3, milliseconds(90), milliseconds(2000)},
      {"everything asked has arrived", {0, 0, 5000, 0, 0}, 3, 3, milliseconds(0), milliseconds(2000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    const HANDLE port = open_pty(pty);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS timeouts = c.timeouts;
    ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
    ASSERT_TRUE(pty.send("abc"));
    char buffer[16];
    // No case expects this count, so a ReadFile that leaves it unwritten fails the check.
    DWORD got = 99;
    const auto start = Clock::now();
    ASSERT_TRUE(ReadFile(port, buffer, c.ask, &got, nullptr));
    const auto took = Clock::now() - start;
    EXPECT_EQ(got, c.got);
    EXPECT_GE(took, c.at_least);
    EXPECT_LT(took, c.below);
    EXPECT_TRUE(CloseHandle(port));
  }
}

// A 100 ms write constant with no per-byte part; 4 << 20 is 4,194,304 bytes, more than the unread
// pty takes, so WriteFile stops early yet reports success with a partial count.
TEST(WriteFile, AWriteTimeOutGivesAShortCount) {
  PtyPair pty;  // nobody reads the master side, so its buffer fills
  const HANDLE port = open_pty(pty);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  COMMTIMEOUTS timeouts{0, 0, 0, 0, 100};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  const std::vector<char> bytes(4 << 20, 'w');
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, bytes.size());
  EXPECT_TRUE(CloseHandle(port));
}

TEST(FileHandles, UnknownAndClosedHandlesAreRefused) {
  PtyPair pty;
  const HANDLE port = open_pty(pty);
  // Closed first, so its value is a handle the layer no longer knows, tried beside the null and
  // invalid values.
  ASSERT_TRUE(CloseHandle(port));
  DCB dcb{};
  char byte = 0;
  DWORD count = 0;
  for (const HANDLE handle : {port, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetCommState(handle, &dcb));
    EXPECT_FALSE(ReadFile(handle, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

}  // namespace
