/*
 * Builds a page's content-security policy and places it in the page. The configured policy is
 * split into directives and each hash's source is appended to the directive of its kind. A missing
 * script or style directive is created from a copy of default-src, and the directives are joined
 * back into text. with_policy_element then inserts a meta element after the head tag, the doctype
 * or at offset 0.
 */
#include "assets/content_security.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <text/ascii.h>

namespace boru {
namespace {

struct Directive {
  std::string name;
  std::string sources;
};

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Directive names are case-insensitive; empty directives are dropped.
std::vector<Directive> directives_of(std::string_view policy) {
  std::vector<Directive> directives;
  while (!policy.empty()) {
    // find returns npos for the last directive, and the min clamps it to the end.
    const auto end = std::min(policy.find(';'), policy.size());
    const auto directive = trimmed(policy.substr(0, end));
    // Skips the semicolon as well. When none is left, the min empties the policy and ends the
    // loop.
    policy.remove_prefix(std::min(end + 1, policy.size()));
    if (directive.empty()) continue;
    // The name runs up to the first blank and the rest becomes the sources. For example,
    // "Script-Src  'self' " gives {"script-src", "'self'"}.
    const auto cut = std::min(directive.find_first_of(" \t\n\f\r"), directive.size());
    directives.push_back({ascii::to_lower(directive.substr(0, cut)), std::string(trimmed(directive.substr(cut)))});
  }
  return directives;
}

Directive* find(std::vector<Directive>& directives, std::string_view name) {
  // An exact match, which works because names were lowered when parsed. When a name repeats, the
  // first directive is the one extended.
  const auto found = std::ranges::find(directives, name, &Directive::name);
  return found == directives.end() ? nullptr : &*found;
}

std::string_view directive_name(webshell::ScriptHash::Kind kind) {
  // Every kind other than Style is treated as a script source.
  return kind == webshell::ScriptHash::Kind::Style ? "style-src" : "script-src";
}

void add_source(Directive& directive, std::string_view source) {
  if (!directive.sources.empty()) directive.sources += ' ';
  directive.sources += source;
}

// Only & and " are escaped, since the policy goes inside a double-quoted attribute. Single quotes
// such as 'self' stay as they are.
std::string attribute_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// Just after the end of the first tag that begins with `opening` (compared without case), if any.
std::optional<std::size_t> after_tag(std::string_view html, std::string_view opening) {
  for (auto at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (!ascii::starts_with_ignoring_case(html.substr(at), opening)) continue;
    const auto next = at + opening.size();
    // The tag name must end here, so searching for "<head" skips "<header>". An opening at the
    // very end of the text passes, then finds no ">".
    if (next < html.size() && std::string_view(" \t\n\f\r>/").find(html[next]) == std::string_view::npos) continue;
    const auto end = html.find('>', next);
    // An unclosed tag ends the search with nothing; later "<" are not tried.
    if (end == std::string::npos) return std::nullopt;
    return end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string page_policy(std::string_view configured, std::span<const webshell::ScriptHash> hashes) {
  auto directives = directives_of(configured);
  for (const auto& hash : hashes) {
    const auto name = directive_name(hash.source_kind);
    Directive* directive = find(directives, name);
    if (!directive) {
      const Directive* fallback = find(directives, "default-src");
      // The source list is copied before push_back. For example, "default-src 'self'" with one
      // script hash gives "default-src 'self'; script-src 'self' <hash>".
      directives.push_back({std::string(name), fallback ? fallback->sources : std::string()});
      directive = &directives.back();
    }
    add_source(*directive, hash.source_text);
  }
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += name;
    // A directive without sources is written as its name alone.
    if (!sources.empty()) policy += ' ' + sources;
  }
  return policy;
}

std::string with_policy_element(std::string_view html, std::string_view policy) {
  // With neither tag found, the offset falls to 0 and the element opens the page.
  const auto at = after_tag(html, "<head").or_else([&] { return after_tag(html, "<!doctype"); }).value_or(0);
  const std::string element =
      R"(<meta http-equiv="Content-Security-Policy" content=")" + attribute_text(policy) + R"(">)";
  return std::string(html.substr(0, at)) + element + std::string(html.substr(at));
}

}  // namespace boru
