#pragma once
// Strict UTF-8: a malformed sequence (bad lead or continuation byte, truncated, overlong, a
// surrogate, beyond U+10FFFF) is an error, never replaced.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {

// The code point of the sequence at `pos`, which then moves past it; none when it is malformed.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Whether every sequence of `text` is well formed.
bool is_valid(std::string_view text);

// Every code point of `text`, or none when any sequence is malformed.
std::optional<std::u32string> decode(std::string_view text);

void append(std::string& out, char32_t c);

}  // namespace utf8
