/*
 * Checks GlobPattern::compile and matches against a table of cases. A pattern must cover the whole
 * text and case counts. A * takes any run, including none, and ? takes one UTF-8 character rather
 * than one byte. Bracket sets take ranges, a leading ! to negate, and a leading ] or trailing - as
 * literals. Text that is not UTF-8 matches nothing. Patterns with open brackets, reversed ranges
 * or invalid UTF-8 fail to compile, with an error naming a glob pattern.
 */
#include <gtest/gtest.h>

#include <webshell/glob_pattern.h>

namespace {

using webshell::GlobPattern;

struct MatchCase {
  std::string_view pattern;
  std::string_view text;
  bool matches;
};

TEST(GlobPattern, MatchesWholeLabels) {
  const MatchCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "anything", true},
      {"main*", "main-2", true},
      {"*-view", "report-view", true},
      {"*-view", "report-view-2", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"**", "x", true},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"?", "ب", true},  // one character of two bytes
      {"ma?n", "main", true},
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-z]x", "qx", true},
      {"[a-z]x", "Qx", false},
      {"[!a-z]", "Q", true},
      {"[!a-z]", "q", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[*]", "*", true},
      {"[*]", "x", false},
      {"[آ-ی]", "ب", true},
  };
  for (const auto& c : cases) {
    const auto glob = GlobPattern::compile(c.pattern);
    // ASSERT stops at the first case whose pattern fails to compile, so matches is never called
    // through an empty result.
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(GlobPattern, KeepsItsText) { EXPECT_EQ(GlobPattern::compile("ma[i]n")->text(), "ma[i]n"); }

TEST(GlobPattern, TextThatIsNotUtf8MatchesNothing) {
  EXPECT_FALSE(GlobPattern::compile("*")->matches("\xff"));
  EXPECT_FALSE(GlobPattern::compile("?")->matches("\xc0\xaf"));  // overlong "/"
}

TEST(GlobPattern, RefusesPatternsThatDoNotCompile) {
  for (const std::string_view pattern : {"[abc", "[", "[]", "[!", "main[", "[z-a]", "\xff", "ma\xed\xa0\x80"}) {
    const auto glob = GlobPattern::compile(pattern);
    ASSERT_FALSE(glob) << pattern;
    EXPECT_NE(glob.error().find("glob pattern"), std::string::npos);
  }
}

}  // namespace
