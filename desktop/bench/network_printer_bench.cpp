// 16 MiB through send_raw_to_network_printer to a loopback reader, against a plain blocking
// write loop over a socket to the same reader. Goal: at least 0.9 of the plain loop's throughput.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback_printer.h"
#include "network_printer.h"

namespace {

using boru::testing::LoopbackPrinter;
using boru::testing::ScopedFd;

const std::vector<std::uint8_t>& job() {
  static const std::vector<std::uint8_t> bytes(std::size_t{16} << 20, 0x5A);
  return bytes;
}

void plain_write_loop(const char* host, std::uint16_t port, const std::vector<std::uint8_t>& data) {
  const ScopedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  ::inet_pton(AF_INET, host, &target.sin_addr);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    throw std::runtime_error("connect failed");
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write failed");
    done += static_cast<std::size_t>(n);
  }
}

void BM_PlainWriteLoop(benchmark::State& state) {
  LoopbackPrinter printer(AF_INET, false);
  for (auto _ : state) {
    plain_write_loop("127.0.0.1", printer.port(), job());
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
