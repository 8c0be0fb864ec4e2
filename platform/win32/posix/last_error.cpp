/*
 * Keeps a per-thread Win32 last error behind GetLastError and SetLastError, and turns POSIX errno
 * values into Win32 codes through a fixed table searched by lookup, with ERROR_GEN_FAILURE for any
 * value the table lacks.
 */
#include "posix/last_error.h"

#include <cerrno>
#include <utility>

#include "posix/code_table.h"

namespace {

// Each thread starts at ERROR_SUCCESS and sees only its own value, so a failure on one thread
// never overwrites another's.
thread_local DWORD thread_last_error = ERROR_SUCCESS;

// Several errno values share one code (EPERM and EACCES both give ERROR_ACCESS_DENIED), so the
// mapping cannot be reversed.
constexpr std::pair<int, DWORD> errno_table[] = {
    {EPERM, ERROR_ACCESS_DENIED},
    {EACCES, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EINTR, ERROR_OPERATION_ABORTED},
    {EIO, ERROR_IO_DEVICE},
    {ENXIO, ERROR_DEVICE_NOT_CONNECTED},
    {ENODEV, ERROR_DEVICE_NOT_CONNECTED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOTTY, ERROR_INVALID_FUNCTION},
    {ENOSPC, ERROR_DISK_FULL},
    {EROFS, ERROR_WRITE_PROTECT},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ECONNREFUSED, ERROR_CONNECTION_REFUSED},
    {ECONNRESET, ERROR_NETNAME_DELETED},
    {ETIMEDOUT, ERROR_TIMEOUT},
};

}  // namespace

extern "C" DWORD GetLastError() { return thread_last_error; }

extern "C" void SetLastError(DWORD dwErrCode) { thread_last_error = dwErrCode; }

namespace win32::posix {

DWORD error_from_errno(int error_number) { return lookup<int, DWORD>(errno_table, error_number, ERROR_GEN_FAILURE); }

}  // namespace win32::posix
