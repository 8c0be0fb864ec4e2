/*
 * Compiles a pattern into tokens over decoded code points and matches whole texts against them.
 * compile folds each run of "*" into one AnyRun token and parses each bracket class into ranges.
 * matches decodes the text and walks pattern and text together, going back only to the latest "*"
 * when a character fails.
 */
#include <webshell/glob_pattern.h>

#include <algorithm>
#include <optional>

#include <text/utf8.h>

namespace webshell {

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  const auto chars = utf8::decode(pattern);
  if (!chars) return std::unexpected("glob pattern \"" + std::string(pattern) + "\" is not UTF-8");
  GlobPattern glob;
  glob.text_ = pattern;
  for (std::size_t i = 0; i < chars->size(); ++i) {
    const char32_t c = (*chars)[i];
    if (c == U'*') {
      // Adjacent stars match what one star matches, so "a**b" keeps a single AnyRun token.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Kind::AnyRun) glob.tokens_.push_back({Kind::AnyRun});
    } else if (c == U'?') {
      glob.tokens_.push_back({Kind::AnyOne});
    } else if (c != U'[') {
      glob.tokens_.push_back({Kind::Literal, c});
    } else {
      Token token{Kind::OneOf};
      std::size_t j = i + 1;
      if (j < chars->size() && (*chars)[j] == U'!') {
        token.kind = Kind::NoneOf;
        ++j;
      }
      // A "]" right after the opening stands for itself.
      for (const std::size_t first = j; j < chars->size() && ((*chars)[j] != U']' || j == first);) {
        Range range{(*chars)[j], (*chars)[j]};
        // A "-" makes a range only when a character other than "]" follows it, so "[a-]" holds "a"
        // and "-".
        if (j + 2 < chars->size() && (*chars)[j + 1] == U'-' && (*chars)[j + 2] != U']') {
          range.last = (*chars)[j + 2];
          j += 2;
        }
        if (range.last < range.first)
          return std::unexpected("glob pattern \"" + std::string(pattern) + "\" has a reversed range");
        token.ranges.push_back(range);
        ++j;
      }
      if (j >= chars->size())
        return std::unexpected("glob pattern \"" + std::string(pattern) + "\" has an unclosed character class");
      glob.tokens_.push_back(std::move(token));
      // Leaves i on the closing "]", which the loop's ++i then steps over.
      i = j;
    }
  }
  return glob;
}

bool GlobPattern::matches_one(const Token& token, char32_t c) {
  const auto in_class = [&] {
    return std::ranges::any_of(token.ranges, [c](const Range& r) { return r.first <= c && c <= r.last; });
  };
  switch (token.kind) {
    case Kind::Literal: return token.literal == c;
    case Kind::AnyOne: return true;
    case Kind::OneOf: return in_class();
    case Kind::NoneOf: return !in_class();
    // matches handles AnyRun itself and never passes it here.
    case Kind::AnyRun: break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  const auto chars = utf8::decode(text);
  if (!chars) return false;
  // Greedy with one backtrack point: the last "*" seen and where its run ends so far.
  std::size_t t = 0, p = 0;
  std::optional<std::size_t> star, star_end;
  while (t < chars->size()) {
    if (p < tokens_.size() && tokens_[p].kind == Kind::AnyRun) {
      star = p++;
      star_end = t;
    } else if (p < tokens_.size() && matches_one(tokens_[p], (*chars)[t])) {
      ++p;
      ++t;
    } else if (star) {
      p = *star + 1;
      t = ++*star_end;
    } else {
      return false;
    }
  }
  while (p < tokens_.size() && tokens_[p].kind == Kind::AnyRun) ++p;
  return p == tokens_.size();
}

}  // namespace webshell
