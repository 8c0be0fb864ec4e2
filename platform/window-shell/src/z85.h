#pragma once
// Z85: binary data as printable text, five characters for every four bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

// Encodes `bytes`, whose length must be a multiple of four; nothing otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Decodes `text`, whose length must be a multiple of five and whose characters must all be Z85
// digits with no group above 2^32 - 1; nothing otherwise.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace webshell
