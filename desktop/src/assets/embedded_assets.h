#pragma once
// The web client's constant data, generated at build time from the web folder; each library
// made by boru_add_web_assets defines these names, so a program links exactly one of them.

#include <cstdint>
#include <span>

#include "assets/asset_table.h"

namespace boru {

extern const std::span<const Displacement> embedded_displacements;
extern const std::span<const AssetEntry> embedded_entries;
extern const std::uint64_t embedded_hash_key;
extern const std::span<const ScriptHash> embedded_script_hashes;

// The bundle over the compiled-in data; the page-hash map is empty and shares the files' key.
inline AssetBundle embedded_asset_bundle() {
  return {{embedded_displacements, embedded_entries, embedded_hash_key},
          embedded_script_hashes,
          {{}, {}, embedded_hash_key}};
}

}  // namespace boru
