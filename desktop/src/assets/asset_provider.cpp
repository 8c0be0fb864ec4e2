/*
 * Adapts an `AssetBundle` to the window shell's provider interface. Reads go to the bundle's file
 * table and hash tables, and `prepare` does nothing.
 */
#include "assets/asset_provider.h"

namespace boru {

void BundleAssetProvider::prepare(webshell::Application&) {}

std::optional<std::vector<std::uint8_t>> BundleAssetProvider::fetch_asset(std::string_view key) const {
  // Qualified with `boru::` so that the free lookup over the file table is called, not this member
  // of the same name.
  return boru::fetch_asset(bundle_.files, key);
}

std::vector<webshell::AssetListing> BundleAssetProvider::list_assets() const {
  std::vector<webshell::AssetListing> listing;
  listing.reserve(bundle_.files.entries.size());
  for (const AssetEntry& entry : bundle_.files.entries) listing.push_back({entry.asset_path, entry.compressed});
  return listing;
}

std::vector<ScriptHash> BundleAssetProvider::script_hashes_for_page(std::string_view key) const {
  // The bundle-wide hashes come first, followed by the page's own hashes when the key has a page
  // entry; for an unknown key only the shared ones are returned.
  std::vector<ScriptHash> hashes(bundle_.script_hashes.begin(), bundle_.script_hashes.end());
  if (const PageHashEntry* page = find_asset_entry(bundle_.page_hashes, key)) {
    hashes.insert(hashes.end(), page->page_sources.begin(), page->page_sources.end());
  }
  return hashes;
}

}  // namespace boru
