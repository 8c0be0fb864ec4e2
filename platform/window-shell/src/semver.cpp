#include <webshell/semver.h>

#include <algorithm>
#include <charconv>

namespace webshell {
namespace {

using Failure = std::unexpected<std::string>;

bool is_digits(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::ranges::all_of(s, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits.front() == '0'; }

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view part, std::string_view what) {
  if (!is_digits(part)) return Failure(std::string("the ") + std::string(what) + " number is not a whole number");
  if (has_leading_zero(part)) return Failure(std::string("the ") + std::string(what) + " number has a leading zero");
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc{} || end != part.data() + part.size())
    return Failure(std::string("the ") + std::string(what) + " number is too large");
  return value;
}

std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view text,
                                                                       bool numeric_without_zero) {
  std::vector<std::string> identifiers;
  for (const auto part : split_dots(text)) {
    if (!is_identifier(part)) return Failure("an identifier is empty or holds a character other than [0-9A-Za-z-]");
    if (numeric_without_zero && is_digits(part) && has_leading_zero(part))
      return Failure("a numeric pre-release identifier has a leading zero");
    identifiers.emplace_back(part);
  }
  return identifiers;
}

std::expected<SemanticVersion, std::string> parse(std::string_view text) {
  SemanticVersion version;
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1), false);
    if (!build) return Failure("build metadata: " + build.error());
    version.build = std::move(*build);
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(text.substr(dash + 1), true);
    if (!pre) return Failure("pre-release: " + pre.error());
    version.pre_release = std::move(*pre);
    text = text.substr(0, dash);
  }
  const auto core = split_dots(text);
  if (core.size() != 3) return Failure("expected major.minor.patch");
  constexpr std::string_view names[] = {"major", "minor", "patch"};
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto number = parse_number(core[i], names[i]);
    if (!number) return Failure(number.error());
    *fields[i] = *number;
  }
  return version;
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  auto version = parse(text);
  if (!version)
    return Failure(std::string("\"") + std::string(text) + "\" is not a semantic version: " + version.error());
  return version;
}

}  // namespace webshell

namespace webshell {
namespace {

void append_identifiers(std::string& text, char lead, const std::vector<std::string>& identifiers) {
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    text += i == 0 ? lead : '.';
    text += identifiers[i];
  }
}

}  // namespace

std::string to_string(const SemanticVersion& version) {
  auto text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  append_identifiers(text, '-', version.pre_release);
  append_identifiers(text, '+', version.build);
  return text;
}

}  // namespace webshell
