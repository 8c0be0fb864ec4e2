/*
 * Builds the webshell permission catalogues: twelve of them, keyed "core", nine "core:" names,
 * "process" and "updater". Each is made from a sorted list of command names and a list of default
 * identifiers. For each command, a catalogue gets two entries: "allow-" and "deny-" followed by
 * the command name with underscores turned into hyphens, each listing exactly that command. The
 * catalogue's "default" group names the allow entries granted by default. The "core" catalogue has
 * no commands, and its default group names the default group of each core catalogue.
 * make_permission_catalogues is the only entry point; the rest is constant data and its helpers.
 */
#include "permission_catalogues.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace boru {
namespace {

using Names = std::span<const std::string_view>;

// One member per core catalogue, written as its key followed by ":default". The nine here match
// the nine "core:" keys inserted below, so adding a core catalogue means adding its name here too.
constexpr std::array<std::string_view, 9> core_default = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default"};

// Kept in byte order, as insert_command_entries expects. The sixteen commands yield thirty-two
// entries.
constexpr std::array<std::string_view, 16> app_commands = {"app_hide",
                                                           "app_show",
                                                           "bundle_type",
                                                           "default_window_icon",
                                                           "exit",
                                                           "fetch_data_store_identifiers",
                                                           "identifier",
                                                           "name",
                                                           "register_listener",
                                                           "remove_data_store",
                                                           "remove_listener",
                                                           "set_app_theme",
                                                           "set_dock_visibility",
                                                           "supports_multiple_windows",
                                                           "version",
                                                           "webshell_version"};
// Half of the app commands: the version, name, webshell-version, identifier, bundle-type, listener
// and multiple-window ones. app_hide, app_show, exit, set_app_theme, set_dock_visibility, the
// data-store commands and default_window_icon are left out.
constexpr std::array<std::string_view, 8> app_default = {"allow-version",          "allow-name",
                                                         "allow-webshell-version", "allow-identifier",
                                                         "allow-bundle-type",      "allow-register-listener",
                                                         "allow-remove-listener",  "allow-supports-multiple-windows"};

// "emit" sorts before "emit_to" because it is a prefix of it.
constexpr std::array<std::string_view, 4> event_commands = {"emit", "emit_to", "listen", "unlisten"};
// Every event command is allowed by default. The order of the members does not have to follow the
// command order.
constexpr std::array<std::string_view, 4> event_default = {"allow-listen", "allow-unlisten", "allow-emit",
                                                           "allow-emit-to"};

// Sorted, like every command list here.
constexpr std::array<std::string_view, 5> image_commands = {"from_bytes", "from_path", "new", "rgba", "size"};
// Every image command is allowed by default.
constexpr std::array<std::string_view, 5> image_default = {"allow-new", "allow-from-bytes", "allow-from-path",
                                                           "allow-rgba", "allow-size"};

// Sorted bytewise. "set_as_window_menu" comes before "set_as_windows_menu_for_nsapp" because '_'
// sorts below 's'. Turning '_' into '-' keeps that order, since both sort below the letters.
constexpr std::array<std::string_view, 22> menu_commands = {"append",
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
                                                            "text"};
// All twenty-two menu commands are allowed by default, listed in a different order from the
// commands.
constexpr std::array<std::string_view, 22> menu_default = {"allow-new",
                                                           "allow-append",
                                                           "allow-prepend",
                                                           "allow-insert",
                                                           "allow-remove",
                                                           "allow-remove-at",
                                                           "allow-items",
                                                           "allow-get",
                                                           "allow-popup",
                                                           "allow-create-default",
                                                           "allow-set-as-app-menu",
                                                           "allow-set-as-window-menu",
                                                           "allow-text",
                                                           "allow-set-text",
                                                           "allow-is-enabled",
                                                           "allow-set-enabled",
                                                           "allow-set-accelerator",
                                                           "allow-set-as-windows-menu-for-nsapp",
                                                           "allow-set-as-help-menu-for-nsapp",
                                                           "allow-is-checked",
                                                           "allow-set-checked",
                                                           "allow-set-icon"};

// Sorted. "resolve" comes before "resolve_directory" as its prefix.
constexpr std::array<std::string_view, 8> path_commands = {"basename", "dirname",   "extname", "is_absolute",
                                                           "join",     "normalize", "resolve", "resolve_directory"};
// Every path command is allowed by default.
constexpr std::array<std::string_view, 8> path_default = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute"};

constexpr std::array<std::string_view, 1> resources_commands = {"close"};
// The single resources command, also allowed by default.
constexpr std::array<std::string_view, 1> resources_default = {"allow-close"};

// Sorted. The three set_icon variants stay adjacent, the shortest first.
constexpr std::array<std::string_view, 12> tray_commands = {"get_by_id",
                                                            "new",
                                                            "remove_by_id",
                                                            "set_icon",
                                                            "set_icon_as_template",
                                                            "set_icon_with_as_template",
                                                            "set_menu",
                                                            "set_show_menu_on_left_click",
                                                            "set_temp_dir_path",
                                                            "set_title",
                                                            "set_tooltip",
                                                            "set_visible"};
// All twelve tray commands are allowed by default.
constexpr std::array<std::string_view, 12> tray_default = {"allow-new",
                                                           "allow-get-by-id",
                                                           "allow-remove-by-id",
                                                           "allow-set-icon",
                                                           "allow-set-menu",
                                                           "allow-set-tooltip",
                                                           "allow-set-title",
                                                           "allow-set-visible",
                                                           "allow-set-temp-dir-path",
                                                           "allow-set-icon-as-template",
                                                           "allow-set-icon-with-as-template",
                                                           "allow-set-show-menu-on-left-click"};

// Eighteen commands, in byte order.
constexpr std::array<std::string_view, 18> webview_commands = {"clear_all_browsing_data",
                                                               "create_webview",
                                                               "create_webview_window",
                                                               "get_all_webviews",
                                                               "internal_toggle_devtools",
                                                               "print",
                                                               "reparent",
                                                               "set_webview_auto_resize",
                                                               "set_webview_background_color",
                                                               "set_webview_focus",
                                                               "set_webview_position",
                                                               "set_webview_size",
                                                               "set_webview_zoom",
                                                               "webview_close",
                                                               "webview_hide",
                                                               "webview_position",
                                                               "webview_show",
                                                               "webview_size"};
// Only four of the eighteen are allowed by default: listing the webviews, their position and size,
// and internal_toggle_devtools. Creation, closing, printing and every set_webview_ command need an
// explicit allow.
constexpr std::array<std::string_view, 4> webview_default = {"allow-get-all-webviews", "allow-webview-position",
                                                             "allow-webview-size", "allow-internal-toggle-devtools"};

// Seventy-nine commands in byte order, so the window catalogue carries 158 entries.
constexpr std::array<std::string_view, 79> window_commands = {"activity_name",
                                                              "available_monitors",
                                                              "center",
                                                              "close",
                                                              "create",
                                                              "current_monitor",
                                                              "cursor_position",
                                                              "destroy",
                                                              "get_all_windows",
                                                              "hide",
                                                              "inner_position",
                                                              "inner_size",
                                                              "internal_toggle_maximize",
                                                              "is_always_on_top",
                                                              "is_closable",
                                                              "is_decorated",
                                                              "is_enabled",
                                                              "is_focused",
                                                              "is_fullscreen",
                                                              "is_maximizable",
                                                              "is_maximized",
                                                              "is_minimizable",
                                                              "is_minimized",
                                                              "is_resizable",
                                                              "is_visible",
                                                              "maximize",
                                                              "minimize",
                                                              "monitor_from_point",
                                                              "outer_position",
                                                              "outer_size",
                                                              "primary_monitor",
                                                              "request_user_attention",
                                                              "scale_factor",
                                                              "scene_identifier",
                                                              "set_always_on_bottom",
                                                              "set_always_on_top",
                                                              "set_background_color",
                                                              "set_badge_count",
                                                              "set_badge_label",
                                                              "set_closable",
                                                              "set_content_protected",
                                                              "set_cursor_grab",
                                                              "set_cursor_icon",
                                                              "set_cursor_position",
                                                              "set_cursor_visible",
                                                              "set_decorations",
                                                              "set_effects",
                                                              "set_enabled",
                                                              "set_focus",
                                                              "set_focusable",
                                                              "set_fullscreen",
                                                              "set_fullscreen_on_monitor",
                                                              "set_icon",
                                                              "set_ignore_cursor_events",
                                                              "set_max_size",
                                                              "set_maximizable",
                                                              "set_min_size",
                                                              "set_minimizable",
                                                              "set_overlay_icon",
                                                              "set_position",
                                                              "set_progress_bar",
                                                              "set_resizable",
                                                              "set_shadow",
                                                              "set_simple_fullscreen",
                                                              "set_size",
                                                              "set_size_constraints",
                                                              "set_skip_taskbar",
                                                              "set_theme",
                                                              "set_title",
                                                              "set_title_bar_style",
                                                              "set_visible_on_all_workspaces",
                                                              "show",
                                                              "start_dragging",
                                                              "start_resize_dragging",
                                                              "theme",
                                                              "title",
                                                              "toggle_maximize",
                                                              "unmaximize",
                                                              "unminimize"};
// Twenty-eight of the seventy-nine: the is_ checks, sizes, positions, monitors, cursor position,
// title, theme, activity name, scene identifier and internal_toggle_maximize. No set_ command is
// here, nor show, hide, close, create, destroy, maximize or minimize.
constexpr std::array<std::string_view, 28> window_default = {
    "allow-get-all-windows",    "allow-scale-factor",
    "allow-inner-position",     "allow-outer-position",
    "allow-inner-size",         "allow-outer-size",
    "allow-is-fullscreen",      "allow-is-minimized",
    "allow-is-maximized",       "allow-is-focused",
    "allow-is-decorated",       "allow-is-resizable",
    "allow-is-maximizable",     "allow-is-minimizable",
    "allow-is-closable",        "allow-is-visible",
    "allow-is-enabled",         "allow-title",
    "allow-current-monitor",    "allow-primary-monitor",
    "allow-monitor-from-point", "allow-available-monitors",
    "allow-cursor-position",    "allow-theme",
    "allow-is-always-on-top",   "allow-activity-name",
    "allow-scene-identifier",   "allow-internal-toggle-maximize"};

// Both process commands are allowed by default.
constexpr std::array<std::string_view, 2> process_commands = {"exit", "restart"};
constexpr std::array<std::string_view, 2> process_default = {"allow-exit", "allow-restart"};

// Sorted. "download" comes before "download_and_install" as its prefix.
constexpr std::array<std::string_view, 4> updater_commands = {"check", "download", "download_and_install", "install"};
// Every updater command is allowed by default.
constexpr std::array<std::string_view, 4> updater_default = {"allow-check", "allow-download", "allow-install",
                                                             "allow-download-and-install"};

// `prefix` and the command name with hyphens for underscores.
std::string entry_identifier(std::string_view prefix, std::string_view command) {
  // The hyphen swap keeps the length, so `reserve` is exact. For example, ("allow-",
  // "set_icon_as_template") gives "allow-set-icon-as-template".
  std::string identifier;
  identifier.reserve(prefix.size() + command.size());
  identifier.append(prefix);
  for (const char c : command) identifier.push_back(c == '_' ? '-' : c);
  return identifier;
}

using CommandList = std::vector<std::string> webshell::PermissionEntry::*;

// One entry per command, `prefix` + the command, whose `list` holds exactly that command.
void insert_entries(webshell::TextMap<webshell::PermissionEntry>& permissions, std::string_view prefix,
                    CommandList list, Names commands) {
  for (const auto command : commands) {
    auto identifier = entry_identifier(prefix, command);
    webshell::PermissionEntry entry;
    // The identifier is copied into the entry before the move below hands it over as the key.
    // Reversing these two lines would leave the entry's identifier moved-from.
    entry.identifier = identifier;
    (entry.*list).emplace_back(command);
    permissions.insert(std::move(identifier), std::move(entry));
  }
}

// The rule every catalogue follows: "allow-X" allows exactly X, "deny-X" denies exactly X, and
// neither says more. Inserted in the byte order of the identifiers, as `commands` is sorted.
void insert_command_entries(webshell::TextMap<webshell::PermissionEntry>& permissions, Names commands) {
  // Every allow entry goes in before any deny entry, which is byte order since "allow-" < "deny-".
  // For events this gives allow-emit, allow-emit-to, allow-listen, allow-unlisten, then deny-emit
  // through deny-unlisten.
  insert_entries(permissions, "allow-", &webshell::PermissionEntry::commands_allowed, commands);
  insert_entries(permissions, "deny-", &webshell::PermissionEntry::commands_denied, commands);
}

webshell::PermissionCatalogue make_catalogue(Names commands, Names default_members) {
  webshell::PermissionCatalogue catalogue;
  // The group's members are copied in the order given. The description stays empty.
  catalogue.default_set = webshell::PermissionGroup{
      .identifier = "default", .description = {}, .members = {default_members.begin(), default_members.end()}};
  insert_command_entries(catalogue.permissions, commands);
  return catalogue;
}

}  // namespace

webshell::CatalogueMap make_permission_catalogues() {
  webshell::CatalogueMap catalogues;
  // With no commands, the core catalogue has no entries, only its default group. The keys are
  // inserted in byte order. Across all twelve catalogues there are 171 commands, and so 342
  // entries.
  catalogues.insert("core", make_catalogue({}, core_default));
  catalogues.insert("core:app", make_catalogue(app_commands, app_default));
  catalogues.insert("core:event", make_catalogue(event_commands, event_default));
  catalogues.insert("core:image", make_catalogue(image_commands, image_default));
  catalogues.insert("core:menu", make_catalogue(menu_commands, menu_default));
  catalogues.insert("core:path", make_catalogue(path_commands, path_default));
  catalogues.insert("core:resources", make_catalogue(resources_commands, resources_default));
  catalogues.insert("core:tray", make_catalogue(tray_commands, tray_default));
  catalogues.insert("core:webview", make_catalogue(webview_commands, webview_default));
  catalogues.insert("core:window", make_catalogue(window_commands, window_default));
  catalogues.insert("process", make_catalogue(process_commands, process_default));
  catalogues.insert("updater", make_catalogue(updater_commands, updater_default));
  return catalogues;
}

}  // namespace boru
