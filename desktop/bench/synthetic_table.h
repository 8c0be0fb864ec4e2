#pragma once
// The synthetic web client written to a temporary folder and made into a table in memory, once
// per benchmark program.

#include <filesystem>
#include <vector>

#include "asset_generator.h"

namespace boru::bench {

struct SyntheticTable {
  std::filesystem::path folder;
  GeneratedAssets assets;
  std::vector<AssetEntry> views;
  AssetTable table;
};

// Exits the program when the folder cannot be written or the table made.
const SyntheticTable& synthetic_table();

}  // namespace boru::bench
