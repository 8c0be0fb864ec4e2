#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace boru {

// Decodes one whole Brotli stream. Nothing when the stream is corrupt, truncated, or followed by
// further bytes. The buffer starts at the compressed size and grows as the output needs.
std::optional<std::vector<std::uint8_t>> decode_brotli_stream(std::span<const std::uint8_t> compressed);

}  // namespace boru
