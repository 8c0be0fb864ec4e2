#pragma once
// This program's configuration of the window shell: constants, made once at start-up.

#include <expected>
#include <string>
#include <string_view>

#include <webshell/config.h>

#include "version.h"

namespace boru {

inline constexpr std::string_view package_version = BORU_VERSION_TEXT;

webshell::WindowSettings main_window_settings();
webshell::ShellConfig make_shell_config();
// The package description with `version` parsed as a semantic version; fails when it is none.
std::expected<webshell::PackageDescription, std::string> make_package_description(std::string_view version);

}  // namespace boru
