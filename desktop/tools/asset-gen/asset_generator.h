#pragma once
// Makes the asset table of a web folder: every file compressed, placed by the perfect hash, and
// the script hashes of the content-security policy.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_compression.h"
#include "assets/asset_table.h"

namespace boru {

struct GeneratedEntry {
  std::string asset_path;
  Bytes compressed;
  std::size_t original_size = 0;
};

struct GeneratedAssets {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;
  std::vector<GeneratedEntry> entries;        // in table order
  std::vector<std::string> script_hashes;     // sorted by byte order, duplicates kept
  std::vector<std::filesystem::path> inputs;  // every file and folder read
};

std::expected<GeneratedAssets, std::string> generate_asset_table(const std::filesystem::path& folder);

// Views of the generated entries, for reading the table in place with find_asset_entry.
std::vector<AssetEntry> entry_views(const GeneratedAssets& assets);

}  // namespace boru
