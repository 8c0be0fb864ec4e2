// Serial errors: the kind chosen from the OS code, the system's text and its fallbacks, the
// text form.

#include "serial/serial_error.h"

#include <gtest/gtest.h>
#include <win32/fake.h>

#include <string>

namespace {

namespace fake = win32::fake;
using boru::DeviceUnavailable;
using boru::IoError;
using boru::SerialError;
using boru::SerialErrorKind;

// serial_error_from_last_os_error reads the thread's last OS error, so setting it here decides
// which code the error is built from.
SerialError error_for(DWORD code) {
  SetLastError(code);
  return boru::serial_error_from_last_os_error();
}

// describe_serial_error appends to its sink, so an empty sink leaves only the error's own text.
std::string text_form(const SerialError& error) {
  std::string sink;
  boru::describe_serial_error(error, sink);
  return sink;
}

// Only file-not-found, path-not-found and access-denied give DeviceUnavailable. Every other code
// in the table gives IoError, including 0 and a code with the high bit set.
TEST(SerialErrorFromLastOsError, KindFollowsTheCode) {
  fake::reset();
  const struct {
    DWORD code;
    SerialErrorKind kind;
  } cases[] = {
      {0, IoError{}},
      {1, IoError{}},
      {ERROR_FILE_NOT_FOUND, DeviceUnavailable{}},
      {ERROR_PATH_NOT_FOUND, DeviceUnavailable{}},
      {4, IoError{}},
      {ERROR_ACCESS_DENIED, DeviceUnavailable{}},
      {6, IoError{}},
      {ERROR_TIMEOUT, IoError{}},
      {0x80000005u, IoError{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(error_for(c.code).kind, c.kind);
  }
}

TEST(SerialErrorFromLastOsError, TextIsTheSystemsMessageWithoutTheLineEnd) {
  // The reset clears the recorded format calls, so the single call checked below comes from this
  // one error.
  fake::reset();
  EXPECT_EQ(error_for(ERROR_FILE_NOT_FOUND).description, "The system cannot find the file specified.");
  ASSERT_EQ(fake::comm().format_calls.size(), 1u);
  const fake::FormatCall& format = fake::comm().format_calls.front();
  EXPECT_EQ(format.flags, 0x1200u);
  EXPECT_EQ(format.message_id, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(format.language_id, 0u);
  EXPECT_EQ(format.size, 2048u);
  EXPECT_TRUE(format.null_source);
  EXPECT_TRUE(format.null_arguments);
  EXPECT_EQ(error_for(0).description, "The operation completed successfully.");

  // Leading space, tab and U+3000 and the trailing CR LF are all stripped, so trimming covers more
  // than ASCII whitespace.
  fake::comm().messages[ERROR_BUSY] = u" \t\u3000The requested resource is in use.\r\n";
  EXPECT_EQ(error_for(ERROR_BUSY).description, "The requested resource is in use.");
}

TEST(SerialErrorFromLastOsError, FallbackTexts) {
  fake::reset();
  // A code with no system message falls back to "OS Error", the code, and the format call's own
  // failure code.
  EXPECT_EQ(error_for(12345).description, "OS Error 12345 (FormatMessageW() returned error 317)");
  const SerialError high = error_for(0x80001234u);
  // The code is printed as an unsigned decimal: 0x80001234 is 2147488308, not a negative number.
  EXPECT_EQ(high.description, "OS Error 2147488308 (FormatMessageW() returned error 317)");
  EXPECT_EQ(high.kind, SerialErrorKind{IoError{}});

  // A lone high surrogate with no low surrogate after it cannot be converted, which gives the
  // invalid-UTF-16 fallback. The kind still comes from code 5.
  fake::comm().messages[ERROR_ACCESS_DENIED] = win32::WString{u'A', 0xD800, u'.'};
  const SerialError unpaired = error_for(ERROR_ACCESS_DENIED);
  EXPECT_EQ(unpaired.description, "OS Error 5 (FormatMessageW() returned invalid UTF-16)");
  EXPECT_EQ(unpaired.kind, SerialErrorKind{DeviceUnavailable{}});
}

TEST(SerialErrorFromLastOsError, AMessageThatFillsTheWholeBufferIsUsedWhole) {
  fake::reset();
  // The message is 2052 characters long, but only the first 2048 fit the 2048-character buffer, so
  // the "tail" is cut off.
  fake::comm().messages[ERROR_GEN_FAILURE] = win32::WString(2048, u'x') + u"tail";
  EXPECT_EQ(error_for(ERROR_GEN_FAILURE).description, std::string(2048, 'x'));
}

TEST(DescribeSerialError, WritesTheDescriptionAloneExactlyAsStored) {
  // The stored description is written as it is, with no trimming, even when it is empty or ends in
  // a line break.
  EXPECT_EQ(text_form(boru::new_serial_error(DeviceUnavailable{}, "")), "");
  EXPECT_EQ(text_form(boru::new_serial_error(boru::UnsupportedSetting{}, "  spaced \n")), "  spaced \n");
  std::string sink = "پورت COM3: ";
  boru::describe_serial_error(boru::new_serial_error(IoError{}, "Access is denied."), sink);
  EXPECT_EQ(sink, "پورت COM3: Access is denied.");
}

}  // namespace
