#pragma once
// A glob over labels and addresses: "*" any run of characters, "?" one character, "[...]" one
// character of a class ("[a-z]", "[!0-9]" for its complement; a "]" first in the class stands for
// itself). Characters are Unicode code points of UTF-8 text; everything else matches itself.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

class GlobPattern {
 public:
  // Fails on a class without its closing "]", a reversed range or text that is not UTF-8.
  static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

  const std::string& text() const { return text_; }
  // Whole-text match; text that is not UTF-8 matches nothing.
  bool matches(std::string_view text) const;

 private:
  struct Range {
    char32_t first;
    char32_t last;
  };
  enum class Kind : unsigned char { Literal, AnyOne, AnyRun, OneOf, NoneOf };
  struct Token {
    Kind kind;
    char32_t literal = 0;
    std::vector<Range> ranges = {};
  };

  static bool matches_one(const Token& token, char32_t c);

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace webshell
