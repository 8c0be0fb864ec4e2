// The cost of one read_scale call when the scale's line is already waiting: open the port, set
// it up, read the line, close; and of opening and closing alone.

#include <benchmark/benchmark.h>

#include "pty_pair.h"
#include "scale.h"
#include "serial/serial_stream.h"

namespace {

void BM_ReadScaleLine(benchmark::State& state) {
  PtyPair pty;
  for (auto _ : state) {
    pty.send("  ST,GS,+0012.40 kg\r\n");
    auto line = boru::read_scale_line(pty.path, 9600);
    if (!line) state.SkipWithError(line.error().c_str());
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_ReadScaleLine);

void BM_OpenAndCloseSerialStream(benchmark::State& state) {
  PtyPair pty;
  for (auto _ : state) {
    auto stream = boru::open_serial_stream(boru::new_serial_settings(pty.path, 9600));
    if (!stream) state.SkipWithError(stream.error().description.c_str());
    benchmark::DoNotOptimize(stream);
  }
}
BENCHMARK(BM_OpenAndCloseSerialStream);

// A line of the largest size, sent in one piece: what the line reader costs per byte.
void BM_ReadLongestScaleLine(benchmark::State& state) {
  PtyPair pty;
  const std::string line = std::string(boru::kMaxScaleLine - 2, '7') + "\r\n";
  for (auto _ : state) {
    pty.send(line);
    auto read = boru::read_scale_line(pty.path, 9600);
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ReadLongestScaleLine);

}  // namespace

BENCHMARK_MAIN();
