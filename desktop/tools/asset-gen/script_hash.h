#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace boru {

// The content-security source of a script: "'sha256-" + Base64 of its SHA-256 digest + "'".
std::string script_source_text(std::span<const std::uint8_t> bytes);

}  // namespace boru
