// Jobs through send_raw_to_network_printer to a loopback printer that reads at once, against a
// plain blocking write loop that closes after its last write, to the same printer.
// Goals: 16 MiB at least 0.9 of the plain loop's throughput. A receipt's success waits until the
// printer has acknowledged every byte, then for the printer to close its side: for a printer that
// closes, within about a tenth of a millisecond of the loop (the first look at the acknowledgement
// comes after 50 us); for one that keeps its side open, about 300 ms, its quiet time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "support/loopback_printer.h"
#include "printing/network_printer.h"

namespace {

using boru::testing::LoopbackPrinter;
using boru::testing::PrinterHabits;
using boru::testing::send_to_loopback;

// The first bytes of one 16 MiB job.
std::span<const std::uint8_t> job(std::int64_t size) {
  static const std::vector<std::uint8_t> bytes(std::size_t{16} << 20, 0x5A);
  return std::span(bytes).first(static_cast<std::size_t>(size));
}

// The printer reads at once; with keeps_open it holds its side open after the job.
void BM_PlainWriteLoop(benchmark::State& state) {
  LoopbackPrinter printer(AF_INET, false, 0, PrinterHabits{.keeps_open = state.range(1) != 0});
  const auto data = job(state.range(0));
  for (auto _ : state) {
    if (!send_to_loopback(printer.port(), data)) state.SkipWithError("write failed");
    if (printer.next_job_size() != data.size()) state.SkipWithError("bytes lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void BM_SendRawToNetworkPrinter(benchmark::State& state) {
  LoopbackPrinter printer(AF_INET, false, 0, PrinterHabits{.keeps_open = state.range(1) != 0});
  const auto address = printer.address();
  const auto data = job(state.range(0));
  for (auto _ : state) {
    if (!boru::send_raw_to_network_printer(address, data)) state.SkipWithError("send failed");
    if (printer.next_job_size() != data.size()) state.SkipWithError("bytes lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void configure(benchmark::internal::Benchmark* b) {
  b->ArgNames({"bytes", "keeps_open"});
  b->Args({16 << 20, 0})->Args({150000, 0})->Args({150000, 1})->Args({4096, 0})->Args({4096, 1});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(5);
  b->ReportAggregatesOnly(true);
}

BENCHMARK(BM_PlainWriteLoop)->Apply(configure);
BENCHMARK(BM_SendRawToNetworkPrinter)->Apply(configure);

}  // namespace

BENCHMARK_MAIN();
