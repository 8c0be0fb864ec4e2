#include <webshell/permissions.h>

#include <algorithm>

namespace webshell {
namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const GlobPattern& p) { return p.matches(label); });
}

}  // namespace

bool GrantOrigin::admits(const CallOrigin& origin) const {
  if (const auto* remote = std::get_if<Remote>(&kind)) return !origin.local && remote->url.matches(origin.page_url);
  return origin.local;
}

std::vector<const CommandGrant*> resolve_command_access(const CommandPermissions& permissions, std::string_view key,
                                                        std::string_view window_label, std::string_view webview_label,
                                                        const CallOrigin& origin) {
  // A denial wins whatever window or web view the call comes from.
  if (const auto* denials = permissions.denied.find(key))
    if (std::ranges::any_of(*denials, [&](const CommandGrant& g) { return g.origin.admits(origin); })) return {};
  std::vector<const CommandGrant*> permitting;
  if (const auto* grants = permissions.allowed.find(key))
    for (const auto& grant : *grants)
      if (grant.origin.admits(origin) &&
          (any_matches(grant.webview_patterns, webview_label) || any_matches(grant.window_patterns, window_label)))
        permitting.push_back(&grant);
  return permitting;
}

}  // namespace webshell
