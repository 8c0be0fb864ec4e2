// fetch_asset against a bare one-shot decode of the same streams into a buffer of known size, and
// the whole answer of the asset scheme to a request of each file.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include "assets/asset_provider.h"
#include "assets/asset_serving.h"
#include "synthetic_table.h"

namespace boru::bench {
namespace {

// The decoded size of one pass over the whole table: the sum of every entry's original_size. Each
// benchmark multiplies it by its iteration count, so all three report throughput in the same
// decoded bytes. For example, entries of 100, 200 and 300 bytes give 600 per iteration.
std::int64_t decoded_total() {
  std::int64_t total = 0;
  for (const GeneratedEntry& e : synthetic_table().assets.entries) total += static_cast<std::int64_t>(e.original_size);
  return total;
}

// One iteration fetches every asset of the table by its path. DoNotOptimize keeps each result
// alive, so the decoding cannot be dropped as unused.
void BM_FetchAsset(benchmark::State& state) {
  const SyntheticTable& t = synthetic_table();
  for (auto _ : state) {
    for (const GeneratedEntry& e : t.assets.entries) {
      auto bytes = fetch_asset(t.table, e.asset_path);
      benchmark::DoNotOptimize(bytes);
    }
  }
  state.SetBytesProcessed(state.iterations() * decoded_total());
}

// The floor for fetch_asset: only Brotli's one-shot decode of the same streams, with no lookup and
// no allocation inside the timed loop.
void BM_BareBrotliDecompress(benchmark::State& state) {
  const SyntheticTable& t = synthetic_table();
  std::size_t largest = 0;
  // The largest original size, so one output buffer allocated before the loop fits every entry.
  for (const GeneratedEntry& e : t.assets.entries) largest = std::max(largest, e.original_size);
  std::vector<std::uint8_t> out(largest);
  for (auto _ : state) {
    for (const GeneratedEntry& e : t.assets.entries) {
      // The size is in and out: it enters as the buffer's usable length and returns as the decoded
      // length. It is reset for each entry because the previous call overwrote it.
      std::size_t size = e.original_size;
      const BrotliDecoderResult result =
          BrotliDecoderDecompress(e.compressed.size(), e.compressed.data(), &size, out.data());
      benchmark::DoNotOptimize(result);
      // Without this, the decoded bytes are never read and the writes into `out` could be
      // optimised away.
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * decoded_total());
}

// The whole scheme answer for every file. The provider wraps the same table, with the bundle's
// other two fields left empty.
void BM_ServeAssetRequest(benchmark::State& state) {
  const SyntheticTable& t = synthetic_table();
  const BundleAssetProvider provider(AssetBundle{t.table, {}, {}});
  std::vector<webshell::AssetRequest> requests;
  for (const GeneratedEntry& e : t.assets.entries) requests.push_back({"boru://localhost" + e.asset_path});
  for (auto _ : state) {
    for (const webshell::AssetRequest& request : requests) {
      auto response = serve_asset_request(request, provider);
      benchmark::DoNotOptimize(response);
    }
  }
  state.SetBytesProcessed(state.iterations() * decoded_total());
}

// Milliseconds, because one iteration covers every asset of the table.
BENCHMARK(BM_BareBrotliDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchAsset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeAssetRequest)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace boru::bench

BENCHMARK_MAIN();
