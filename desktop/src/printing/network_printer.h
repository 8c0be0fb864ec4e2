#pragma once
// Raw print jobs to a printer that takes them on a TCP port.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace boru {

// The address unchanged when it holds a ':', else the address with the printers' port ":9100".
std::string network_printer_target(std::string_view address);

// Connects (at most 4 s), writes every byte of `data` in order and waits until the printer's end
// has acknowledged every byte: success means the printer took the whole job. Then it ends the
// stream and lets the printer finish reporting before it closes. A printer that takes no byte for
// 10 s, while writing or at the end, fails as timed out, so a stalled printer cannot hold the shell.
// After any failure on an open connection the connection is reset, so that the printer gets no
// more of the job than it had taken.
std::expected<void, std::string> send_raw_to_network_printer(std::string_view address,
                                                             std::span<const std::uint8_t> data);

}  // namespace boru
