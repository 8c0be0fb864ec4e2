// 16 MiB through send_raw_to_network_printer to a loopback reader, against a plain blocking
// write loop over a socket to the same reader. Goal: at least 0.9 of the plain loop's throughput.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "loopback_printer.h"
#include "network_printer.h"

namespace {

using boru::testing::LoopbackPrinter;
using boru::testing::send_to_loopback;

const std::vector<std::uint8_t>& job() {
  static const std::vector<std::uint8_t> bytes(std::size_t{16} << 20, 0x5A);
  return bytes;
}

void BM_PlainWriteLoop(benchmark::State& state) {
  LoopbackPrinter printer(AF_INET, false);
  for (auto _ : state) {
    if (!send_to_loopback(printer.port(), job())) state.SkipWithError("write failed");
    if (printer.next_job_size() != job().size()) state.SkipWithError("bytes lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job().size()));
}

void BM_SendRawToNetworkPrinter(benchmark::State& state) {
  LoopbackPrinter printer(AF_INET, false);
  const auto address = printer.address();
  for (auto _ : state) {
    if (!boru::send_raw_to_network_printer(address, job())) state.SkipWithError("send failed");
    if (printer.next_job_size() != job().size()) state.SkipWithError("bytes lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job().size()));
}

void configure(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(5);
  b->ReportAggregatesOnly(true);
}

BENCHMARK(BM_PlainWriteLoop)->Apply(configure);
BENCHMARK(BM_SendRawToNetworkPrinter)->Apply(configure);

}  // namespace

BENCHMARK_MAIN();
