#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace boru {

// The content type that the file's leading bytes announce, or nothing when they announce none.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

}  // namespace boru
