#pragma once
// The JSON reader of the page's calls. It reads as Json::parse does, with two differences: a NUL
// anywhere in the text makes it no JSON (the parser would stop there), and an integer written
// with more digits than 64 bits hold is not rounded to a fraction, so that a reader of the
// arguments can refuse it as an integer out of range.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <webshell/command.h>

namespace webshell {

// The value of `text`, or the parser's description of why it is not JSON.
std::expected<Json, std::string> parse_json(std::string_view text);

// An integer beyond 64 bits, which no number of Json holds, is kept as its text in a binary
// value of this subtype.
inline constexpr std::uint64_t wide_integer_subtype = 0x77696465;  // "wide"

// The written text of such an integer; nothing for any other value.
inline std::optional<std::string_view> wide_integer_text(const Json& value) {
  if (!value.is_binary() || !value.get_binary().has_subtype() || value.get_binary().subtype() != wide_integer_subtype)
    return std::nullopt;
  const auto& bytes = value.get_binary();
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace webshell
