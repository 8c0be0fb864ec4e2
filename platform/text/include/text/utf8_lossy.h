#pragma once

#include <string>
#include <string_view>

namespace utf8 {

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace utf8
