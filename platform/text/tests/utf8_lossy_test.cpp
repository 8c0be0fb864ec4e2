#include <text/utf8_lossy.h>

#include <gtest/gtest.h>

namespace utf8 {
namespace {

TEST(Utf8Lossy, KeepsValidTextAndReplacesEachBadSequence) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  constexpr std::string_view fffd = "\xEF\xBF\xBD";
  const std::string two = std::string(fffd) + std::string(fffd);
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xD8\xA8\xD9\x88\xD8\xB1\xD9\x88", "\xD8\xA8\xD9\x88\xD8\xB1\xD9\x88"},  // Persian, two bytes each
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},          // three and four bytes
      {"caf\xE9!", "caf\xEF\xBF\xBD!"},                                          // lone lead byte
      {"\x80", fffd},                                                            // lone continuation
      {"\xE2\x82", fffd},  // truncated sequence is one replacement
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},                                                                     // truncated before a valid byte
      {"\xC0\xAF", two},                                                         // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xFF\xFE", two},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      // valid runs of one and more bytes on both sides of each bad sequence
      {"\xD8\xA8"
       "a\xFF"
       "b\xE2\x82\xAC\x80",
       "\xD8\xA8"
       "a\xEF\xBF\xBD"
       "b\xE2\x82\xAC\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_utf8_lossy(c.bytes), c.text);
}

}  // namespace
}  // namespace utf8
