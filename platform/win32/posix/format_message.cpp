/*
 * Forwards FormatMessageW to the layer's system-message lookup, ignoring the source and any insert
 * arguments.
 */
#include "posix/messages.h"

extern "C" DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                                DWORD nSize, va_list* Arguments) {
  (void)lpSource;
  (void)Arguments;  // the texts hold no inserts
  return win32::posix::format_system_message(dwFlags, dwMessageId, dwLanguageId, lpBuffer, nSize);
}
