/*
 * Assembles the shell context in one pass: configuration, a provider over the embedded bundle, the
 * request handler, icon, package and permissions. The package is built before the permissions, so
 * a bad version is reported even when the permissions would also fail. On any failure the partly
 * filled context is discarded.
 */
#include "shell_context.h"

#include "app_icon.h"
#include "assets/asset_provider.h"
#include "assets/asset_serving.h"
#include "permission_set.h"
#include "shell_config.h"

namespace boru {

std::expected<webshell::ShellContext, std::string> build_shell_context(AssetBundle bundle) {
  webshell::ShellContext context;
  context.config = make_shell_config();
  context.assets = std::make_unique<BundleAssetProvider>(bundle);
  context.asset_handler = &serve_asset_request;
  context.app_icon = load_app_icon();
  auto package = make_package_description(package_version);
  if (!package) return std::unexpected(package.error());
  context.package = std::move(*package);
  auto permissions = make_permission_record();
  if (!permissions) return std::unexpected(permissions.error());
  context.permissions = std::move(*permissions);
  return context;
}

}  // namespace boru
