#include "printing/printers.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>

#include <win32/utf16.h>

namespace boru {
namespace {

constexpr DWORD enum_flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
constexpr DWORD info_level = 4;
constexpr DWORD doc_info_level = 1;
constexpr const char* printer_kind = "usb";

// A printer name up to its NUL, strictly: text that is not valid UTF-16 becomes empty.
std::string printer_name_of(LPCWSTR name) {
  if (name == nullptr) return {};
  return win32::utf16_to_utf8(win32::WStringView(name)).value_or(std::string());
}

// Hands the data to the spooler until it has written all of it, in as many calls as it takes; one
// call even for no data. A call that writes nothing of a non-empty rest is a write fault.
std::optional<WindowsError> write_document(HANDLE printer, std::span<const std::uint8_t> data) {
  do {
    DWORD written = 0;
    if (!WritePrinter(printer, const_cast<std::uint8_t*>(data.data()), static_cast<DWORD>(data.size()), &written))
      return WindowsError::from_last_error();
    if (written == 0 && !data.empty()) return WindowsError::from_win32(ERROR_WRITE_FAULT);
    data = data.subspan(std::min<std::size_t>(written, data.size()));
  } while (!data.empty());
  return std::nullopt;
}

}  // namespace

void collect_printer_infos(std::span<const PRINTER_INFO_4W> entries, std::vector<PrinterInfo>& list) {
  for (const auto& entry : entries) {
    std::string name = printer_name_of(entry.pPrinterName);
    std::string address = name;
    list.push_back(PrinterInfo{std::move(name), printer_kind, std::move(address)});
  }
}

std::expected<std::vector<PrinterInfo>, WindowsError> enumerate_printers() {
  DWORD needed = 0;
  DWORD returned = 0;
  // The size query's failure (as a rule ERROR_INSUFFICIENT_BUFFER) is left to the fill call.
  EnumPrintersW(enum_flags, nullptr, info_level, nullptr, 0, &needed, &returned);

  static_assert(alignof(PRINTER_INFO_4W) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  const auto buffer = std::make_unique<BYTE[]>(needed);
  if (!EnumPrintersW(enum_flags, nullptr, info_level, buffer.get(), needed, &needed, &returned))
    return std::unexpected(WindowsError::from_last_error());

  const std::span entries(reinterpret_cast<const PRINTER_INFO_4W*>(buffer.get()), returned);
  std::vector<PrinterInfo> list;
  list.reserve(entries.size());
  collect_printer_infos(entries, list);
  return list;
}

std::expected<void, WindowsError> spool_raw_document(std::string_view printer_name,
                                                     std::span<const std::uint8_t> data) {
  // One WritePrinter call takes a 32-bit length; larger data is refused before any spooler call.
  if (data.size() > std::numeric_limits<DWORD>::max())
    return std::unexpected(WindowsError::from_win32(ERROR_ARITHMETIC_OVERFLOW));
  // The spooler reads the name up to a NUL: one inside would pick another printer.
  if (printer_name.find('\0') != std::string_view::npos)
    return std::unexpected(WindowsError::from_win32(ERROR_INVALID_PRINTER_NAME));
  auto name = win32::utf8_to_utf16(printer_name);
  if (!name) return std::unexpected(WindowsError::from_win32(ERROR_NO_UNICODE_TRANSLATION));

  HANDLE printer = nullptr;
  if (!OpenPrinterW(name->data(), &printer, nullptr)) return std::unexpected(WindowsError::from_last_error());

  WCHAR doc_name[] = TEXT("Boru Receipt");
  WCHAR data_type[] = TEXT("RAW");
  DOC_INFO_1W doc_info{doc_name, nullptr, data_type};
  if (StartDocPrinterW(printer, doc_info_level, reinterpret_cast<LPBYTE>(&doc_info)) == 0) {
    const WindowsError error = WindowsError::from_last_error();
    ClosePrinter(printer);
    return std::unexpected(error);
  }
  StartPagePrinter(printer);
  std::optional<WindowsError> error = write_document(printer, data);

  EndPagePrinter(printer);
  // The spooler may refuse the document only at its end; a failed write is the first fault.
  if (!EndDocPrinter(printer) && !error) error = WindowsError::from_last_error();
  ClosePrinter(printer);
  if (error) return std::unexpected(*error);
  return {};
}

void serialize_printer_info(const PrinterInfo& info, webshell::Json& out) {
  webshell::Json object = webshell::Json::object();
  object["name"] = info.name;
  object["kind"] = info.kind;
  object["address"] = info.address;
  out.push_back(std::move(object));
}

}  // namespace boru
