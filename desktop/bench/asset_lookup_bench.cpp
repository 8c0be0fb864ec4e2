// find_asset_entry over every path of a table of the real build's shape.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "synthetic_table.h"

namespace boru::bench {
namespace {

// With `hits`, each stored asset path is returned unchanged. Otherwise the suffix alternates by
// position, because out.size() is read before the push: index 0 turns "/a" into "/a/index.html",
// and index 1 turns "/b" into "/b.html".
std::vector<std::string> paths(bool hits) {
  std::vector<std::string> out;
  for (const GeneratedEntry& e : synthetic_table().assets.entries) {
    // Misses as serving makes them: the request path with ".html" or "/index.html" added.
    out.push_back(hits ? e.asset_path : e.asset_path + (out.size() % 2 ? ".html" : "/index.html"));
  }
  return out;
}

// Times find_asset_entry over one fixed key list per iteration and counts how many lookups
// returned an entry.
void lookups(benchmark::State& state, bool hits) {
  const AssetTable& table = synthetic_table().table;
  const std::vector<std::string> keys = paths(hits);
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& key : keys) {
      const AssetEntry* entry = find_asset_entry(table, key);
      benchmark::DoNotOptimize(entry);
      // The bool adds 0 or 1, and keeps the pointer in use.
      found += entry != nullptr;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
  // kIsIterationInvariantRate multiplies the key count by the iterations and divides by the time.
  // kInvert turns that rate into seconds per lookup.
  state.counters["time_per_lookup"] = benchmark::Counter(
      static_cast<double>(keys.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The lookups that found an entry in one pass. For hits it should equal the number of entries.
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_FindAssetEntryHits(benchmark::State& state) { lookups(state, true); }
void BM_FindAssetEntryMisses(benchmark::State& state) { lookups(state, false); }

BENCHMARK(BM_FindAssetEntryHits);
BENCHMARK(BM_FindAssetEntryMisses);

}  // namespace
}  // namespace boru::bench

BENCHMARK_MAIN();
