/*
 * Turns OS error codes into SerialError values, taking the kind from the code and the description
 * from the system's message, with a fallback text when no message can be had.
 */
#include "serial/serial_error.h"

#include <algorithm>
#include <array>

#include <win32/utf16.h>
#include <win32/win32.h>

#include <text/white_space.h>

namespace boru {
namespace {

constexpr DWORD message_units = 2048;

std::string os_error_prefix(std::uint32_t code) { return "OS Error " + std::to_string(code); }

SerialErrorKind kind_of(DWORD code) {
  // Not found and access denied (2, 3, 5) become DeviceUnavailable; every other code is IoError.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_ACCESS_DENIED)
    return DeviceUnavailable{};
  return IoError{};
}

}  // namespace

SerialError new_serial_error(SerialErrorKind kind, std::string_view description) {
  return SerialError{std::string(description), kind};
}

std::string os_error_text(std::uint32_t code) {
  std::array<WCHAR, message_units> buffer{};
  // Language 0 lets the system choose the message's language; on failure the text carries the code
  // and FormatMessageW's own error.
  if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer.data(),
                     message_units, nullptr) == 0) {
    const DWORD format_error = GetLastError();
    return os_error_prefix(code) + " (FormatMessageW() returned error " + std::to_string(format_error) + ")";
  }
  // The count returned is not trusted: the message ends at the first NUL, if there is one.
  const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
  const auto message =
      win32::utf16_to_utf8(win32::WStringView(buffer.data(), static_cast<std::size_t>(end - buffer.begin())));
  if (!message) return os_error_prefix(code) + " (FormatMessageW() returned invalid UTF-16)";
  // Trimming takes off the line break that system messages end with.
  return std::string(utf8::trim_white_space(*message));
}

SerialError serial_error_from_last_os_error() {
  // The code is read first, since the calls that build the text may change the last error.
  const DWORD code = GetLastError();
  return new_serial_error(kind_of(code), os_error_text(code));
}

void describe_serial_error(const SerialError& error, std::string& sink) { sink += error.description; }

}  // namespace boru
