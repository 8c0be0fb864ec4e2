// The double's file and communications functions and its FormatMessageW.

#include <win32/fake.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "fake/script.h"
#include "posix/messages.h"

namespace {

using win32::fake::Call;
using win32::fake::comm;
using win32::fake::record;

// Each call hands out the script's next_file counter and advances it, so every open or duplicate
// gets a new handle value.
HANDLE new_file_handle() { return reinterpret_cast<HANDLE>(win32::fake::script().next_file++); }

// record logs the call and gives true when the script chose to fail it, which becomes FALSE here.
BOOL handle_call(const char* function, HANDLE file) {
  return record(Call{.function = function, .handle = file}) ? FALSE : TRUE;
}

}  // namespace

extern "C" HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                              LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                              DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  // The before_open hook runs ahead of recording, so it runs even for an open the script fails.
  if (comm().before_open) comm().before_open();
  // null_pointer notes whether both the security attributes and the template were null. The path
  // is kept only when one is given.
  if (record(Call{.function = "CreateFileW",
                  .null_pointer = lpSecurityAttributes == nullptr && hTemplateFile == nullptr,
                  .path = lpFileName ? std::optional<win32::WString>(lpFileName) : std::nullopt,
                  .access = dwDesiredAccess,
                  .share = dwShareMode,
                  .disposition = dwCreationDisposition,
                  .attributes = dwFlagsAndAttributes}))
    return INVALID_HANDLE_VALUE;
  return new_file_handle();
}

extern "C" BOOL GetCommState(HANDLE hFile, LPDCB lpDCB) {
  // Records the caller's incoming DCB, then overwrites it with the scripted one.
  if (record(Call{.function = "GetCommState", .handle = hFile, .dcb = *lpDCB})) return FALSE;
  *lpDCB = comm().dcb;
  return TRUE;
}

extern "C" BOOL SetCommState(HANDLE hFile, LPDCB lpDCB) {
  if (record(Call{.function = "SetCommState", .handle = hFile, .dcb = *lpDCB})) return FALSE;
  // Stores the DCB, so a later GetCommState returns what was set last.
  comm().dcb = *lpDCB;
  return TRUE;
}

extern "C" BOOL SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
  return record(Call{.function = "SetCommTimeouts", .handle = hFile, .timeouts = *lpCommTimeouts}) ? FALSE : TRUE;
}

extern "C" BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
  return record(Call{.function = "EscapeCommFunction", .handle = hFile, .code = dwFunc}) ? FALSE : TRUE;
}

extern "C" BOOL GetCommModemStatus(HANDLE hFile, LPDWORD lpModemStat) {
  // value_in keeps whatever the caller's variable held before the call.
  if (record(Call{.function = "GetCommModemStatus", .handle = hFile, .value_in = *lpModemStat})) return FALSE;
  *lpModemStat = comm().modem_status;
  return TRUE;
}

extern "C" BOOL ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat) {
  if (record(Call{.function = "ClearCommError", .handle = hFile})) return FALSE;
  // Either out pointer may be null and is then skipped.
  if (lpErrors != nullptr) *lpErrors = comm().errors;
  if (lpStat != nullptr) *lpStat = comm().status;
  return TRUE;
}

extern "C" BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) {
  return record(Call{.function = "PurgeComm", .handle = hFile, .code = dwFlags}) ? FALSE : TRUE;
}

extern "C" BOOL SetCommBreak(HANDLE hFile) { return handle_call("SetCommBreak", hFile); }

extern "C" BOOL ClearCommBreak(HANDLE hFile) { return handle_call("ClearCommBreak", hFile); }

extern "C" BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                         LPOVERLAPPED lpOverlapped) {
  // Recording comes first, so the before_read hook runs only for reads that succeed.
  if (record(Call{.function = "ReadFile",
                  .size = nNumberOfBytesToRead,
                  .null_pointer = lpOverlapped == nullptr,
                  .handle = hFile}))
    return FALSE;
  if (comm().before_read) comm().before_read();
  auto& reads = comm().reads;
  DWORD count = 0;
  // reads is a queue of chunks. A read takes at most the requested bytes from the front chunk
  // only, never across chunks, so chunks "abc" and "de" with a 5-byte read return "abc". An empty
  // queue succeeds with 0 bytes.
  if (!reads.empty()) {
    auto& next = reads.front();
    count = static_cast<DWORD>(std::min<std::size_t>(next.size(), nNumberOfBytesToRead));
    std::memcpy(lpBuffer, next.data(), count);
    next.erase(0, count);
    if (next.empty()) reads.pop_front();
  }
  *lpNumberOfBytesRead = count;
  return TRUE;
}

extern "C" BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                          LPOVERLAPPED lpOverlapped) {
  // write_limit caps both the bytes recorded and the count reported. For example, a limit of 3 on
  // a 10-byte write reports 3.
  const DWORD count = std::min(nNumberOfBytesToWrite, comm().write_limit.value_or(MAXDWORD));
  if (record(Call{.function = "WriteFile",
                  .size = nNumberOfBytesToWrite,
                  .null_pointer = lpOverlapped == nullptr,
                  .handle = hFile,
                  .bytes = std::string(static_cast<const char*>(lpBuffer), count)}))
    return FALSE;
  *lpNumberOfBytesWritten = count;
  return TRUE;
}

extern "C" BOOL FlushFileBuffers(HANDLE hFile) { return handle_call("FlushFileBuffers", hFile); }

extern "C" BOOL CloseHandle(HANDLE hObject) { return handle_call("CloseHandle", hObject); }

// Returns the same value the system uses as its current-process pseudo-handle, (HANDLE)-1.
extern "C" HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

extern "C" BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                                LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions) {
  // Records both process handles and the caller's incoming target value. On success the target
  // gets a fresh handle from the same counter as opened files.
  if (record(Call{.function = "DuplicateHandle",
                  .handle = hSourceHandle,
                  .access = dwDesiredAccess,
                  .code = dwOptions,
                  .source_process = hSourceProcessHandle,
                  .target_process = hTargetProcessHandle,
                  .target_in = *lpTargetHandle,
                  .inherit = bInheritHandle})) {
    *lpTargetHandle = nullptr;  // as the system does: a failed duplication writes a null handle
    return FALSE;
  }
  *lpTargetHandle = new_file_handle();
  return TRUE;
}

extern "C" DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                                DWORD nSize, va_list* Arguments) {
  // Logs every call, including whether the source and arguments pointers were null.
  comm().format_calls.push_back(
      win32::fake::FormatCall{dwFlags, dwMessageId, dwLanguageId, nSize, lpSource == nullptr, Arguments == nullptr});
  const auto& messages = comm().messages;
  const auto scripted = messages.find(dwMessageId);
  // Scripted text is used only for scripted message ids and only without ALLOCATE_BUFFER. Every
  // other call goes to the POSIX layer.
  if (scripted == messages.end() || (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER))
    return win32::posix::format_system_message(dwFlags, dwMessageId, dwLanguageId, lpBuffer, nSize);
  // Copies at most nSize UTF-16 units. The terminator is written only when room is left, so a
  // 5-unit message into nSize 5 returns 5 with no terminator.
  const auto count = static_cast<DWORD>(std::min<std::size_t>(scripted->second.size(), nSize));
  std::copy_n(scripted->second.data(), count, lpBuffer);
  if (count < nSize) lpBuffer[count] = u'\0';
  return count;
}
