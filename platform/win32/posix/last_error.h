#pragma once
// The thread's last error as the POSIX layer sets it.

#include <win32/win32.h>

namespace win32::posix {

// The Win32 code that stands for a POSIX errno value; ERROR_GEN_FAILURE for one not in the table.
DWORD error_from_errno(int error_number);

// Sets the last error and returns `result`, for the failure paths of the Win32 functions.
template <typename Result>
Result fail_with(DWORD code, Result result) {
  SetLastError(code);
  return result;
}

}  // namespace win32::posix
