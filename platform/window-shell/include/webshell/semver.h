#pragma once
// Semantic versions (Semantic Versioning 2.0.0).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  bool operator==(const SemanticVersion&) const = default;
};

// The version that `text` spells, or why it is none.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace webshell

namespace webshell {

// "major.minor.patch", then "-" and the pre-release identifiers, then "+" and the build's.
std::string to_string(const SemanticVersion& version);

}  // namespace webshell
