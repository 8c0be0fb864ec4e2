/*
 * Checks that trim_white_space removes ASCII and Unicode White_Space only at the ends, and leaves
 * inner spaces, zero-width spaces and other text untouched.
 */
#include <text/white_space.h>

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"  12.50 kg\r\n", "12.50 kg"},
      {"\t\v\f\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000", ""},
      {"\u3000ST,GS,+0001.25kg\u00A0", "ST,GS,+0001.25kg"},
      {"\u200B12\u200B", "\u200B12\u200B"},  // zero-width space is no White_Space
      {"وزن ۱۲", "وزن ۱۲"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Names the text of the failing case in the report.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8::trim_white_space(c.text), c.trimmed);
  }
}

}  // namespace
