#include "printing/network_printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <expected>
#include <fstream>
#include <initializer_list>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/loopback_printer.h"
#include "printing/socket_address.h"

namespace boru {
namespace {

using boru::testing::LoopbackPrinter;
using boru::testing::PrinterHabits;
using boru::testing::ScopedFd;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string invalid_address = "آدرس نامعتبر: invalid socket address syntax";
const std::string connect_failed = "اتصال به چاپگر: ";
const std::string stalled = "Connection timed out (os error 110)";

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(NetworkPrinterTarget, AddsThePrinterPortOnlyWhenTheAddressHoldsNoColon) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"192.168.1.50", "192.168.1.50:9100"},
      {"192.168.1.50:9100", "192.168.1.50:9100"},
      {"192.168.1.50:631", "192.168.1.50:631"},
      {"printer", "printer:9100"},
      {"fe80::1", "fe80::1"},
      {"[fe80::1]:9100", "[fe80::1]:9100"},
      {"", ":9100"},
      {" 10.0.0.1", " 10.0.0.1:9100"},
  };
  for (const auto& [address, target] : cases) {
    EXPECT_EQ(network_printer_target(address), target) << address;
  }
}

TEST(SocketAddress, ParsesNumericForms) {
  const auto v4 = parse_socket_address("192.168.1.50:9100");
  ASSERT_TRUE(v4.has_value());
  ASSERT_EQ(v4->family(), AF_INET);
  const auto* in = reinterpret_cast<const sockaddr_in*>(v4->get());
  EXPECT_EQ(ntohs(in->sin_port), 9100);
  EXPECT_EQ(ntohl(in->sin_addr.s_addr), 0xC0A80132u);
  EXPECT_EQ(v4->length, sizeof(sockaddr_in));

  const auto v6 = parse_socket_address("[fe80::1]:65535");
  ASSERT_TRUE(v6.has_value());
  ASSERT_EQ(v6->family(), AF_INET6);
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(v6->get());
  EXPECT_EQ(ntohs(in6->sin6_port), 65535);
  EXPECT_EQ(in6->sin6_addr.s6_addr[0], 0xfe);
  EXPECT_EQ(in6->sin6_addr.s6_addr[15], 1);

  for (const char* text :
       {"0.0.0.0:0", "255.255.255.255:65535", "10.0.0.1:09100", "[::]:1", "[::ffff:10.0.0.1]:9100"}) {
    EXPECT_TRUE(parse_socket_address(text).has_value()) << text;
  }
}

TEST(SocketAddress, RefusesEverythingElse) {
  for (const char* text : {"",
                           ":9100",
                           "printer:9100",
                           "localhost:9100",
                           "fe80::1",
                           "::1:9100",
                           "[::1]",
                           "[::1]9100",
                           "[::1]:",
                           "[printer]:9100",
                           "[fe80::1%lo]:9100",
                           "127.0.0.1",
                           "127.0.0.1:",
                           "127.0.0.1:65536",
                           "127.0.0.1:-1",
                           "127.0.0.1:+80",
                           "127.0.0.1: 80",
                           "127.0.0.1:80 ",
                           " 127.0.0.1:80",
                           "127.0.0.1 :9100",
                           "256.0.0.1:9100",
                           "1.2.3:9100",
                           "1.2.3.4.5:9100",
                           "1..3.4:9100",
                           "01.2.3.4:9100",
                           "1.2.3.0x4:9100",
                           "1.2.3.4:80:80",
                           "1.2.3.4:99999999999"}) {
    const auto parsed = parse_socket_address(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), "invalid socket address syntax") << text;
  }
  // The system would read these only up to the NUL, and so reach another address.
  using namespace std::string_literals;
  for (const std::string& text : {"[::1\0junk]:9100"s, "127.0.0.1\0:9100"s}) {
    EXPECT_FALSE(parse_socket_address(text).has_value());
  }
}

TEST(NetworkPrinter, RefusesAddressesThatAreNotNumericSocketAddresses) {
  for (const char* address : {"printer.local", "localhost", "fe80::1", "", " 127.0.0.1", "127.0.0.1 ", "[::1]"}) {
    const auto sent = send_raw_to_network_printer(address, pattern(3));
    ASSERT_FALSE(sent.has_value()) << address;
    EXPECT_EQ(sent.error(), invalid_address) << address;
  }
}

TEST(NetworkPrinter, DeliversTheBytesUnchanged) {
  LoopbackPrinter printer;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{16} << 20}) {
    const auto data = pattern(size);
    const auto sent = send_raw_to_network_printer(printer.address(), data);
    ASSERT_TRUE(sent.has_value()) << sent.error();
    EXPECT_EQ(printer.next_job(), data) << size << " bytes";
  }
}

TEST(NetworkPrinter, EveryByteReachesAPrinterThatTalksBack) {
  using Status = PrinterHabits::Status;
  for (const Status status : {Status::None, Status::AtAccept, Status::MidJob}) {
    for (const std::size_t size : {std::size_t{2} << 10, std::size_t{150000}}) {
      for (const int receive_buffer : {4096, 0}) {
        SCOPED_TRACE(::testing::Message() << "status " << static_cast<int>(status) << ", " << size
                                          << " bytes, receive buffer " << receive_buffer);
        LoopbackPrinter printer(PrinterHabits{.status = status, .receive_buffer = receive_buffer});
        const auto data = pattern(size);
        const auto sent = send_raw_to_network_printer(printer.address(), data);
        EXPECT_TRUE(sent.has_value()) << sent.error();
        const auto job = printer.wait_for_job(0, 20s);
        ASSERT_TRUE(job.has_value());
        EXPECT_EQ(job->size(), size);
        EXPECT_TRUE(*job == data);
      }
    }
  }
}

// Sends a job of each size `calls` times: each call must succeed, and the printer has the job whole.
void expect_whole_jobs(LoopbackPrinter& printer, std::initializer_list<std::size_t> sizes, int calls) {
  for (const std::size_t size : sizes) {
    const auto data = pattern(size);
    for (int call = 0; call < calls; ++call) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, call " << call);
      const auto sent = send_raw_to_network_printer(printer.address(), data);
      EXPECT_TRUE(sent.has_value()) << sent.error();
      const auto job = printer.next_job();
      EXPECT_EQ(job.size(), size);
      EXPECT_TRUE(job == data);
    }
  }
}

TEST(NetworkPrinter, APrinterThatReportsWhilePrintingGetsTheWholeJob) {
  // Its large receive buffer acknowledges the end of the job long before it has printed it: it
  // goes on printing, and reporting, after that.
  LoopbackPrinter printer(PrinterHabits{.status = PrinterHabits::Status::Every16KiB, .receive_buffer = 262144});
  expect_whole_jobs(printer, {300000, std::size_t{5} << 20}, 3);
}

TEST(NetworkPrinter, APrinterThatResetsAfterReadingTheWholeJobHasIt) {
  // Whether its system acknowledges the last bytes before the reset goes out is a race: many calls.
  LoopbackPrinter printer(PrinterHabits{.resets_at_close = true});
  expect_whole_jobs(printer, {300000, std::size_t{1} << 20}, 40);
}

TEST(NetworkPrinter, APrinterThatHangsUpBeforeTakingTheWholeJobFails) {
  // Its small receive buffer keeps most of the job on the sender's side when it hangs up.
  constexpr std::size_t taken = 100000;
  for (const bool resets : {false, true}) {
    SCOPED_TRACE(resets ? "with a reset" : "with the ordinary close");
    LoopbackPrinter printer(PrinterHabits{.receive_buffer = 8192, .reads_at_most = taken, .resets_at_close = resets});
    const auto sent = send_raw_to_network_printer(printer.address(), pattern(300000));
    ASSERT_FALSE(sent.has_value());
    EXPECT_THAT(sent.error(), ::testing::AnyOf("Connection reset by peer (os error 104)", "Broken pipe (os error 32)"));
    EXPECT_EQ(printer.next_job_size(), taken);
  }
}

TEST(NetworkPrinter, APrinterThatKeepsItsSideOpenAfterTakingEverythingIsASuccess) {
  LoopbackPrinter printer(PrinterHabits{.keeps_open = true});
  const auto data = pattern(150000);
  const auto start = Clock::now();
  const auto sent = send_raw_to_network_printer(printer.address(), data);
  ASSERT_TRUE(sent.has_value()) << sent.error();
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(printer.next_job(), data);
}

TEST(NetworkPrinter, APrinterThatStopsReadingAtTheEndTripsTheBound) {
  // Accepted by the system and never read, through a small receive buffer: the whole job fits in
  // the sender's buffers, and most of it never leaves them.
  const auto listener = boru::testing::listen_loopback(4, AF_INET, 0, 4096);
  const auto start = Clock::now();
  const auto sent = send_raw_to_network_printer(listener.address(), pattern(16 << 10));
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), stalled);
  EXPECT_GE(waited, 10s);
  EXPECT_LT(waited, 20s);
}

// Out of paper for longer than the bound, then printing again.
struct PaperOutCase {
  const char* name;
  std::size_t size;
  friend void PrintTo(const PaperOutCase& test, std::ostream* out) { *out << test.size << " bytes"; }
};

class PaperOutPrinter : public ::testing::TestWithParam<PaperOutCase> {};

TEST_P(PaperOutPrinter, FailsWithinTheBoundAndGetsNoMoreOfTheJobThanItsBufferHeld) {
  LoopbackPrinter printer(PrinterHabits{.receive_buffer = 8192, .pause_before_reading = 13s});
  const auto data = pattern(GetParam().size);
  const auto start = Clock::now();
  const auto sent = send_raw_to_network_printer(printer.address(), data);
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), stalled);
  EXPECT_GE(waited, 10s);
  EXPECT_LT(waited, 12s);
  const auto job = printer.wait_for_job(0, 20s);
  ASSERT_TRUE(job.has_value());
  EXPECT_LE(job->size(), static_cast<std::size_t>(printer.receive_buffer()));
  EXPECT_TRUE(std::equal(job->begin(), job->end(), data.begin()));
}

// The first job stays in the sender's buffers and fails in the wait at the end of the job; the
// second fills them and fails while writing.
INSTANTIATE_TEST_SUITE_P(NetworkPrinter, PaperOutPrinter,
                         ::testing::Values(PaperOutCase{"AJobThatFitsInTheBuffers", 300000},
                                           PaperOutCase{"AJobThatDoesNot", std::size_t{20} << 20}),
                         [](const auto& test) { return std::string(test.param.name); });

// Brings up the loopback interface of this thread's network namespace.
bool loopback_up() {
  const ScopedFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(fd.get(), SIOCGIFFLAGS, &request) != 0) return false;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  return ::ioctl(fd.get(), SIOCSIFFLAGS, &request) == 0;
}

TEST(NetworkPrinter, AConnectionToItselfIsRefused) {
  // In a network namespace of its own whose ephemeral range is the one port 40000, a connection to
  // that port with no listener is made from that port: the socket opens a connection to itself.
  std::optional<std::expected<void, std::string>> sent;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0 || !loopback_up()) return;
    std::ofstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range << "40000 40000" << std::endl;
    if (!range) return;
    sent = send_raw_to_network_printer("127.0.0.1:40000", pattern(3));
  }).join();
  if (!sent) GTEST_SKIP() << "needs a network namespace of its own";
  ASSERT_FALSE(sent->has_value());
  EXPECT_EQ(sent->error(), connect_failed + "Connection refused (os error 111)");
}

TEST(NetworkPrinter, DeliversToABracketedIpv6Address) {
  LoopbackPrinter printer(AF_INET6);
  const auto data = pattern(4096);
  const auto sent = send_raw_to_network_printer(printer.address(), data);
  ASSERT_TRUE(sent.has_value()) << sent.error();
  EXPECT_EQ(printer.next_job(), data);
}

TEST(NetworkPrinter, RefusedConnectionFailsAtOnceWithTheSystemText) {
  // Bound but not listening: the port is held, and a connection to it is refused.
  const auto closed = boru::testing::bind_loopback();
  const auto start = Clock::now();
  const auto sent = send_raw_to_network_printer(closed.address(), pattern(3));
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), connect_failed + "Connection refused (os error 111)");
  EXPECT_LT(Clock::now() - start, 2s);
}

// Connects to `address` without blocking; true when the connection was established within 200 ms.
bool connects_soon(const boru::testing::BoundSocket& listener, std::vector<ScopedFd>& held) {
  ScopedFd client(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(listener.port);
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int rc = ::connect(client.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target);
  bool established = rc == 0;
  if (!established) {
    pollfd entry{.fd = client.get(), .events = POLLOUT, .revents = 0};
    established = ::poll(&entry, 1, 200) == 1;
  }
  held.push_back(std::move(client));
  return established;
}

TEST(NetworkPrinter, UnansweredConnectionTimesOutAfterFourSeconds) {
  // A listener whose accept queue is full drops further connection requests unanswered.
  const auto listener = boru::testing::listen_loopback(0);
  std::vector<ScopedFd> held;
  while (connects_soon(listener, held)) ASSERT_LT(held.size(), 16u) << "accept queue never filled";

  const auto start = Clock::now();
  const auto sent = send_raw_to_network_printer(listener.address(), pattern(3));
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), connect_failed + "connection timed out");
  EXPECT_GE(waited, 3900ms);
  EXPECT_LT(waited, 8s);
}

TEST(NetworkPrinter, PrinterThatStopsReadingTripsTheWriteBound) {
  // Accepted by the system and never read: the socket buffers fill, then nothing moves.
  const auto listener = boru::testing::listen_loopback(4);
  const auto start = Clock::now();
  const auto sent = send_raw_to_network_printer(listener.address(), pattern(std::size_t{64} << 20));
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), stalled);
  EXPECT_GE(Clock::now() - start, 10s);
}

TEST(NetworkPrinter, PrinterThatHangsUpFailsTheWriteWithoutASignal) {
  const auto listener = boru::testing::listen_loopback(4);
  auto sending = std::async(std::launch::async, [&] {
    return send_raw_to_network_printer(listener.address(), pattern(std::size_t{64} << 20));
  });
  {
    // Ends its side, then resets the connection while the sender waits on full buffers: the
    // sender's next write then fails with a broken pipe, which would raise SIGPIPE.
    const ScopedFd connection(::accept(listener.fd.get(), nullptr, nullptr));
    ASSERT_GE(connection.get(), 0);
    std::this_thread::sleep_for(200ms);
    ::shutdown(connection.get(), SHUT_WR);
    const linger reset{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  const auto sent = sending.get();
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), "Broken pipe (os error 32)");
}

}  // namespace
}  // namespace boru
