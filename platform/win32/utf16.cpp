/*
 * Converts between UTF-8 and the UTF-16 WString, giving std::nullopt instead of a partial result
 * for malformed input. utf8::next_code_point decodes and must advance pos, since the loop does
 * not.
 */
#include <win32/utf16.h>

#include <cstdint>

#include <text/utf8.h>

namespace win32 {

std::optional<WString> utf8_to_utf16(std::string_view text) {
  WString out;
  // Each unit needs at least one byte, so the byte count bounds the units.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = utf8::next_code_point(text, pos);
    if (!c) return std::nullopt;
    if (*c < 0x10000) {
      out.push_back(static_cast<WCHAR>(*c));
    } else {
      // U+10000 gives v = 0 and the pair D800 DC00; U+10FFFF gives v = 0xFFFFF and DBFF DFFF.
      const char32_t v = *c - 0x10000;
      out.push_back(static_cast<WCHAR>(0xD800 + (v >> 10)));
      out.push_back(static_cast<WCHAR>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::optional<std::string> utf16_to_utf8(WStringView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(text[i]));
    // A low surrogate with no high one before it is refused.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size()) return std::nullopt;
      const auto low = static_cast<char32_t>(static_cast<std::uint16_t>(text[i + 1]));
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else {
      utf8::append(out, unit);
    }
  }
  return out;
}

}  // namespace win32
