#pragma once
// The body of read_scale: one non-empty line of text from a weighing scale on a serial port.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace boru {

inline constexpr std::size_t max_scale_line = 8192;

// Opens `port` at `baud`, reads lines (1.5 s time-out per read, at most five attempts) until one
// is not empty once trimmed, closes the port and returns that line trimmed, or the error text.
// Only whole lines that arrived after the call began count. Dropped are a line that may have
// begun before the port had been open for a fifth of a second (longer below 300 baud), one whose
// beginning was not seen (a line begins after a line feed, or after that long without a byte, so
// a press that soon after a stray byte other than a line feed is dropped; after a line cut short
// by a time-out or by its length, only after that line's own line feed), and a line of more than
// max_scale_line bytes (it costs an attempt). The call ends within the silent scale's time,
// five time-outs from the moment the port is open, whatever the device sends.
std::expected<std::string, std::string> read_scale_line(std::string_view port, std::uint32_t baud);

}  // namespace boru
