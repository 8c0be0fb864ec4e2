/*
 * Checks the UTF-8 and UTF-16 conversions: each valid pair must convert exactly both ways, while
 * malformed UTF-8 and unpaired surrogates must give std::nullopt, never a partial string.
 */
#include <win32/utf16.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using win32::WString;

struct RoundTrip {
  std::string utf8;
  WString utf16;
};

TEST(Utf16Text, ConvertsBothWays) {
  const RoundTrip cases[] = {
      {"", u""},
      {"Kitchen 2", u"Kitchen 2"},
      {"\xD9\xBE\xD8\xB1\xDB\x8C\xD9\x86\xD8\xAA\xD8\xB1", u"\u067E\u0631\u06CC\u0646\u062A\u0631"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x96\xA8", WString{0xD83D, 0xDDA8}},  // beyond the BMP: a surrogate pair
      {std::string(1, '\0'), WString(1, u'\0')},
  };
  // The single-NUL case shows lengths come from the strings, not from a terminator.
  for (const auto& c : cases) {
    EXPECT_EQ(win32::utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(win32::utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16Text, RefusesMalformedUtf8) {
  const std::string cases[] = {
      "\x80",              // continuation without a lead
      "\xC3",              // truncated
      "\xE2\x82",          // truncated
      "\xC0\xAF",          // overlong
      "\xE0\x80\xAF",      // overlong
      "\xED\xA0\x80",      // a surrogate encoded as UTF-8
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xFF",
      "ab\xC3(",
  };
  for (const auto& c : cases) EXPECT_EQ(win32::utf8_to_utf16(c), std::nullopt) << c;
}

// A lone high, a lone low, a high at the end, a high before a letter, and a pair in reverse order.
TEST(Utf16Text, RefusesUnpairedSurrogates) {
  const WString cases[] = {
      {0xD800}, {0xDC00}, {u'a', 0xD83D}, {0xD83D, u'a'}, {0xDDA8, 0xD83D},
  };
  for (const auto& c : cases) EXPECT_EQ(win32::utf16_to_utf8(c), std::nullopt);
}

}  // namespace
