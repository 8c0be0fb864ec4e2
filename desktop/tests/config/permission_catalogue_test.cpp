// The catalogues of the plug-ins' permissions and the 97 grants drawn from them.

#include <gtest/gtest.h>

#include <algorithm>

#include "permission_catalogues.h"
#include "permission_set.h"

namespace {

using webshell::CatalogueMap;
using webshell::PermissionCatalogue;
using Names = std::vector<std::string>;

// Built once and shared by every test that only reads; the tests that insert take their own copy
// from make_permission_catalogues.
const CatalogueMap& catalogues() {
  static const CatalogueMap built = boru::make_permission_catalogues();
  return built;
}

// A missing identifier records a non-fatal failure and yields a static empty catalogue, so the
// calling test carries on instead of dereferencing null.
const PermissionCatalogue& catalogue(std::string_view identifier) {
  const auto* found = catalogues().find(identifier);
  if (!found) ADD_FAILURE() << "no catalogue " << identifier;
  static const PermissionCatalogue none;
  return found ? *found : none;
}

// Entry identifiers in the catalogue's own iteration order, which the tests below compare as
// given.
Names entry_identifiers(const PermissionCatalogue& c) {
  Names ids;
  for (const auto& [id, entry] : c.permissions) ids.push_back(id);
  return ids;
}

TEST(PermissionCatalogues, AreTwelveInTheByteOrderOfTheirIdentifiers) {
  Names ids;
  for (const auto& [id, c] : catalogues()) ids.push_back(id);
  // Byte order puts a prefix first, so core precedes core:app, and the colon-named core catalogues
  // all precede process and updater.
  EXPECT_EQ(ids,
            (Names{"core", "core:app", "core:event", "core:image", "core:menu", "core:path", "core:resources",
                   "core:tray", "core:webview", "core:window", "process", "updater"}));
}

TEST(PermissionCatalogues, HoldTwoEntriesPerCommandAndTheirDefaultSetsMembers) {
  struct Count {
    std::string_view catalogue;
    std::size_t entries;
    std::size_t default_members;
  };
  // Entries come two per command, one allow- and one deny-, so the 158 entries of core:window
  // stand for 79 commands; core has no entries of its own, and its 9 default members name other
  // catalogues' sets.
  const Count counts[] = {{"core", 0, 9},           {"core:app", 32, 8},   {"core:event", 8, 4},
                          {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
                          {"core:resources", 2, 1}, {"core:tray", 24, 12}, {"core:webview", 36, 4},
                          {"core:window", 158, 28}, {"process", 4, 2},     {"updater", 8, 4}};
  for (const auto& count : counts) {
    const auto& c = catalogue(count.catalogue);
    EXPECT_EQ(c.permissions.size(), count.entries) << count.catalogue;
    ASSERT_TRUE(c.default_set) << count.catalogue;
    EXPECT_EQ(c.default_set->identifier, "default");
    EXPECT_EQ(c.default_set->members.size(), count.default_members) << count.catalogue;
    // Empty, not absent; every entry's description is absent.
    EXPECT_EQ(c.default_set->description, "");
    EXPECT_TRUE(c.permission_groups.empty());
    EXPECT_FALSE(c.global_scope_schema);
    for (const auto& [id, entry] : c.permissions) {
      EXPECT_EQ(entry.identifier, id);
      // Apart from the identifier and the command lists, every field of an entry is absent.
      EXPECT_FALSE(entry.description || entry.scope_allowed || entry.scope_denied || entry.platforms || entry.version)
          << id;
    }
    // Only "core" names the sets of other catalogues; the others name allow- entries of their own.
    if (count.catalogue == "core") continue;
    for (const auto& member : c.default_set->members)
      EXPECT_TRUE(member.starts_with("allow-") && c.permissions.find(member)) << count.catalogue << " " << member;
  }
}

TEST(PermissionCatalogues, FormEachEntryFromItsCommandByTheRule) {
  struct EntryCase {
    std::string_view catalogue;
    std::string_view identifier;
    Names allowed;
    Names denied;
  };
  // The rule: allow-X allows, and deny-X denies, the command named by X with its hyphens turned to
  // underscores, so allow-set-title allows set_title; allow-new appears in two catalogues, each
  // with an entry of its own.
  const EntryCase cases[] = {
      {"core:menu", "allow-set-as-windows-menu-for-nsapp", {"set_as_windows_menu_for_nsapp"}, {}},
      {"core:event", "deny-emit-to", {}, {"emit_to"}},
      {"core:image", "allow-new", {"new"}, {}},
      {"core:menu", "allow-new", {"new"}, {}},
      {"core:app", "allow-webshell-version", {"webshell_version"}, {}},
      {"core:app", "allow-exit", {"exit"}, {}},
      {"core:webview", "allow-print", {"print"}, {}},
      {"core:window", "allow-set-title", {"set_title"}, {}},
      {"core:window", "deny-set-title", {}, {"set_title"}},
      {"core:window", "allow-internal-toggle-maximize", {"internal_toggle_maximize"}, {}},
      {"updater", "allow-download-and-install", {"download_and_install"}, {}},
      {"process", "deny-restart", {}, {"restart"}},
  };
  for (const auto& c : cases) {
    const auto* entry = catalogue(c.catalogue).permissions.find(c.identifier);
    ASSERT_TRUE(entry) << c.catalogue << " " << c.identifier;
    EXPECT_EQ(entry->commands_allowed, c.allowed) << c.identifier;
    EXPECT_EQ(entry->commands_denied, c.denied) << c.identifier;
  }
  EXPECT_EQ(entry_identifiers(catalogue("core:resources")), (Names{"allow-close", "deny-close"}));
  EXPECT_EQ(entry_identifiers(catalogue("process")),
            (Names{"allow-exit", "allow-restart", "deny-exit", "deny-restart"}));
  EXPECT_EQ(entry_identifiers(catalogue("updater")),
            (Names{"allow-check", "allow-download", "allow-download-and-install", "allow-install", "deny-check",
                   "deny-download", "deny-download-and-install", "deny-install"}));
}

TEST(PermissionCatalogues, IterateEntriesInByteOrderAllowBeforeDeny) {
  for (const auto& [id, c] : catalogues()) {
    const auto ids = entry_identifiers(c);
    EXPECT_TRUE(std::ranges::is_sorted(ids)) << id;
    const auto first_deny = std::ranges::find_if(ids, [](const std::string& e) { return e.starts_with("deny-"); });
    EXPECT_TRUE(std::all_of(ids.begin(), first_deny, [](const std::string& e) { return e.starts_with("allow-"); }));
    EXPECT_TRUE(std::all_of(first_deny, ids.end(), [](const std::string& e) { return e.starts_with("deny-"); }));
    // Allows sort before denies because a precedes d, and the two halves are the same length, one
    // of each per command; process, for example, has 2 and 2.
    EXPECT_EQ(first_deny - ids.begin(), ids.end() - first_deny) << id;
  }
  const auto menu = entry_identifiers(catalogue("core:menu"));
  // A prefix sorts before its extensions, so allow-remove precedes allow-remove-at.
  EXPECT_LT(std::ranges::find(menu, "allow-remove"), std::ranges::find(menu, "allow-remove-at"));
  const auto window = entry_identifiers(catalogue("core:window"));
  EXPECT_EQ(window.front(), "allow-activity-name");
  EXPECT_EQ(window.back(), "deny-unminimize");
  const auto size = std::ranges::find(window, "allow-set-size");
  // Guards the two look-aheads below; allow-set-size-constraints precedes allow-set-skip-taskbar
  // because i sorts before k.
  ASSERT_GE(window.end() - size, 3);
  EXPECT_EQ(size[1], "allow-set-size-constraints");
  EXPECT_EQ(size[2], "allow-set-skip-taskbar");
}

TEST(PermissionCatalogues, KeepTheirDefaultSetsInTheirOwnOrder) {
  // Default sets keep their own member order rather than the byte order of the entries: updater
  // lists allow-install before allow-download-and-install.
  EXPECT_EQ(catalogue("core").default_set->members,
            (Names{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                   "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                   "core:tray:default"}));
  EXPECT_EQ(catalogue("updater").default_set->members,
            (Names{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  EXPECT_EQ(catalogue("process").default_set->members, (Names{"allow-exit", "allow-restart"}));
  EXPECT_EQ(catalogue("core:app").default_set->members,
            (Names{"allow-version", "allow-name", "allow-webshell-version", "allow-identifier", "allow-bundle-type",
                   "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}));
  const auto& window = catalogue("core:window").default_set->members;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

TEST(PermissionCatalogues, InsertingUnderAPresentIdentifierReplacesAndHandsBackTheEarlierOne) {
  auto map = boru::make_permission_catalogues();
  PermissionCatalogue replacement;
  // Inserting under a present identifier hands back the replaced catalogue, here core:tray with
  // its 24 entries, and leaves the count at 12; a new identifier hands back nothing and adds a
  // thirteenth.
  const auto earlier = map.insert("core:tray", std::move(replacement));
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->permissions.size(), 24u);
  EXPECT_EQ(map.size(), 12u);
  EXPECT_TRUE(map.find("core:tray")->permissions.empty());
  EXPECT_FALSE(map.insert("core:shell", {}));
  EXPECT_EQ(map.size(), 13u);
}

// Built once at start-up, each key reads plugin:<plugin>|<command>, listed in the order the
// allowed map must iterate in; the plugin names drop the core: prefix, so catalogue core:window
// gives plugin:window keys.
const Names granted_keys = [] {
  Names keys;
  const auto add = [&keys](std::string_view plugin, std::initializer_list<std::string_view> commands) {
    for (const auto command : commands) keys.push_back("plugin:" + std::string(plugin) + "|" + std::string(command));
  };
  add("app",
      {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
       "version", "webshell_version"});
  add("event", {"emit", "emit_to", "listen", "unlisten"});
  add("image", {"from_bytes", "from_path", "new", "rgba", "size"});
  add("menu",
      {"append",
       "create_default",
       "get",
       "insert",
       "is_checked",
       "is_enabled",
       "items",
       "new",
       "popup",
       "prepend",
       "remove",
       "remove_at",
       "set_accelerator",
       "set_as_app_menu",
       "set_as_help_menu_for_nsapp",
       "set_as_window_menu",
       "set_as_windows_menu_for_nsapp",
       "set_checked",
       "set_enabled",
       "set_icon",
       "set_text",
       "text"});
  add("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
  // Only restart is granted for process, although the process catalogue's default set also reaches
  // exit.
  add("process", {"restart"});
  add("resources", {"close"});
  add("tray",
      {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
       "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  add("updater", {"check", "download", "download_and_install", "install"});
  add("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  add("window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                 "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                 "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                 "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                 "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                 "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                 "scale_factor",       "scene_identifier",   "theme",           "title"});
  return keys;
}();

TEST(CommandPermissions, GrantThe97KeysToTheMainWindowOfLocalPagesAndNothingElse) {
  // The plugins contribute 8, 4, 5, 22, 8, 1, 1, 12, 4, 4 and 28 keys, making 97: the 92 that
  // core's default set reaches, plus restart and the four updater commands.
  ASSERT_EQ(granted_keys.size(), 97u);
  const auto permissions = boru::make_command_permissions(catalogues());
  ASSERT_TRUE(permissions) << permissions.error();
  Names keys;
  // Each granted key carries exactly one grant, limited to the window named main and to local
  // origins, with no webview patterns and no scope.
  for (const auto& [key, grants] : permissions->allowed) {
    keys.push_back(key);
    ASSERT_EQ(grants.size(), 1u) << key;
    const auto& grant = grants.front();
    EXPECT_EQ(grant.command_key, key);
    ASSERT_EQ(grant.window_patterns.size(), 1u);
    EXPECT_EQ(grant.window_patterns.front().text(), "main");
    EXPECT_TRUE(grant.webview_patterns.empty());
    EXPECT_TRUE(std::holds_alternative<webshell::GrantOrigin::Local>(grant.origin.kind));
    EXPECT_FALSE(grant.scope_ref);
  }
  // Compared as sequences, so both the keys and their order must match.
  EXPECT_EQ(keys, granted_keys);
  EXPECT_TRUE(permissions->denied.empty());
  EXPECT_TRUE(permissions->command_scopes.empty());
  EXPECT_TRUE(permissions->global_scopes.empty());
  EXPECT_FALSE(permissions->checks_app_commands);
}

TEST(CommandPermissions, FollowGroupsAcrossCatalogues) {
  // core's default set reaches the default members of its 9 sets: 8 + 4 + 28 + 4 + 8 + 5 + 1 + 22
  // + 12 = 92 keys.
  EXPECT_EQ(boru::reached_command_keys(catalogues(), "core", "default")->size(), 92u);
  EXPECT_EQ(*boru::reached_command_keys(catalogues(), "process", "default"),
            (std::set<std::string>{"plugin:process|exit", "plugin:process|restart"}));
  EXPECT_EQ(*boru::reached_command_keys(catalogues(), "core:webview", "allow-print"),
            std::set<std::string>{"plugin:webview|print"});
  // A deny- entry allows nothing, so following it reaches no key.
  EXPECT_TRUE(boru::reached_command_keys(catalogues(), "core:window", "deny-close")->empty());
}

TEST(CommandPermissions, FailOnAMemberThatNamesNothing) {
  auto map = boru::make_permission_catalogues();
  PermissionCatalogue broken;
  // The replacement updater catalogue has no entries, so even allow-check names nothing, and the
  // error text names it.
  broken.default_set = webshell::PermissionGroup{"default", "", {"allow-check", "core:nothing:default"}};
  map.insert("updater", std::move(broken));
  const auto permissions = boru::make_command_permissions(map);
  ASSERT_FALSE(permissions);
  EXPECT_NE(permissions.error().find("allow-check"), std::string::npos);
}

}  // namespace
