// A raw job of 4 KiB (a receipt) and of 1 MiB through the spooler (a private cupsd and its socket
// backend) to a loopback listener, against the same bytes sent straight to that listener over TCP.
// Both are timed until the listener has the last byte; the spooled case also counts when
// spool_raw_document returned.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "support/cups_fixture.h"
#include "support/loopback_printer.h"
#include "printing/printers.h"

namespace {

using boru::testing::Bytes;
using boru::testing::LoopbackPrinter;
using boru::testing::PrivateCupsd;
using boru::testing::send_to_loopback;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t receipt_size = 4096;
constexpr std::int64_t large_size = std::int64_t{1} << 20;
constexpr auto delivery_timeout = std::chrono::seconds(30);
const char* const queue_name = "boru_bench";

std::unique_ptr<PrivateCupsd> server;
std::unique_ptr<LoopbackPrinter> listener;

Bytes job_bytes(std::int64_t size) {
  Bytes data(static_cast<std::size_t>(size));
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
  return data;
}

// Waits for the next job and checks that it is the whole of `data`.
bool delivered(std::size_t jobs_before, const Bytes& data) {
  const auto job = listener->wait_for_job(jobs_before, delivery_timeout);
  return job && *job == data;
}

void BM_SpoolRawJobToLastByte(benchmark::State& state) {
  const Bytes data = job_bytes(state.range(0));
  double returned_seconds = 0;
  for (auto _ : state) {
    const std::size_t before = listener->job_count();
    const auto start = Clock::now();
    if (!boru::spool_raw_document(queue_name, data)) state.SkipWithError("spooling failed");
    returned_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!delivered(before, data)) state.SkipWithError("the job did not arrive whole");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
  state.counters["spool_returned_ms"] = benchmark::Counter(returned_seconds * 1000, benchmark::Counter::kAvgIterations);
}

void BM_DirectTcpToLastByte(benchmark::State& state) {
  const Bytes data = job_bytes(state.range(0));
  for (auto _ : state) {
    const std::size_t before = listener->job_count();
    if (!send_to_loopback(listener->port(), data)) state.SkipWithError("sending failed");
    if (!delivered(before, data)) state.SkipWithError("the bytes did not arrive whole");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}

BENCHMARK(BM_SpoolRawJobToLastByte)->Arg(receipt_size)->Arg(large_size)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectTcpToLastByte)->Arg(receipt_size)->Arg(large_size)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  auto started = PrivateCupsd::start();
  if (!started) {
    std::fprintf(stderr, "cannot start: %s\n", started.error().c_str());
    return 1;
  }
  server = std::move(*started);
  listener = std::make_unique<LoopbackPrinter>();
  if (auto added = server->add_raw_queue(queue_name, listener->port()); !added) {
    std::fprintf(stderr, "cannot add the queue: %s\n", added.error().c_str());
    return 1;
  }
  server->use_in_this_process();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  listener.reset();
  server.reset();
  return 0;
}
