/*
 * Tests the two steps that put a per-page content security policy into served HTML. page_policy
 * merges the configured policy text with the page's hashes, and with_policy_element inserts the
 * result as a meta element.
 */
#include "assets/content_security.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace boru {
namespace {

using Kind = webshell::ScriptHash::Kind;

// Script hashes join script-src and style hashes join style-src. Directive names are lowercased,
// and empty directives and stray spaces are dropped. With no hashes the text stays as it is.
TEST(PagePolicy, AddsEachHashToTheDirectiveOfItsKind) {
  struct Case {
    std::string configured;
    std::vector<webshell::ScriptHash> hashes;
    std::string policy;
  };
  const std::vector<Case> cases = {
      {"script-src 'self'; img-src data:",
       {{Kind::Script, "'sha256-a'"}, {Kind::Script, "'sha256-b'"}},
       "script-src 'self' 'sha256-a' 'sha256-b'; img-src data:"},
      // A new directive keeps the sources that it would otherwise have fallen back to.
      {"default-src 'self' https://cdn.example",
       {{Kind::Script, "'sha256-a'"}},
       "default-src 'self' https://cdn.example; script-src 'self' https://cdn.example 'sha256-a'"},
      {"Script-Src 'self' ;;  ", {{Kind::Style, "'sha256-s'"}}, "script-src 'self'; style-src 'sha256-s'"},
      {"default-src 'none'", {}, "default-src 'none'"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_policy(c.configured, c.hashes), c.policy) << c.configured;
}

// The element goes right after an opening head tag matched in any case and with attributes, else
// after the doctype, else at the start. A header tag is not taken for head.
TEST(PolicyElement, GoesFirstIntoTheHeadElseAfterTheDoctypeElseAtTheStart) {
  const std::string element = R"(<meta http-equiv="Content-Security-Policy" content="a &quot;b&quot; &amp;">)";
  const std::pair<std::string, std::string> cases[] = {
      {"<!doctype html><html><HEAD lang=\"fa\"><title>t</title>",
       "<!doctype html><html><HEAD lang=\"fa\">" + element + "<title>t</title>"},
      {"<!DOCTYPE html><header>h</header>", "<!DOCTYPE html>" + element + "<header>h</header>"},
      {"<p>text</p>", element + "<p>text</p>"},
      {"", element},
  };
  // The raw policy's quotes and ampersand must come out as &quot; and &amp; inside the content
  // attribute.
  for (const auto& [page, expected] : cases) EXPECT_EQ(with_policy_element(page, R"(a "b" &)"), expected) << page;
}

}  // namespace
}  // namespace boru
