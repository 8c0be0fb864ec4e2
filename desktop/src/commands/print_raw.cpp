/*
 * Sends one raw job by printer kind: "usb" to the spooler, with its WindowsError turned into text;
 * "network" over TCP; any other kind fails.
 */
#include "commands/print_raw.h"

#include "printing/network_printer.h"
#include "printing/printers.h"

namespace boru {

std::expected<void, std::string> print_raw(const PrintRawArgs& args) {
  if (args.kind == "usb") {
    const auto spooled = spool_raw_document(args.address, args.data);
    if (!spooled) return std::unexpected(spooled.error().text());
    return {};
  }
  if (args.kind == "network") return send_raw_to_network_printer(args.address, args.data);
  return std::unexpected(std::string("نوع چاپگر نامعتبر است"));
}

}  // namespace boru
