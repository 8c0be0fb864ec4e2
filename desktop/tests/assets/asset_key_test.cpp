/*
 * Checks asset_key_for. Empty input and bare separators give "/". Either kind of slash collapses
 * into single slashes after one leading slash. "." segments and trailing slashes drop, while ".."
 * and embedded null bytes stay as they are.
 */
#include "assets/asset_key.h"

#include <gtest/gtest.h>

namespace boru {
namespace {

TEST(AssetKeyFor, JoinsSegmentsWithOneSlash) {
  struct Case {
    std::string_view path;
    std::string_view key;
  };
  const Case cases[] = {
      {"", "/"},
      {"/", "/"},
      {"///", "/"},
      {".", "/"},
      {"index.html", "/index.html"},
      {"/index.html", "/index.html"},
      {"pos//index.txt", "/pos/index.txt"},
      {"pos\\index.txt", "/pos/index.txt"},
      {"pos/./index.txt", "/pos/index.txt"},
      {"a/../index.html", "/a/../index.html"},
      {"..", "/.."},
      {"pos/", "/pos"},
      {"pos/index.html/", "/pos/index.html"},
      {std::string_view("a\0b", 3), std::string_view("/a\0b", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(asset_key_for(c.path), c.key) << c.path;
}

}  // namespace
}  // namespace boru
