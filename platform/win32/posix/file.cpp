// The file functions over POSIX descriptors, for devices: "\\.\COMn" is /dev/ttyS(n-1) and
// "\\.\/path" is that path. Descriptors are non-blocking; ReadFile and WriteFile wait with poll
// as the port's time-outs lay down.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <win32/utf16.h>

#include "posix/file_objects.h"
#include "posix/last_error.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;
using win32::posix::CommDevice;
using win32::posix::error_from_errno;
using win32::posix::fail_with;
using win32::posix::FileObject;
using win32::posix::find_file;

HANDLE current_process() { return INVALID_HANDLE_VALUE; }  // the pseudo-handle, as on Windows

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != prefix[i]) return false;
  }
  return true;
}

// COMn (n from 1, no leading zero) as the number n.
std::optional<unsigned> com_number(std::string_view name) {
  if (!starts_with_ignoring_case(name, "COM") || name.size() == 3 || name.size() > 6 || name[3] == '0')
    return std::nullopt;
  unsigned n = 0;
  for (const char c : name.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

// The POSIX path of a device name, or the last error for a name that names no device.
std::optional<std::string> device_path(LPCWSTR file_name) {
  if (file_name == nullptr) return fail_with<std::optional<std::string>>(ERROR_INVALID_PARAMETER, {});
  const auto name = win32::utf16_to_utf8(file_name);
  if (!name) return fail_with<std::optional<std::string>>(ERROR_INVALID_NAME, {});
  constexpr std::string_view device_prefix = "\\\\.\\";
  if (!name->starts_with(device_prefix)) return fail_with<std::optional<std::string>>(ERROR_PATH_NOT_FOUND, {});
  const std::string_view device = std::string_view(*name).substr(device_prefix.size());
  if (device.starts_with('/')) return std::string(device);
  if (const auto n = com_number(device)) return "/dev/ttyS" + std::to_string(*n - 1);
  return fail_with<std::optional<std::string>>(ERROR_FILE_NOT_FOUND, {});
}

// Only a character device can be a port. Anything else is refused before it is opened (opening
// some files has effects of its own) with the error that GetCommState would give its handle.
// Links are followed, so that a link to a terminal names it.
bool names_character_device(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return fail_with(error_from_errno(errno), false);
  return S_ISCHR(status.st_mode) || fail_with(ERROR_INVALID_FUNCTION, false);
}

// Opening never makes the port the process's controlling terminal, nor waits for a carrier.
int open_flags(DWORD access) {
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  const int mode = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  return mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
}

// How long a read or write may wait, from the port's time-outs.
struct Wait {
  std::optional<Clock::time_point> deadline{};  // none: no total time-out
  std::optional<Milliseconds> interval{};       // longest gap between two bytes once one arrived
  bool any_suffices = false;                    // return as soon as some bytes have been moved
};

std::optional<Clock::time_point> total_deadline(DWORD multiplier, DWORD constant, DWORD length) {
  if (multiplier == 0 && constant == 0) return std::nullopt;
  const std::uint64_t ms = std::uint64_t{multiplier} * length + constant;
  return Clock::now() + Milliseconds(ms);
}

Wait read_wait(const CommDevice* device, DWORD length) {
  if (device == nullptr) return Wait{.any_suffices = true};  // a plain file: what one read gives
  const COMMTIMEOUTS t = device->timeouts();
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0)
    return Wait{.deadline = Clock::now(), .any_suffices = true};
  // Wait for the first byte up to the constant (a constant of 0 returns at once), then return.
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
      t.ReadTotalTimeoutConstant != MAXDWORD)
    return Wait{.deadline = Clock::now() + Milliseconds(t.ReadTotalTimeoutConstant), .any_suffices = true};
  Wait wait{.deadline = total_deadline(t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, length)};
  if (t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD)
    wait.interval = Milliseconds(t.ReadIntervalTimeout);
  return wait;
}

Wait write_wait(const CommDevice* device, DWORD length) {
  if (device == nullptr) return Wait{};
  const COMMTIMEOUTS t = device->timeouts();
  return Wait{.deadline = total_deadline(t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant, length)};
}

// Milliseconds for poll until the wait ends (-1 for no end), or nullopt when it has ended.
std::optional<int> poll_timeout(const Wait& wait, bool moved_some, Clock::time_point last_byte) {
  std::optional<Clock::time_point> end = wait.deadline;
  if (moved_some && wait.interval) {
    const auto gap_end = last_byte + *wait.interval;
    if (!end || gap_end < *end) end = gap_end;
  }
  if (!end) return -1;
  const auto now = Clock::now();
  if (*end <= now) return std::nullopt;
  const auto ms = std::chrono::ceil<Milliseconds>(*end - now).count();
  return static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
}

// Moves up to `length` bytes with `transfer` (read or write on a non-blocking descriptor),
// waiting for the descriptor with poll as `wait` allows. The count moved goes to *moved.
template <typename Transfer>
BOOL transfer_bytes(int fd, short events, DWORD length, const Wait& wait, LPDWORD moved, Transfer transfer) {
  DWORD done = 0;
  auto last_byte = Clock::now();
  while (done < length) {
    const ssize_t n = transfer(done, length - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
      last_byte = Clock::now();
      if (wait.any_suffices) break;
      continue;
    }
    if (n == 0) break;  // the end of a plain file
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *moved = done;
      return fail_with(error_from_errno(errno), FALSE);
    }
    const auto timeout = poll_timeout(wait, done > 0, last_byte);
    if (!timeout) break;
    pollfd pfd{.fd = fd, .events = events, .revents = 0};
    if (poll(&pfd, 1, *timeout) < 0 && errno != EINTR) {
      *moved = done;
      return fail_with(error_from_errno(errno), FALSE);
    }
  }
  *moved = done;
  return TRUE;
}

// Only synchronous transfers are offered, and the count has a place to go.
bool transfer_arguments_valid(LPCVOID buffer, DWORD length, LPDWORD moved, LPOVERLAPPED overlapped) {
  return moved != nullptr && overlapped == nullptr && (buffer != nullptr || length == 0);
}

}  // namespace

extern "C" HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  (void)lpSecurityAttributes;
  (void)dwFlagsAndAttributes;
  (void)hTemplateFile;
  const auto path = device_path(lpFileName);
  if (!path) return INVALID_HANDLE_VALUE;
  if (dwCreationDisposition != OPEN_EXISTING) return fail_with(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  if (!names_character_device(*path)) return INVALID_HANDLE_VALUE;
  const int fd = open(path->c_str(), open_flags(dwDesiredAccess));
  // A terminal that another opener holds in exclusive mode is a port in use.
  if (fd < 0) return fail_with(errno == EBUSY ? ERROR_ACCESS_DENIED : error_from_errno(errno), INVALID_HANDLE_VALUE);
  const bool exclusive = dwShareMode == 0;
  const bool terminal = isatty(fd) != 0;
  // Windows refuses a second opening that the first one's share mode excludes. The lock keeps
  // out the openers that take it; the terminal's exclusive mode keeps out every other one.
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 ||
      (terminal && exclusive && ioctl(fd, TIOCEXCL) != 0)) {
    const DWORD error = errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : error_from_errno(errno);
    close(fd);
    return fail_with(error, INVALID_HANDLE_VALUE);
  }
  return win32::posix::register_file(FileObject{fd, terminal ? std::make_shared<CommDevice>(exclusive) : nullptr});
}

extern "C" BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                         LPOVERLAPPED lpOverlapped) {
  const auto file = find_file(hFile);
  if (!file) return FALSE;
  if (!transfer_arguments_valid(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped))
    return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  auto* bytes = static_cast<std::uint8_t*>(lpBuffer);
  return transfer_bytes(file->fd, POLLIN, nNumberOfBytesToRead, read_wait(file->device.get(), nNumberOfBytesToRead),
                        lpNumberOfBytesRead,
                        [&](DWORD offset, DWORD count) { return read(file->fd, bytes + offset, count); });
}

extern "C" BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                          LPOVERLAPPED lpOverlapped) {
  const auto file = find_file(hFile);
  if (!file) return FALSE;
  if (!transfer_arguments_valid(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped))
    return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  const auto* bytes = static_cast<const std::uint8_t*>(lpBuffer);
  return transfer_bytes(file->fd, POLLOUT, nNumberOfBytesToWrite, write_wait(file->device.get(), nNumberOfBytesToWrite),
                        lpNumberOfBytesWritten,
                        [&](DWORD offset, DWORD count) { return write(file->fd, bytes + offset, count); });
}

extern "C" BOOL FlushFileBuffers(HANDLE hFile) {
  const auto file = find_file(hFile);
  if (!file) return FALSE;
  const int result = file->device ? tcdrain(file->fd) : fsync(file->fd);
  return result == 0 ? TRUE : fail_with(error_from_errno(errno), FALSE);
}

extern "C" BOOL CloseHandle(HANDLE hObject) {
  const auto taken = win32::posix::take_file(hObject);
  if (!taken) return FALSE;
  const FileObject& file = taken->file;
  // The exclusive mode belongs to the terminal, not to the descriptor: it would outlive the port.
  if (taken->last_of_device && file.device && file.device->exclusive()) (void)ioctl(file.fd, TIOCNXCL);
  return close(file.fd) == 0 ? TRUE : fail_with(error_from_errno(errno), FALSE);
}

extern "C" HANDLE GetCurrentProcess() { return current_process(); }

extern "C" BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions) {
  (void)dwDesiredAccess;  // the duplicate has the source's access
  (void)bInheritHandle;   // no child processes are started through this layer
  if (hSourceProcessHandle != current_process() || hTargetProcessHandle != current_process() ||
      lpTargetHandle == nullptr)
    return fail_with(ERROR_INVALID_PARAMETER, FALSE);
  const auto file = find_file(hSourceHandle);
  if (!file) return FALSE;
  // The duplicate shares the open file description, so also the source's lock.
  const int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return fail_with(error_from_errno(errno), FALSE);
  *lpTargetHandle = win32::posix::register_file(FileObject{fd, file->device});
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) CloseHandle(hSourceHandle);
  return TRUE;
}
