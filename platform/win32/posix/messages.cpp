// The system's own English texts, for the codes this layer and the device code can produce, and
// FormatMessageW's answer from them. Any other code has no message, as a message file without it.

#include "posix/messages.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "posix/code_table.h"
#include "posix/last_error.h"

namespace {

using win32::posix::fail_with;

// Every text ends in CRLF, as system messages do, and the returned length counts those two units;
// a code missing here makes format_system_message fail with ERROR_MR_MID_NOT_FOUND.
constexpr std::pair<DWORD, std::u16string_view> message_texts[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, u"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command.\r\n"},
    {ERROR_INVALID_DATA, u"The data is invalid.\r\n"},
    {ERROR_WRITE_PROTECT, u"The media is write protected.\r\n"},
    {ERROR_NOT_READY, u"The device is not ready.\r\n"},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device.\r\n"},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not functioning.\r\n"},
    {ERROR_NOT_SUPPORTED, u"The request is not supported.\r\n"},
    {ERROR_NETNAME_DELETED, u"The specified network name is no longer available.\r\n"},
    {ERROR_FILE_EXISTS, u"The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found.\r\n"},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, u"There is not enough space on the disk.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_INVALID_LEVEL, u"The system call level is not correct.\r\n"},
    {ERROR_BUSY, u"The requested resource is in use.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long.\r\n"},
    {ERROR_ARITHMETIC_OVERFLOW, u"Arithmetic result exceeded 32 bits.\r\n"},
    {ERROR_OPERATION_ABORTED,
     u"The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_IO_DEVICE, u"The request could not be performed because of an I/O device error.\r\n"},
    {ERROR_DEVICE_NOT_CONNECTED, u"The device is not connected.\r\n"},
    {ERROR_CONNECTION_REFUSED, u"The remote computer refused the network connection.\r\n"},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired.\r\n"},
    {RPC_S_SERVER_UNAVAILABLE, u"The RPC server is unavailable.\r\n"},
    {ERROR_INVALID_PRINTER_NAME, u"The printer name is invalid.\r\n"},
    {ERROR_INVALID_DATATYPE, u"The specified datatype is invalid.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, u"The specified image file did not contain a resource section.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, u"The specified resource type cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, u"The specified resource name cannot be found in the image file.\r\n"},
    {ERROR_RESOURCE_LANG_NOT_FOUND, u"The specified resource language ID cannot be found in the image file.\r\n"},
    {ERROR_SPL_NO_STARTDOC, u"No StartDocPrinter call was issued.\r\n"},
};

// The system also finds the message of a Win32 code wrapped as an HRESULT.
DWORD win32_code_of(DWORD message_id) {
  constexpr DWORD win32_mask = 0xFFFF0000u;
  // The high half that every wrapped code shares: HRESULT_FROM_WIN32(1) is 0x80070001, whose high
  // half is 0x80070000.
  constexpr auto win32_form = static_cast<DWORD>(HRESULT_FROM_WIN32(1)) & win32_mask;
  // So 0x80070005 becomes 5 and finds ERROR_ACCESS_DENIED's text, while a plain code such as 5
  // passes through unchanged.
  return (message_id & win32_mask) == win32_form ? (message_id & 0xFFFFu) : message_id;
}

// Language 0 lets the system choose; only that, the neutral default and US English are answered,
// since every text here is English, and any other fails with ERROR_RESOURCE_LANG_NOT_FOUND.
bool is_english(DWORD language) {
  return language == 0 || language == MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) ||
      language == MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

// Writes `text` as FormatMessageW does: into the caller's buffer with a NUL, or into one it
// allocates when the flags ask for that.
DWORD write_message(DWORD dwFlags, std::u16string_view text, LPWSTR lpBuffer, DWORD nSize) {
  // The length excludes the NUL, as FormatMessageW's result does: a 40-unit text returns 40 and
  // fills 41 units.
  const auto length = static_cast<DWORD>(text.size());
  WCHAR* out = lpBuffer;
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, nSize is a minimum to allocate, so the block holds at
    // least the text and its NUL: nSize 0 with a 40-unit text gives 41 units, and nSize 100 gives
    // 100.
    const DWORD units = length + 1 > nSize ? length + 1 : nSize;
    // The block comes from malloc so that LocalFree, which calls free, can release it; in this
    // mode lpBuffer is the address of the caller's pointer, which receives the block.
    out = static_cast<WCHAR*>(std::malloc(units * sizeof(WCHAR)));
    if (out == nullptr) return fail_with<DWORD>(ERROR_NOT_ENOUGH_MEMORY, 0);
    *reinterpret_cast<LPWSTR*>(lpBuffer) = out;
  } else if (nSize < length + 1) {
    // Without allocation nSize is the buffer's room in WCHARs and must hold the NUL too: a 40-unit
    // text needs an nSize of at least 41.
    return fail_with<DWORD>(ERROR_INSUFFICIENT_BUFFER, 0);
  }
  std::memcpy(out, text.data(), length * sizeof(WCHAR));
  out[length] = u'\0';
  return length;
}

}  // namespace

namespace win32::posix {

// Checks run in order: flags and buffer first, then the language, then the code, each failing with
// its own last error and 0; only then is anything written.
DWORD format_system_message(DWORD dwFlags, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize) {
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || lpBuffer == nullptr)
    return fail_with<DWORD>(ERROR_INVALID_PARAMETER, 0);
  if (!is_english(dwLanguageId)) return fail_with<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND, 0);
  const auto text = lookup<DWORD, std::u16string_view>(message_texts, win32_code_of(dwMessageId), {});
  if (text.empty()) return fail_with<DWORD>(ERROR_MR_MID_NOT_FOUND, 0);
  return write_message(dwFlags, text, lpBuffer, nSize);
}

}  // namespace win32::posix

// Frees blocks that write_message allocated with malloc, and answers null as LocalFree does on
// success.
extern "C" HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}
