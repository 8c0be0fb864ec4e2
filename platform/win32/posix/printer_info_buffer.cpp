/*
 * Validates EnumPrintersW's arguments and packs level-4 printer entries: the fixed PRINTER_INFO_4W
 * records fill the buffer's start while each name's UTF-16 text is copied backward from the end,
 * so every entry's pointer lands inside the same block.
 */
#include "posix/printer_info_buffer.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "posix/last_error.h"

namespace win32::posix {

bool enum_printers_arguments_valid(DWORD level, LPDWORD needed, LPDWORD returned) {
  if (needed == nullptr || returned == nullptr) return fail_with(ERROR_INVALID_PARAMETER, false);
  if (level != 4) return fail_with(ERROR_INVALID_LEVEL, false);
  return true;
}

BOOL answer_printer_info_4(std::span<const WString> names, LPBYTE buffer, DWORD size, LPDWORD needed,
                           LPDWORD returned) {
  // For names of 3 and 5 units, the total is two entries plus (4+6)*2 = 20 string bytes.
  std::size_t total = names.size() * sizeof(PRINTER_INFO_4W);
  for (const auto& name : names) total += (name.size() + 1) * sizeof(WCHAR);
  if (total > std::numeric_limits<DWORD>::max()) return fail_with(ERROR_ARITHMETIC_OVERFLOW, FALSE);
  *needed = static_cast<DWORD>(total);
  *returned = 0;
  // A null buffer counts as empty, so the call only reports *needed.
  const DWORD usable = buffer == nullptr ? 0 : size;
  if (usable < total) return fail_with(ERROR_INSUFFICIENT_BUFFER, FALSE);

  LPBYTE strings_end = buffer + total;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t bytes = (names[i].size() + 1) * sizeof(WCHAR);
    strings_end -= bytes;
    std::memcpy(strings_end, names[i].c_str(), bytes);
    const PRINTER_INFO_4W entry{reinterpret_cast<LPWSTR>(strings_end), nullptr, PRINTER_ATTRIBUTE_LOCAL};
    std::memcpy(buffer + i * sizeof entry, &entry, sizeof entry);
  }
  *returned = static_cast<DWORD>(names.size());
  return TRUE;
}

}  // namespace win32::posix
