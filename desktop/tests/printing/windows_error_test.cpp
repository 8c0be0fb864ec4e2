/*
 * Checks that boru::WindowsError::from_last_error turns the thread's last error into an
 * HRESULT-style code, and that text() gives the system message, trimmed, followed by the code as
 * eight hex digits.
 */
#include "printing/windows_error.h"

#include <gtest/gtest.h>
#include <win32/win32.h>

namespace {

TEST(WindowsError, IsTheHresultOfThePositiveLastErrors) {
  const struct {
    DWORD last_error;
    std::uint32_t code;
  } cases[] = {
      {0, 0},
      {ERROR_ACCESS_DENIED, 0x80070005},
      {ERROR_INVALID_PRINTER_NAME, 0x80070709},
      {0x00012345, 0x80072345},  // only the low 16 bits of the code are kept
      {0x80070005, 0x80070005},  // already an HRESULT: negative, so unchanged
      {0xC0000022, 0xC0000022},
  };
  for (const auto& c : cases) {
    // from_last_error reads this thread value; a positive error becomes 0x80070000 plus its low 16
    // bits, e.g. 5 becomes 0x80070005, while zero stays zero.
    SetLastError(c.last_error);
    EXPECT_EQ(boru::WindowsError::from_last_error().code, c.code) << c.last_error;
  }
}

TEST(WindowsError, TextIsTheTrimmedMessageAndTheCode) {
  const struct {
    std::uint32_t code;
    const char* text;
  } cases[] = {
      {0x80070002, "The system cannot find the file specified. (0x80070002)"},
      {0x80070005, "Access is denied. (0x80070005)"},
      {0x80070057, "The parameter is incorrect. (0x80070057)"},
      {0x80070709, "The printer name is invalid. (0x80070709)"},
      {0, "The operation completed successfully. (0x00000000)"},
      {0x8007ABCD, "0x8007ABCD"},  // no message
      {0xC0000022, "0xC0000022"},
  };
  // A code with no system message gives just its hex form, with no message or parentheses.
  for (const auto& c : cases) EXPECT_EQ(boru::WindowsError{c.code}.text(), c.text);
}

}  // namespace
