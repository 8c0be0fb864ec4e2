#pragma once
// The argument records of the native commands, read from a call's body in record order.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <webshell/command.h>

namespace boru {

struct PrintRawArgs {
  std::string kind;
  std::string address;
  std::vector<std::uint8_t> data;
};

struct ReadScaleArgs {
  std::string port;
  std::uint32_t baud = 0;
};

// On failure the text is the whole reply:
// "invalid args `KEY` for command `NAME`: " followed by the reason.
std::expected<PrintRawArgs, std::string> read_print_raw_args(std::string_view command,
                                                             const webshell::CommandBody& body);
std::expected<ReadScaleArgs, std::string> read_scale_args(std::string_view command, const webshell::CommandBody& body);

}  // namespace boru
