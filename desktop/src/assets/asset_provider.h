#pragma once
// The provider of the embedded web client. Threads: read on the asset workers, several at once;
// `prepare` runs on the main thread.

#include <webshell/assets.h>

#include "assets/asset_table.h"

namespace boru {

// The window shell's view of the embedded web client. Holds only references to constant data,
// so it is cheap to copy and needs no lock.
class BundleAssetProvider final : public webshell::AssetProvider {
 public:
  explicit BundleAssetProvider(AssetBundle bundle) : bundle_(bundle) {}

  void prepare(webshell::Application& app) override;
  std::optional<std::vector<std::uint8_t>> fetch_asset(std::string_view key) const override;
  std::vector<webshell::AssetListing> list_assets() const override;
  std::vector<ScriptHash> script_hashes_for_page(std::string_view key) const override;

  const AssetBundle& bundle() const { return bundle_; }

 private:
  AssetBundle bundle_;
};

}  // namespace boru
