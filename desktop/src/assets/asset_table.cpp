/*
 * Looks paths up in perfect-hash tables. One hash picks a displacement pair, the pair picks one
 * slot, and the stored path is compared once. fetch_asset adds a Brotli decode of the found entry.
 */
#include "assets/asset_table.h"

#include "assets/brotli_decode.h"

namespace boru {
namespace {

std::string_view key_of(const AssetEntry& entry) { return entry.asset_path; }
std::string_view key_of(const PageHashEntry& entry) { return entry.page_path; }

template <typename Table>
auto find_in(const Table& table, std::string_view path) -> decltype(table.entries.data()) {
  // Empty tables give null here. This also keeps bucket_of and displaced_index from taking a
  // modulus by zero.
  if (table.displacements.empty() || table.entries.empty()) return nullptr;
  const PathHash hash = hash_path(table.hash_key, path);
  const Displacement pair = table.displacements[bucket_of(hash, table.displacements.size())];
  const auto& entry = table.entries[displaced_index(hash, pair, table.entries.size())];
  // Every path, present or not, lands on some slot, so this comparison is what rejects absent
  // paths.
  return key_of(entry) == path ? &entry : nullptr;
}

}  // namespace

const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view path) { return find_in(table, path); }

const PageHashEntry* find_asset_entry(const PageHashMap& table, std::string_view path) { return find_in(table, path); }

std::optional<std::vector<std::uint8_t>> fetch_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_asset_entry(table, key);
  if (entry == nullptr) return std::nullopt;
  return decode_brotli_stream(entry->compressed);
}

}  // namespace boru
