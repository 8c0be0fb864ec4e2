#pragma once
// The local asset scheme: each request is answered by the application's handler on a worker
// thread and finished on the main thread.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>

#include <webshell/assets.h>

namespace webshell::gtk {

// The scheme `scheme` of the application's asset origin. `provider` and the policy's text must
// outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const std::string& scheme, const AssetProvider& provider,
                           AssetRequestHandler handler, std::optional<std::string_view> content_security_policy);

}  // namespace webshell::gtk
