#pragma once
// The body of `print_raw`: one raw job to a spooled printer ("usb") or a TCP printer ("network").

#include <expected>
#include <string>

#include "commands/command_args.h"

namespace boru {

// The error is the text the page is shown; a spooler failure arrives as its WindowsError's text.
std::expected<void, std::string> print_raw(const PrintRawArgs& args);

}  // namespace boru
