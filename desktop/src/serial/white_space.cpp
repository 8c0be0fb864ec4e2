/*
 * Trims white space from both ends of UTF-8 text by decoding one code point at a time and testing
 * it against a fixed set of code points; the result is a view into the same buffer, never a copy.
 */
#include "serial/white_space.h"

#include <cstddef>

namespace boru {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::size_t sequence_length(unsigned char lead) {
  // Any lead byte that matches none of the one-, two- or three-byte patterns counts as four bytes.
  return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
}

// The code point of the sequence that starts at `pos`.
char32_t code_point_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = sequence_length(lead);
  if (length == 1) return lead;
  // The mask keeps the lead's payload bits: for 0xC2 0xA0, length 2 gives 0x1F, so 0x02, then
  // (0x02 << 6) | 0x20 = 0xA0.
  char32_t c = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
  return c;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_white_space(code_point_at(text, begin)))
    begin += sequence_length(static_cast<unsigned char>(text[begin]));
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t last = end - 1;
    while (last > begin && is_continuation(text[last])) --last;
    if (!is_white_space(code_point_at(text, last))) break;
    end = last;
  }
  return text.substr(begin, end - begin);
}

}  // namespace boru
