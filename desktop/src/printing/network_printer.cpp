#include "printing/network_printer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <utility>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "printing/socket_address.h"

namespace boru {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto connect_timeout = 4s;
constexpr auto write_stall_timeout = 10s;
// How often the end of a job looks at what the printer has acknowledged, at first and at most.
constexpr auto first_ack_check = 1ms;
constexpr auto last_ack_check = 10ms;

// The system's message for an error code, as the page shows it.
std::string os_error_text(int code) {
  char buffer[256];
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

// Owns one socket and closes it on every path.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

enum class Wait { Ready, TimedOut };

// Waits until the socket has one of `events` or the deadline passes; interrupted waits go on with
// the time that is left. No events: a plain pause. The error is an errno value.
std::expected<Wait, int> wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return Wait::TimedOut;
    pollfd entry{.fd = events != 0 ? fd : -1, .events = events, .revents = 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return Wait::Ready;
    if (ready == 0) return Wait::TimedOut;
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<Wait, int> wait_writable(int fd, Clock::time_point deadline) { return wait_for(fd, POLLOUT, deadline); }

bool connected_to_itself(int fd) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t local_length = sizeof local;
  socklen_t peer_length = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
    return false;
  return local_length == peer_length && std::memcmp(&local, &peer, local_length) == 0;
}

std::expected<Socket, std::string> connect_to(const SocketAddress& address) {
  Socket connection(::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (connection.fd() < 0) return std::unexpected(os_error_text(errno));
  if (::connect(connection.fd(), address.get(), address.length) == 0) return connection;
  // An interrupted non-blocking connect goes on in the background, like one in progress.
  if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(os_error_text(errno));

  const auto waited = wait_writable(connection.fd(), Clock::now() + connect_timeout);
  if (!waited) return std::unexpected(os_error_text(waited.error()));
  if (*waited == Wait::TimedOut) return std::unexpected(std::string("connection timed out"));
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(connection.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) return std::unexpected(os_error_text(error));
  // A port of the loopback's ephemeral range with no listener can be reached by this very socket
  // (a simultaneous open with itself): nobody is there, as for a refused connection.
  if (connected_to_itself(connection.fd())) return std::unexpected(os_error_text(ECONNREFUSED));
  return connection;
}

// Hands the bytes to the system until it has taken all of them. MSG_NOSIGNAL: a printer that
// hangs up must fail the write, not raise SIGPIPE in the shell.
std::expected<void, std::string> write_all(const Socket& connection, std::span<const std::uint8_t> data) {
  auto deadline = Clock::now() + write_stall_timeout;
  while (!data.empty()) {
    const ssize_t sent = ::send(connection.fd(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data = data.subspan(static_cast<std::size_t>(sent));
      deadline = Clock::now() + write_stall_timeout;
    } else if (sent == 0) {
      return std::unexpected(std::string("failed to write whole buffer"));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const auto waited = wait_writable(connection.fd(), deadline);
      if (!waited) return std::unexpected(os_error_text(waited.error()));
      if (*waited == Wait::TimedOut) return std::unexpected(os_error_text(ETIMEDOUT));
    } else if (errno != EINTR) {
      return std::unexpected(os_error_text(errno));
    }
  }
  return {};
}

// Reads and drops what the printer has sent so far; true once it has closed its side.
std::expected<bool, int> drain_input(const Socket& connection) {
  std::uint8_t discarded[4096];
  for (;;) {
    const ssize_t got = ::recv(connection.fd(), discarded, sizeof discarded, 0);
    if (got == 0) return true;
    if (got > 0) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return std::unexpected(errno);
  }
}

// The bytes of the job that the printer's end has not acknowledged yet. Once the sending side is
// shut, the system counts its end of stream as one more, whose acknowledgement the printer may
// delay: the job's bytes do not wait for it.
std::expected<int, int> unacknowledged(const Socket& connection) {
  int queued = 0;
  if (::ioctl(connection.fd(), SIOCOUTQ, &queued) != 0) return std::unexpected(errno);
  return std::max(queued - 1, 0);
}

// Ends the sending side and waits until the printer's end has acknowledged every byte. Whatever
// the printer sends meanwhile is read and dropped: closing with unread input would make the system
// reset the connection and throw away what is still queued. Progress is the printer taking more of
// the job; none for 10 s fails as a stalled write does.
std::expected<void, std::string> finish_job(const Socket& connection) {
  if (::shutdown(connection.fd(), SHUT_WR) != 0) return std::unexpected(os_error_text(errno));
  auto deadline = Clock::now() + write_stall_timeout;
  std::chrono::milliseconds pause = first_ack_check;
  int left = std::numeric_limits<int>::max();
  bool printer_closed = false;
  for (;;) {
    const auto queued = unacknowledged(connection);
    if (!queued) return std::unexpected(os_error_text(queued.error()));
    if (*queued == 0) break;
    if (*queued < left) {
      left = *queued;
      deadline = Clock::now() + write_stall_timeout;
    }
    const auto closed = drain_input(connection);
    if (!closed) return std::unexpected(os_error_text(closed.error()));
    printer_closed = printer_closed || *closed;
    if (Clock::now() >= deadline) return std::unexpected(os_error_text(ETIMEDOUT));
    // A printer that has closed its side always reads as ready: only pause then.
    const auto waited =
        wait_for(connection.fd(), printer_closed ? 0 : POLLIN, std::min(deadline, Clock::now() + pause));
    if (!waited) return std::unexpected(os_error_text(waited.error()));
    pause = std::min(pause * 2, std::chrono::milliseconds(last_ack_check));
  }
  // What came in since the last look, so that the close does not reset the connection.
  drain_input(connection);
  return {};
}

}  // namespace

std::string network_printer_target(std::string_view address) {
  std::string target(address);
  if (target.find(':') == std::string::npos) target += ":9100";
  return target;
}

std::expected<void, std::string> send_raw_to_network_printer(std::string_view address,
                                                             std::span<const std::uint8_t> data) {
  const auto target = parse_socket_address(network_printer_target(address));
  if (!target) return std::unexpected("آدرس نامعتبر: " + target.error());
  const auto connection = connect_to(*target);
  if (!connection) return std::unexpected("اتصال به چاپگر: " + connection.error());
  if (auto written = write_all(*connection, data); !written) return written;
  return finish_job(*connection);
}

}  // namespace boru
