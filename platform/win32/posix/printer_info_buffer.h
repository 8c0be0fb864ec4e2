#pragma once
// The answer of EnumPrintersW at level 4, laid out as the spooler lays it out: the entries end to
// end from the start of the caller's buffer, their strings packed at its end.

#include <span>

#include <win32/utf16.h>
#include <win32/win32.h>

namespace win32::posix {

// Checks what EnumPrintersW needs before any printer is looked up; sets the last error if not.
bool enum_printers_arguments_valid(DWORD level, LPDWORD needed, LPDWORD returned);

// The size protocol: sets *needed, fails with ERROR_INSUFFICIENT_BUFFER when `size` is short,
// else fills the buffer and sets *returned.
BOOL answer_printer_info_4(std::span<const WString> names, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned);

}  // namespace win32::posix
