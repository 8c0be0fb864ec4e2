#pragma once
// The embedded web client: every file compressed in a perfect-hash table keyed by its absolute
// path, with the script hashes of the content-security policy beside it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <webshell/assets.h>

#include "assets/perfect_hash.h"

namespace boru {

using webshell::ScriptHash;

struct AssetEntry {
  std::string_view asset_path;               // "/pos/index.html"
  std::span<const std::uint8_t> compressed;  // one Brotli stream
};

struct AssetTable {
  std::span<const Displacement> displacements;
  std::span<const AssetEntry> entries;
  std::uint64_t hash_key = 0;
};

struct PageHashEntry {
  std::string_view page_path;
  std::span<const ScriptHash> page_sources;
};

struct PageHashMap {
  std::span<const Displacement> displacements;
  std::span<const PageHashEntry> entries;
  std::uint64_t hash_key = 0;
};

struct AssetBundle {
  AssetTable files;
  std::span<const ScriptHash> script_hashes;
  PageHashMap page_hashes;
};

// The entry stored under `path`, or null. One hash, one pair, one comparison; no probing.
const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view path);
const PageHashEntry* find_asset_entry(const PageHashMap& table, std::string_view path);

// The decoded bytes of the file under `key`, or nothing when it is absent or its stream does not
// decode. Every call decodes again.
std::optional<std::vector<std::uint8_t>> fetch_asset(const AssetTable& table, std::string_view key);

}  // namespace boru
