#pragma once
// The printers that the system spooler knows: listing them, and spooling one raw document.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <webshell/command.h>
#include <win32/win32.h>

#include "printing/windows_error.h"

namespace boru {

struct PrinterInfo {
  std::string name;
  std::string kind;
  std::string address;
};

std::expected<std::vector<PrinterInfo>, WindowsError> enumerate_printers();

std::expected<void, WindowsError> spool_raw_document(std::string_view printer_name, std::span<const std::uint8_t> data);

// Appends one PrinterInfo per level-4 entry to `list`, in order; a name that is not valid UTF-16
// gives an empty name and address.
void collect_printer_infos(std::span<const PRINTER_INFO_4W> entries, std::vector<PrinterInfo>& list);

// Appends `info` to the JSON array `out` as {"name","kind","address"}, in that order.
void serialize_printer_info(const PrinterInfo& info, webshell::Json& out);

}  // namespace boru
