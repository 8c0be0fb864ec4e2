/*
 * Trims from the front by decoding characters forward, and from the back by stepping back to each
 * character's lead byte. Every whole character is tested against the White_Space list, and
 * trimming stops at the first character that is not white space or is malformed.
 */
#include <text/white_space.h>

#include <cstddef>

#include <text/utf8.h>

namespace utf8 {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
      (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Whether the character at `pos` is white space; `pos` then moves past it.
bool white_space_at(std::string_view text, std::size_t& pos) {
  const auto c = utf8::next_code_point(text, pos);
  return c && is_white_space(*c);
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  // next moves past each character, and begin follows it only while that character is white space.
  for (std::size_t next = 0; begin < text.size() && white_space_at(text, next);) begin = next;
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t last = end - 1;
    while (last > begin && is_continuation(text[last])) --last;
    std::size_t after = last;
    if (!white_space_at(text, after)) break;
    end = last;
  }
  return text.substr(begin, end - begin);
}

}  // namespace utf8
