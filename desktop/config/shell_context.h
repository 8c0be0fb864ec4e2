#pragma once
// The configuration builder: everything the window shell's run consumes, made in one pass.

#include <expected>
#include <string>

#include <webshell/config.h>

#include "assets/asset_table.h"

namespace boru {

// The ShellContext around `bundle`; fails only when the package version is no semantic version
// or the permission set cannot be built.
std::expected<webshell::ShellContext, std::string> build_shell_context(AssetBundle bundle);

}  // namespace boru
