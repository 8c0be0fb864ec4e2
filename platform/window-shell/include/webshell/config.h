#pragma once
// The configuration that an application gives the window shell, and the rest of the context
// that the run consumes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webshell/assets.h>
#include <webshell/command.h>
#include <webshell/permissions.h>
#include <webshell/semver.h>
#include <webshell/window_settings.h>

namespace webshell {

struct AppIdentity {
  std::string appName;
  std::string exeName;
  std::string version;
  std::string identifier;  // names the web view's profile folder
};

struct SecurityConfig {
  std::optional<std::string> contentSecurityPolicy;
};

struct BuildConfig {
  std::string webAssetDir;
};

struct BundleConfig {
  std::vector<std::string> icons;
};

struct ShellConfig {
  AppIdentity identity;
  AssetOrigin asset_origin;
  std::vector<WindowSettings> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, Json> plugins;  // plug-in name -> its settings
};

struct PackageDescription {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Four bytes per pixel (red, green, blue, alpha), rows from the top.
struct IconImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Everything the run consumes. `asset_handler` answers each request of the asset scheme from
// `assets`.
struct ShellContext {
  ShellConfig config;
  std::unique_ptr<AssetProvider> assets;
  AssetRequestHandler asset_handler = nullptr;
  std::optional<IconImage> app_icon;
  PackageDescription package;
  PermissionRecord permissions;
};

}  // namespace webshell
