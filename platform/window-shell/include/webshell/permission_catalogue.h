#pragma once
// What the plug-ins declare: each plug-in's permissions, its default set and its named groups.
// The catalogues describe what could be granted; the bridge checks calls against the resolved
// CommandPermissions alone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <webshell/command.h>
#include <webshell/text_map.h>

namespace webshell {

// One permission: the commands of its plug-in that it allows and those it denies.
struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::vector<Json>> scope_allowed;
  std::optional<std::vector<Json>> scope_denied;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;  // never 0 when present
};

// A named list of permissions. A member without a colon names an entry or group of the same
// catalogue; "catalogue:identifier" (split at the last colon) one of another catalogue.
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionCatalogue {
  std::optional<PermissionGroup> default_set;
  TextMap<PermissionEntry> permissions;
  TextMap<PermissionGroup> permission_groups;
  std::optional<Json> global_scope_schema;
};

// Plug-in identifier ("core:window", "process", ...) -> its catalogue.
using CatalogueMap = TextMap<PermissionCatalogue>;

}  // namespace webshell
