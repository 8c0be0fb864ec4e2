/*
 * Resolves a fixed list of catalogue permissions into the plug-in command keys granted to the
 * window "main". `Reach` walks one permission depth-first: `visit` turns an identifier into a
 * catalogue's default set, a permission entry or a group, and `visit_group` recurses into members,
 * which may switch catalogue. `reached_command_keys` runs one walk, and `make_command_permissions`
 * merges the walks of each granted permission and makes one grant per key. The first error
 * anywhere stops the whole build and is passed up to `make_permission_record`.
 */
#include "permission_set.h"

#include <array>
#include <utility>

#include "permission_catalogues.h"

namespace boru {
namespace {

using webshell::CatalogueMap;

struct GrantedPermission {
  std::string_view catalogue;
  std::string_view identifier;
};

// Not the default set of "process": it would grant `exit` as well.
constexpr std::array<GrantedPermission, 3> granted_permissions = {
    {{"core", "default"}, {"updater", "default"}, {"process", "allow-restart"}}};

constexpr std::string_view main_window = "main";
constexpr std::string_view core_prefix = "core:";

// A command of a core plug-in's catalogue is keyed by the plug-in's short name.
std::string command_key(std::string_view catalogue, std::string_view command) {
  // The "core:" prefix is stripped, so catalogue "core:window" with command "close" gives
  // "plugin:window|close", while "updater" with "check" gives "plugin:updater|check".
  if (catalogue.starts_with(core_prefix)) catalogue.remove_prefix(core_prefix.size());
  std::string key = "plugin:";
  key.append(catalogue).append("|").append(command);
  return key;
}

// Walks permissions and the members of groups, collecting the commands that entries allow.
class Reach {
 public:
  explicit Reach(const CatalogueMap& catalogues) : catalogues_(catalogues) {}

  std::expected<void, std::string> visit(std::string_view catalogue_id, std::string_view identifier) {
    // Each pair is marked before it is resolved, so a group cycle ends and a member shared by two
    // groups adds its commands only once. A repeat visit returns success without doing any work.
    if (!visited_.emplace(std::string(catalogue_id) + ":" + std::string(identifier)).second) return {};
    const auto* catalogue = catalogues_.find(catalogue_id);
    if (!catalogue) return std::unexpected("no permission catalogue \"" + std::string(catalogue_id) + "\"");
    // "default" means the default set only when the catalogue has one; otherwise it is looked up
    // like any other name. Permissions are searched before groups, so a permission shadows a group
    // of the same name.
    if (identifier == "default" && catalogue->default_set) return visit_group(catalogue_id, *catalogue->default_set);
    if (const auto* entry = catalogue->permissions.find(identifier)) {
      for (const auto& command : entry->commands_allowed) keys_.insert(command_key(catalogue_id, command));
      return {};
    }
    if (const auto* group = catalogue->permission_groups.find(identifier)) return visit_group(catalogue_id, *group);
    return std::unexpected("the permission catalogue \"" + std::string(catalogue_id) + "\" has no permission \"" +
                           std::string(identifier) + "\"");
  }

  // Rvalue-qualified: the walk is used up, since `keys_` is moved out.
  std::set<std::string> take_keys() && { return std::move(keys_); }

 private:
  std::expected<void, std::string> visit_group(std::string_view catalogue_id, const webshell::PermissionGroup& group) {
    for (const std::string_view member : group.members) {
      // The last colon splits the member, so "core:window:allow-close" gives catalogue
      // "core:window" and identifier "allow-close". A member with no colon stays in the group's
      // own catalogue.
      const auto colon = member.rfind(':');
      auto visited = colon == std::string_view::npos ? visit(catalogue_id, member)
                                                     : visit(member.substr(0, colon), member.substr(colon + 1));
      // The first failing member ends the group, and its error travels up through every enclosing
      // visit.
      if (!visited) return visited;
    }
    return {};
  }

  const CatalogueMap& catalogues_;
  std::set<std::string> keys_;
  std::set<std::string> visited_;
};

}  // namespace

std::expected<std::set<std::string>, std::string> reached_command_keys(const CatalogueMap& catalogues,
                                                                       std::string_view catalogue,
                                                                       std::string_view identifier) {
  Reach reach(catalogues);
  if (auto visited = reach.visit(catalogue, identifier); !visited) return std::unexpected(visited.error());
  // A fresh `Reach` per call, so the visited marks of one granted permission never hide commands
  // from another.
  return std::move(reach).take_keys();
}

std::expected<webshell::CommandPermissions, std::string> make_command_permissions(const CatalogueMap& catalogues) {
  std::set<std::string> keys;
  for (const auto& granted : granted_permissions) {
    auto reached = reached_command_keys(catalogues, granted.catalogue, granted.identifier);
    if (!reached) return std::unexpected(reached.error());
    // `merge` moves over only the keys not already held; duplicates stay behind in `reached`,
    // which is then dropped.
    keys.merge(*reached);
  }
  // The window name is compiled as a glob pattern; a compile error is returned in place of
  // permissions.
  auto window = webshell::GlobPattern::compile(main_window);
  if (!window) return std::unexpected(window.error());
  webshell::CommandPermissions permissions;
  // Keys come in sorted set order, and each gets exactly one grant: the "main" window pattern, no
  // webview patterns, a local origin and no scope.
  for (const auto& key : keys) {
    webshell::CommandGrant grant{.command_key = key,
                                 .window_patterns = {*window},
                                 .webview_patterns = {},
                                 .origin = {webshell::GrantOrigin::Local{}},
                                 .scope_ref = std::nullopt};
    permissions.allowed.insert(key, {std::move(grant)});
  }
  return permissions;
}

std::expected<webshell::PermissionRecord, std::string> make_permission_record() {
  auto catalogues = make_permission_catalogues();
  auto commands = make_command_permissions(catalogues);
  if (!commands) return std::unexpected(commands.error());
  return webshell::PermissionRecord{std::move(catalogues), std::move(*commands)};
}

}  // namespace boru
