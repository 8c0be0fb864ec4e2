#pragma once
// The permission record that the bridge consults for the page's calls: the resolved command
// permissions, beside the catalogues they were drawn from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <webshell/command.h>
#include <webshell/glob_pattern.h>
#include <webshell/permission_catalogue.h>
#include <webshell/text_map.h>

namespace webshell {

// Where a call comes from: a page the shell serves itself, or another page at `page_url`.
struct CallOrigin {
  bool local = false;
  std::string page_url;
};

// The kind of page a grant admits.
struct GrantOrigin {
  struct Local {};
  struct Remote {
    GlobPattern url;
  };
  std::variant<Local, Remote> kind;

  bool admits(const CallOrigin& origin) const;
};

// One permission for one command key ("plugin:<plug-in>|<command>").
struct CommandGrant {
  std::string command_key;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  GrantOrigin origin;
  std::optional<std::uint64_t> scope_ref;  // key into CommandPermissions::command_scopes
};

using GrantList = std::vector<CommandGrant>;

struct CommandPermissions {
  TextMap<GrantList> allowed;
  TextMap<GrantList> denied;
  std::map<std::uint64_t, Json> command_scopes;
  std::map<std::string, Json> global_scopes;
  // When set, the application's own commands are checked like plug-in commands.
  bool checks_app_commands = false;
};

struct PermissionRecord {
  CatalogueMap catalogues;
  CommandPermissions commands;
};

// The grants that permit a call of `key` from the window and web view so labelled and from
// `origin`, in their stored order; empty when the call is not permitted.
std::vector<const CommandGrant*> resolve_command_access(const CommandPermissions& permissions, std::string_view key,
                                                        std::string_view window_label, std::string_view webview_label,
                                                        const CallOrigin& origin);

}  // namespace webshell
