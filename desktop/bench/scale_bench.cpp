// The cost of one read_scale call: from a press-to-send scale's sending its line to the answer,
// for a short line and for one of the largest size; of opening and closing alone; and the time a
// streaming scale takes to give a whole reading.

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

// A call whose scale sends `bytes` in one piece 300 ms after the call began, once the port has
// been quiet long enough that they begin a line: the time from the sending to the answer.
void time_pressed_line(benchmark::State& state, const std::string& bytes, const std::string& reading) {
  PtyPair pty;
  for (auto _ : state) {
    Clock::time_point sent;
    std::jthread scale([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      sent = Clock::now();
      pty.send(bytes);
    });
    auto line = boru::read_scale_line(pty.path, 9600);
    const auto answered = Clock::now();
    scale.join();
    if (line != reading) state.SkipWithError("not the reading");
    state.SetIterationTime(std::chrono::duration<double>(answered - sent).count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadPressedLine(benchmark::State& state) {
  time_pressed_line(state, "  ST,GS,+0012.40 kg\r\n", "ST,GS,+0012.40 kg");
}
BENCHMARK(BM_ReadPressedLine)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(20);

void BM_OpenAndCloseSerialStream(benchmark::State& state) {
  PtyPair pty;
  for (auto _ : state) {
    auto stream = boru::open_serial_stream(boru::new_serial_settings(pty.path, 9600));
    if (!stream) state.SkipWithError(stream.error().description.c_str());
    benchmark::DoNotOptimize(stream);
  }
}
BENCHMARK(BM_OpenAndCloseSerialStream);

// A line of the largest size, sent in one piece after the line feed of the line before (faster
// than the line would carry it): what the line reader costs per byte.
void BM_ReadLongestScaleLine(benchmark::State& state) {
  const std::string reading(boru::max_scale_line - 2, '7');
  time_pressed_line(state, "\n" + reading + "\r\n", reading);
}
BENCHMARK(BM_ReadLongestScaleLine)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(10);

// A scale streaming its reading without a pause at 9600 baud, opened wherever its line happens
// to be: the time from the call to the answer, against the time the line takes on the wire
// (the counter line_ms). The answer waits for the port to settle, then for the next line's
// beginning.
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
    tcflush(pty.slave, TCIFLUSH);  // a port that hears nothing while closed (the reader's purge does as much)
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
