#include "shell_context.h"

#include "asset_provider.h"
#include "asset_serving.h"
#include "permission_set.h"
#include "shell_config.h"

namespace boru {

std::expected<webshell::ShellContext, std::string> build_shell_context(AssetBundle bundle) {
  webshell::ShellContext context;
  context.config = make_shell_config();
  context.assets = std::make_unique<BundleAssetProvider>(bundle);
  context.asset_handler = &serve_asset_request;
  // The window icon comes from the executable's icon resource, which this build does not carry.
  context.app_icon = std::nullopt;
  auto package = make_package_description(package_version);
  if (!package) return std::unexpected(package.error());
  context.package = std::move(*package);
  auto permissions = make_permission_record();
  if (!permissions) return std::unexpected(permissions.error());
  context.permissions = std::move(*permissions);
  return context;
}

}  // namespace boru
