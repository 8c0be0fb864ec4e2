// The whole generator on the synthetic folder against compressing the same files one after the
// other with the same settings.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <benchmark/benchmark.h>

#include "synthetic_table.h"

namespace boru::bench {
namespace {

// The summed compressed sizes, as a double because it feeds a benchmark counter.
double compressed_total(const GeneratedAssets& assets) {
  double total = 0;
  for (const GeneratedEntry& e : assets.entries) total += static_cast<double>(e.compressed.size());
  return total;
}

// Each iteration runs the generator over the folder that synthetic_table wrote at set-up. `total`
// keeps the figure of the last run.
void BM_GenerateAssetTable(benchmark::State& state) {
  const SyntheticTable& t = synthetic_table();
  double total = 0;
  for (auto _ : state) {
    auto assets = generate_asset_table(t.folder);
    if (!assets) state.SkipWithError(assets.error().c_str());
    total = compressed_total(*assets);
  }
  // Reported as a counter, to compare the output size with BM_CompressOneByOne.
  state.counters["compressed_bytes"] = total;
}

void BM_CompressOneByOne(benchmark::State& state) {
  const SyntheticTable& t = synthetic_table();
  std::vector<Bytes> files;
  for (const GeneratedEntry& e : t.assets.entries) {
    // substr(1) drops the leading '/' of the asset path, so "/js/a.js" is joined as
    // folder/"js/a.js". An absolute right-hand side would replace the folder in operator/.
    std::ifstream in(t.folder / e.asset_path.substr(1), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  double total = 0;
  // Files are read into memory before the loop, so only compression is timed. `total` is reset so
  // it holds one pass.
  for (auto _ : state) {
    total = 0;
    // value() throws when a compression fails, which ends the benchmark instead of skipping it.
    for (const Bytes& file : files) total += static_cast<double>(compress_asset(file).value().size());
  }
  state.counters["compressed_bytes"] = total;
}

// Few fixed iterations, timed by the wall clock rather than by CPU time.
BENCHMARK(BM_GenerateAssetTable)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CompressOneByOne)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace boru::bench

BENCHMARK_MAIN();
