#pragma once
// The standard I/O errors of a serial stream's reads and writes: OS codes in a category of their
// own whose messages are the system's, and the stream's own conditions.

#include <system_error>

#include <win32/win32.h>

namespace boru {

// An OS (Win32) error code; its equivalent generic conditions are std::errc values.
const std::error_category& os_io_category();

// The calling thread's last OS error; call it right after the failing call.
std::error_code last_os_io_error();

enum class StreamError {
  TimedOut = 1,  // a read received no byte within the time-out
  WriteZero,     // a write took no byte of what was left to write
  InvalidUtf8,   // text read is not UTF-8
};

std::error_code make_error_code(StreamError error);

}  // namespace boru

template <>
struct std::is_error_code_enum<boru::StreamError> : std::true_type {};
