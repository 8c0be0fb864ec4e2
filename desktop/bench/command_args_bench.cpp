// Reading the arguments of a `print_raw` call whose `data` is a 150 KB receipt raster, from the
// JSON the bridge hands over. Goal: the argument reading adds under 5 ms to the page's call.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "commands/command_args.h"

namespace {

std::string print_call_text(std::size_t bytes) {
  std::string text = R"({"kind":"network","address":"127.0.0.1:9100","data":[)";
  for (std::size_t i = 0; i < bytes; ++i) {
    if (i != 0) text += ',';
    text += std::to_string((i * 37) % 256);
  }
  text += "]}";
  return text;
}

void BM_ReadPrintRawArgs(benchmark::State& state) {
  const webshell::CommandBody body = webshell::Json::parse(print_call_text(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    auto args = boru::read_print_raw_args("print_raw", body);
    if (!args) state.SkipWithError(args.error().c_str());
    benchmark::DoNotOptimize(args);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}

// For comparison: parsing the same call from its JSON text, as the bridge does before the handler.
void BM_ParsePrintRawText(benchmark::State& state) {
  const std::string text = print_call_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(webshell::Json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ParsePrintRawText)
    ->Arg(150 * 1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadPrintRawArgs)
    ->Arg(150 * 1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
