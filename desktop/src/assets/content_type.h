#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace boru {

// The content type served for a file: what its signature says (never for ".svg"), else the one
// its extension names, else "text/html".
std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace boru
