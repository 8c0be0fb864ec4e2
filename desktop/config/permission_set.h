#pragma once
// The command permissions of this program: which of the window shell's plug-in commands the
// page may call, drawn from the plug-ins' catalogues.

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include <webshell/permissions.h>

namespace boru {

// The command keys ("plugin:<plug-in>|<command>") that permission `identifier` of catalogue
// `catalogue` reaches through its members; fails on a member that names nothing.
std::expected<std::set<std::string>, std::string> reached_command_keys(const webshell::CatalogueMap& catalogues,
                                                                       std::string_view catalogue,
                                                                       std::string_view identifier);

// Every key reached by the default sets of "core" and "updater" and by "allow-restart" of
// "process", granted to the window "main" on local pages; nothing denied, no scopes.
std::expected<webshell::CommandPermissions, std::string> make_command_permissions(
    const webshell::CatalogueMap& catalogues);

// The catalogues and the command permissions drawn from them.
std::expected<webshell::PermissionRecord, std::string> make_permission_record();

}  // namespace boru
