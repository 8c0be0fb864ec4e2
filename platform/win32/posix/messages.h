#pragma once
// FormatMessageW's work, shared by the POSIX layer and the test double.

#include <win32/win32.h>

namespace win32::posix {

// FormatMessageW with FORMAT_MESSAGE_FROM_SYSTEM and no inserts, answered from the table.
DWORD format_system_message(DWORD flags, DWORD message_id, DWORD language_id, LPWSTR buffer, DWORD size);

}  // namespace win32::posix
