#pragma once

#include <string_view>

namespace utf8 {

// `text` (valid UTF-8) without the characters of the Unicode White_Space property at its ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace utf8
