/*
 * Checks parse_semantic_version against valid and invalid texts, and requires each valid one to
 * print back through to_string exactly as given.
 */
#include <gtest/gtest.h>

#include <webshell/semver.h>

namespace {

using webshell::parse_semantic_version;
using webshell::SemanticVersion;

TEST(SemanticVersion, ParsesValidVersions) {
  // The third case holds 2^64 - 1, the largest 64-bit value, and the refused list holds one past
  // it. Build identifiers keep leading zeros ("007"), while prerelease identifiers may not
  // ("1.0.0-01").
  const std::vector<std::pair<std::string, SemanticVersion>> cases = {
      {"1.0.0", {1, 0, 0, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"18446744073709551615.2.3", {18446744073709551615ull, 2, 3, {}, {}}},
      {"1.2.3-alpha.1", {1, 2, 3, {"alpha", "1"}, {}}},
      {"1.2.3-0a.x-y", {1, 2, 3, {"0a", "x-y"}, {}}},
      {"1.2.3+build.007", {1, 2, 3, {}, {"build", "007"}}},
      {"1.2.3-rc.1+exp.sha-5114f85", {1, 2, 3, {"rc", "1"}, {"exp", "sha-5114f85"}}},
  };
  for (const auto& [text, expected] : cases) {
    const auto version = parse_semantic_version(text);
    ASSERT_TRUE(version) << text << ": " << version.error();
    EXPECT_EQ(*version, expected) << text;
    EXPECT_EQ(to_string(*version), text);
  }
}

TEST(SemanticVersion, RefusesInvalidVersions) {
  for (const std::string text :
       {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "v1.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1.0.0-a..b",
        "1.0.0+a_b", "1.-1.0", " 1.0.0", "1.0.0 ", "18446744073709551616.0.0", "1.0.x"}) {
    const auto version = parse_semantic_version(text);
    ASSERT_FALSE(version) << text;
    // Each refusal message must begin by quoting the input exactly as given.
    EXPECT_TRUE(version.error().starts_with("\"" + text + "\" is not a semantic version")) << version.error();
  }
}

}  // namespace
