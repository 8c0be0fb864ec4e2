#pragma once
// The failure of a spooler call: an HRESULT made from the thread's last error.

#include <cstdint>
#include <string>

namespace boru {

struct WindowsError {
  std::uint32_t code = 0;

  // HRESULT_FROM_WIN32 of the calling thread's last error; read it right after the failing call.
  static WindowsError from_last_error();
  // HRESULT_FROM_WIN32 of a Win32 error code that this program itself decides on.
  static WindowsError from_win32(std::uint32_t win32_code);
  // The system's message for the code, a blank and "(0x" + eight upper-case hex digits + ")";
  // the code form ("0x" + eight digits) alone when the system has no message.
  std::string text() const;
};

}  // namespace boru
