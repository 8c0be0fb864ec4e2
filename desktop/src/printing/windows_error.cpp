/*
 * Builds HRESULT-style errors from Win32 codes and renders them for the page, with the system's
 * message when it has one, followed by the code in hex.
 */
#include "printing/windows_error.h"

#include <cstdio>
#include <utility>

#include <win32/utf16.h>
#include <win32/win32.h>

namespace boru {
namespace {

// The system's message for `code` with its trailing white space removed; empty when it has none.
std::string system_message(std::uint32_t code) {
  LPWSTR buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0) return {};
  auto message = win32::utf16_to_utf8(win32::WStringView(buffer, length));
  LocalFree(buffer);
  if (!message) return {};
  // For all-blank text, find_last_not_of gives npos and npos + 1 wraps to 0, so the message
  // becomes empty and text() shows the code alone.
  message->erase(message->find_last_not_of(" \t\n\v\f\r") + 1);
  return std::move(*message);
}

}  // namespace

WindowsError WindowsError::from_win32(std::uint32_t win32_code) {
  return WindowsError{static_cast<std::uint32_t>(HRESULT_FROM_WIN32(win32_code))};
}

WindowsError WindowsError::from_last_error() { return from_win32(GetLastError()); }

std::string WindowsError::text() const {
  // Room for the ten characters that "0x%08X" prints, plus the NUL.
  char code_form[sizeof "0x12345678"];
  std::snprintf(code_form, sizeof code_form, "0x%08X", static_cast<unsigned>(code));
  const std::string message = system_message(code);
  return message.empty() ? std::string(code_form) : message + " (" + code_form + ")";
}

}  // namespace boru
