/*
 * Builds the window shell's configuration and package description. The identity takes its version
 * from `package_version`, and the asset origin takes the scheme and host that the asset serving
 * also reads. There is one window, a web asset directory, icon paths and a configuration object
 * for the updater plug-in. Only `make_package_description` can fail.
 */
#include "shell_config.h"

#include "assets/asset_origin.h"

namespace boru {

webshell::WindowSettings main_window_settings() {
  webshell::WindowSettings main;
  main.title = "بورو کشتال";
  main.width = 1366;
  main.height = 820;
  main.minWidth = 1024;
  main.minHeight = 640;
  main.center = true;
  // Opens maximized; the width and height still give the size the window restores to, and the
  // minimums limit resizing.
  main.maximized = true;
  return main;
}

webshell::ShellConfig make_shell_config() {
  webshell::ShellConfig config;
  config.identity = {.appName = "BoruKeshtal",
                     .exeName = "boru-keshtal",
                     .version = std::string(package_version),
                     .identifier = "ir.boru.keshtal"};
  config.asset_origin = {.scheme = std::string(asset_scheme), .host = std::string(asset_host)};
  config.windows = {main_window_settings()};
  config.security.contentSecurityPolicy = std::nullopt;
  config.build.webAssetDir = "../web-dist";
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};
  // The updater plug-in gets an object holding the fields "endpoints", an empty array, and
  // "pubkey".
  webshell::Json updater = webshell::Json::object();
  updater["endpoints"] = webshell::Json::array();
  updater["pubkey"] = "";
  config.plugins = {{"updater", std::move(updater)}};
  return config;
}

std::expected<webshell::PackageDescription, std::string> make_package_description(std::string_view version) {
  // A version that does not parse returns the parser's own error unchanged.
  auto parsed = webshell::parse_semantic_version(version);
  if (!parsed) return std::unexpected(parsed.error());
  return webshell::PackageDescription{.name = "BoruKeshtal",
                                      .version = std::move(*parsed),
                                      .authors = "",
                                      .description = "Boru desktop shell",
                                      .package_name = "boru-desktop"};
}

}  // namespace boru
