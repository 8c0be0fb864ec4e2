// The POSIX layer's own behaviour: the thread's last error, the message texts, and the spooler
// with no CUPS server to answer.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <win32/utf16.h>
#include <win32/win32.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// System message text, with insert sequences left unexpanded.
constexpr DWORD system_message = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The other thread starts at ERROR_SUCCESS, not this thread's value, and its own SetLastError does
// not reach back; join() makes its write visible before the checks.
TEST(LastError, BelongsToTheThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen_by_other = 1;
  std::thread([&] {
    seen_by_other = GetLastError();
    SetLastError(ERROR_INVALID_HANDLE);
  }).join();
  EXPECT_EQ(seen_by_other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(FormatMessage, WritesTheSystemsTextIntoTheCallersBuffer) {
  // The bare code and its HRESULT form must give the same text.
  for (const DWORD id : {ERROR_INVALID_PARAMETER, static_cast<DWORD>(HRESULT_FROM_WIN32(87))}) {
    WCHAR buffer[64];
    // The size counts WCHARs; the returned length excludes the terminator, which is checked just
    // past it.
    const DWORD length = FormatMessageW(system_message, nullptr, id, 0, buffer, 64, nullptr);
    EXPECT_EQ(win32::WStringView(buffer, length), u"The parameter is incorrect.\r\n");
    EXPECT_EQ(buffer[length], u'\0');
  }
}

TEST(FormatMessage, AllocatesTheBufferWhenAsked) {
  LPWSTR buffer = nullptr;
  // With ALLOCATE_BUFFER the buffer argument is the address of a pointer that receives a block for
  // LocalFree, which returns null on success.
  const DWORD length = FormatMessageW(system_message | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                      ERROR_INVALID_PRINTER_NAME, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(win32::WStringView(buffer, length), u"The printer name is invalid.\r\n");
  EXPECT_EQ(LocalFree(buffer), nullptr);
}

// Each case must return 0 with its own last error; four WCHARs cannot hold the text.
TEST(FormatMessage, FailureTable) {
  const struct {
    const char* what;
    DWORD id;
    DWORD language;
    DWORD size;
    DWORD last_error;
  } cases[] = {
      {"no message", 0x12345, 0, 64, ERROR_MR_MID_NOT_FOUND},
      {"no message for an HRESULT", 0x8007ABCD, 0, 64, ERROR_MR_MID_NOT_FOUND},
      {"buffer too short", ERROR_ACCESS_DENIED, 0, 4, ERROR_INSUFFICIENT_BUFFER},
      {"another language", ERROR_ACCESS_DENIED, MAKELANGID(0x19, SUBLANG_DEFAULT), 64, ERROR_RESOURCE_LANG_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WCHAR buffer[64];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FormatMessageW(system_message, nullptr, c.id, c.language, buffer, c.size, nullptr), 0u);
    EXPECT_EQ(GetLastError(), c.last_error);
  }
}

// No CUPS server listens: the spooler is unavailable, at once, as on Windows; never a machine
// without printers.
class WithoutServer : public ::testing::Test {
 protected:
  // Set once before the suite and overwriting any value, so the spooler looks for a server at a
  // path that does not exist.
  static void SetUpTestSuite() { setenv("CUPS_SERVER", "/nonexistent/boru/cupsd.sock", 1); }
};

TEST_F(WithoutServer, PrintersCannotBeEnumerated) {
  DWORD needed = 0;
  DWORD returned = 0;
  SetLastError(ERROR_SUCCESS);
  // Level 4 with no buffer asks only for the size; even that fails.
  EXPECT_FALSE(
      EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(WithoutServer, OnlyLevelFourIsAnswered) {
  DWORD needed = 0;
  DWORD returned = 0;
  // The level is refused before any server is asked: ERROR_INVALID_LEVEL although no server
  // answers.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

}  // namespace
