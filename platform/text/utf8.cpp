/*
 * Decodes UTF-8 strictly. next_code_point reads the lead byte for the length and payload bits,
 * folds in six bits per continuation byte, then rejects overlong forms, surrogates and values
 * above U+10FFFF. is_valid and decode apply it across the whole text, and append encodes in the
 * opposite direction.
 */
#include <text/utf8.h>

namespace utf8 {
namespace {

constexpr char32_t max_code_point = 0x10FFFF;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  // The caller must keep pos below text.size(). On any failure pos is left where it was.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1Fu, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0Fu, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07u, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // For example, "\xE2\x82" at pos 0 needs 3 bytes but has 2, so it yields none.
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(b)) return std::nullopt;
    c = (c << 6) | (b & 0x3Fu);
  }
  // For example, C0 AF folds to 0x2F, which is below the smallest value 0x80, so the overlong form
  // is rejected.
  if (c < smallest || c > max_code_point || is_surrogate(c)) return std::nullopt;
  pos += length;
  return c;
}

bool is_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (!next_code_point(text, pos)) return false;
  }
  return true;
}

std::optional<std::u32string> decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = next_code_point(text, pos);
    if (!c) return std::nullopt;
    out.push_back(*c);
  }
  return out;
}

// Uses the shortest form for c. For example, U+20AC gives E2, then 0x80 | 0x02 = 82, then 0x80 |
// 0x2C = AC.
void append(std::string& out, char32_t c) {
  const auto put = [&out](char32_t v) { out.push_back(static_cast<char>(v)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace utf8
