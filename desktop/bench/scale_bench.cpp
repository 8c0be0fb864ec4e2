// The cost of one read_scale call when the scale's line is already waiting: open the port, set
// it up, read the line, close; of opening and closing alone; and the time a streaming scale
// takes to give a whole reading.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "support/pty_pair.h"
#include "scale/scale.h"
#include "serial/serial_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// A line of the largest size, sent in one piece after the line feed of the line before (the
// pty's queue holds only part of it, so the line feed shows where it begins): what the line
// reader costs per byte.
void BM_ReadLongestScaleLine(benchmark::State& state) {
  PtyPair pty;
  const std::string line = "\n" + std::string(boru::max_scale_line - 2, '7') + "\r\n";
  for (auto _ : state) {
    pty.send(line);
    auto read = boru::read_scale_line(pty.path, 9600);
    if (!read) state.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ReadLongestScaleLine);

// A scale streaming its reading without a pause at 9600 baud, opened wherever its line happens
// to be: the time from the call to the answer, against the time the line takes on the wire
// (the counter line_ms). The answer has to wait for the next line's beginning.
void BM_ReadStreamingScale(benchmark::State& state) {
  PtyPair pty;
  const std::string line = "ST,GS,+0012.40kg\r\n";
  constexpr auto char_time = std::chrono::nanoseconds(10'000'000'000LL / 9600);
  std::jthread scale([&](std::stop_token stop) {
    const auto start = Clock::now();
    for (std::size_t sent = 0; !stop.stop_requested();) {
      std::this_thread::sleep_until(start + static_cast<long>(sent + 1) * char_time);
      for (const auto carried = static_cast<std::size_t>((Clock::now() - start) / char_time); sent < carried; ++sent)
        pty.send(line.substr(sent % line.size(), 1));
    }
  });
  static std::minstd_rand random(7);  // each repetition opens at another point
  std::uniform_int_distribution<long> phase(0, static_cast<long>(line.size()) - 1);
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(char_time * phase(random));  // open anywhere in the line
    tcflush(pty.slave, TCIFLUSH);                            // a real port hears nothing while it is closed
    state.ResumeTiming();
    auto read = boru::read_scale_line(pty.path, 9600);
    if (read != "ST,GS,+0012.40kg") state.SkipWithError("not the whole reading");
    benchmark::DoNotOptimize(read);
  }
  state.counters["line_ms"] = std::chrono::duration<double, std::milli>(char_time * line.size()).count();
}
BENCHMARK(BM_ReadStreamingScale)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(60)
    ->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
