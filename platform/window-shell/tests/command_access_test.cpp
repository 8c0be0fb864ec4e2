#include <gtest/gtest.h>

#include <webshell/permissions.h>

namespace {

using webshell::CallOrigin;
using webshell::CommandGrant;
using webshell::CommandPermissions;
using webshell::GlobPattern;
using webshell::GrantOrigin;

std::vector<GlobPattern> globs(std::initializer_list<std::string_view> patterns) {
  std::vector<GlobPattern> compiled;
  for (const auto p : patterns) compiled.push_back(*GlobPattern::compile(p));
  return compiled;
}

GrantOrigin remote(std::string_view url) { return {GrantOrigin::Remote{*GlobPattern::compile(url)}}; }

CommandGrant grant(std::string_view key, std::initializer_list<std::string_view> windows,
                   std::initializer_list<std::string_view> webviews = {}, GrantOrigin origin = {},
                   std::optional<std::uint64_t> scope = std::nullopt) {
  return {std::string(key), globs(windows), globs(webviews), std::move(origin), scope};
}

const CallOrigin local{true, "boru://localhost/index.html"};
const CallOrigin partner{false, "https://partner.example/pos"};
const CallOrigin stranger{false, "https://stranger.example/"};

constexpr std::string_view key = "plugin:window|title";

// Which grants of `permissions` a call of `key` gets, by their scope keys.
std::vector<std::uint64_t> permitting(const CommandPermissions& permissions, std::string_view window,
                                      std::string_view webview, const CallOrigin& origin) {
  std::vector<std::uint64_t> scopes;
  for (const auto* g : resolve_command_access(permissions, key, window, webview, origin))
    scopes.push_back(*g->scope_ref);
  return scopes;
}

TEST(ResolveCommandAccess, KeepsTheGrantsThatAdmitTheCallInTheirStoredOrder) {
  CommandPermissions permissions;
  permissions.allowed.insert(
      std::string(key),
      {grant(key, {"main"}, {}, {}, 1), grant(key, {"report-*"}, {}, {}, 2), grant(key, {"nothing"}, {"main"}, {}, 3),
       grant(key, {"main"}, {}, remote("https://partner.example/*"), 4), grant(key, {"*"}, {}, {}, 5)});
  struct Case {
    std::string_view window;
    std::string_view webview;
    const CallOrigin& origin;
    std::vector<std::uint64_t> grants;
  };
  const Case cases[] = {
      {"main", "main", local, {1, 3, 5}}, {"report-1", "report-1", local, {2, 5}},
      {"other", "main", local, {3, 5}},  // a web-view pattern alone suffices
      {"main", "main", partner, {4}},    // a local call never matches a remote grant, nor the reverse
      {"main", "main", stranger, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(permitting(permissions, c.window, c.webview, c.origin), c.grants) << c.window << " " << c.origin.page_url;
}

TEST(ResolveCommandAccess, AnswersNothingForKeysItDoesNotHold) {
  CommandPermissions permissions;
  permissions.allowed.insert(std::string(key), {grant(key, {"*"})});
  for (const std::string_view other : {"plugin:window|Title", "plugin:window", "plugin:window|title|x", ""})
    EXPECT_TRUE(resolve_command_access(permissions, other, "main", "main", local).empty()) << other;
  EXPECT_TRUE(resolve_command_access(CommandPermissions{}, key, "main", "main", local).empty());
}

TEST(ResolveCommandAccess, ADenialOfTheCallsOriginWinsWhateverItsPatterns) {
  CommandPermissions permissions;
  permissions.allowed.insert(std::string(key),
                             {grant(key, {"*"}, {}, {}, 1), grant(key, {"*"}, {}, remote("https://*"), 2)});
  // Neither pattern of the denial matches "main"; it refuses all the same.
  permissions.denied.insert(std::string(key), {grant(key, {"nowhere"}, {}, remote("https://stranger.example/*"))});
  EXPECT_EQ(permitting(permissions, "main", "main", local), std::vector<std::uint64_t>{1});
  EXPECT_EQ(permitting(permissions, "main", "main", partner), std::vector<std::uint64_t>{2});
  EXPECT_TRUE(permitting(permissions, "main", "main", stranger).empty());

  permissions.denied.insert(std::string(key), {grant(key, {})});
  EXPECT_TRUE(permitting(permissions, "main", "main", local).empty());
  EXPECT_EQ(permitting(permissions, "main", "main", partner), std::vector<std::uint64_t>{2});
}

}  // namespace
