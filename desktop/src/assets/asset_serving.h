#pragma once
// The answers of the local asset scheme. Threads: run on the asset workers, several at once.

#include <webshell/assets.h>

namespace boru {

// Answers one request of the local asset scheme from the provider's files: the path itself, then
// with ".html", then with "/index.html", then the root page; 500 only when even that is missing.
webshell::AssetResponse serve_asset_request(const webshell::AssetRequest& request,
                                            const webshell::AssetProvider& provider);

}  // namespace boru
