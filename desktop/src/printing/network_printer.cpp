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
// The longest the printer may take no byte of the job, and the longest it may go on reporting
// once it has the whole job.
constexpr auto stall_timeout = 10s;
// How often the end of a job looks at what the printer has acknowledged: soon at first, since a
// printer that reads at once acknowledges within about a round trip, then less and less often.
constexpr auto first_ack_check = 50us;
constexpr auto last_ack_check = 10ms;
// How long a printer with the whole job may stay silent before the shell closes. A printer that
// reports while it prints may hold each report back until the shell acknowledges the one before,
// and Linux delays an acknowledgement by up to 200 ms; 300 ms outlasts that and a round trip.
constexpr auto quiet_time = 300ms;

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
  // The close then drops whatever the system still holds to send and resets the connection.
  void reset_on_close() const {
    const linger reset{.l_onoff = 1, .l_linger = 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }

 private:
  int fd_;
};

enum class Wait { Ready, TimedOut };

// Waits until the socket has one of `events` or the deadline passes; interrupted waits go on with
// the time that is left. No events: a plain pause. The error is an errno value.
std::expected<Wait, int> wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left <= 0ns) return Wait::TimedOut;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
    const timespec timeout{.tv_sec = seconds.count(), .tv_nsec = (left - seconds).count()};
    pollfd entry{.fd = events != 0 ? fd : -1, .events = events, .revents = 0};
    const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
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
  auto deadline = Clock::now() + stall_timeout;
  while (!data.empty()) {
    const ssize_t sent = ::send(connection.fd(), data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data = data.subspan(static_cast<std::size_t>(sent));
      deadline = Clock::now() + stall_timeout;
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

// What reading the printer's bytes found.
struct Input {
  bool arrived = false;  // some bytes came
  bool closed = false;   // the printer has closed its side
};

// Reads and drops what the printer has sent so far, until nothing is left or the deadline passes.
std::expected<Input, int> drain_input(const Socket& connection, Clock::time_point deadline) {
  std::uint8_t discarded[4096];
  Input input;
  while (Clock::now() < deadline) {
    const ssize_t got = ::recv(connection.fd(), discarded, sizeof discarded, 0);
    if (got == 0) {
      input.closed = true;
      break;
    }
    if (got > 0) {
      input.arrived = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else if (errno != EINTR) {
      return std::unexpected(errno);
    }
  }
  return input;
}

// The bytes of the job that the printer's end has not acknowledged yet.
std::expected<int, int> unacknowledged(const Socket& connection) {
  int queued = 0;
  if (::ioctl(connection.fd(), SIOCOUTQ, &queued) != 0) return std::unexpected(errno);
  return queued;
}

// Waits, with the stream still open, until the printer's end has acknowledged every byte. A
// printer that resets once it has read the end of the stream may do so before its system has
// acknowledged the last bytes, and Linux ignores an acknowledgement that comes with a reset: ending
// the stream only now keeps what it does then from unsaying the job. Whatever the printer sends
// meanwhile is read and dropped, so that it cannot fill the buffers. Progress is the printer taking
// more of the job; none for 10 s fails as a stalled write does. The count is read after the
// printer's bytes, so a reset that follows the last acknowledgement does not fail the job.
std::expected<void, std::string> wait_acknowledged(const Socket& connection) {
  auto deadline = Clock::now() + stall_timeout;
  std::chrono::microseconds pause = first_ack_check;
  int left = std::numeric_limits<int>::max();
  bool printer_closed = false;
  for (;;) {
    const auto input = drain_input(connection, deadline);
    const auto queued = unacknowledged(connection);
    if (!queued) return std::unexpected(os_error_text(queued.error()));
    if (*queued == 0) return {};
    if (!input) return std::unexpected(os_error_text(input.error()));
    printer_closed = printer_closed || input->closed;
    if (*queued < left) {
      left = *queued;
      deadline = Clock::now() + stall_timeout;
    }
    if (Clock::now() >= deadline) return std::unexpected(os_error_text(ETIMEDOUT));
    // A printer that has closed its side always reads as ready: only pause then.
    const auto waited =
        wait_for(connection.fd(), printer_closed ? 0 : POLLIN, std::min(deadline, Clock::now() + pause));
    if (!waited) return std::unexpected(os_error_text(waited.error()));
    pause = std::min<std::chrono::microseconds>(pause * 2, last_ack_check);
  }
}

// Ends the stream of an acknowledged job and reads and drops what the printer still reports until
// it closes its side or stays quiet, for at most the bound: after the close, the system would
// answer its next report with a reset, and a printer may give up a job it is still printing then.
// The printer has the whole job, so nothing here fails it.
void let_printer_finish(const Socket& connection) {
  if (::shutdown(connection.fd(), SHUT_WR) != 0) return;
  const auto deadline = Clock::now() + stall_timeout;
  auto quiet_until = Clock::now() + quiet_time;
  for (;;) {
    const auto waited = wait_for(connection.fd(), POLLIN, std::min(deadline, quiet_until));
    if (!waited || *waited == Wait::TimedOut) return;
    const auto input = drain_input(connection, deadline);
    if (!input || input->closed) return;
    if (input->arrived) quiet_until = Clock::now() + quiet_time;
  }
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
  auto delivered = write_all(*connection, data);
  if (delivered) delivered = wait_acknowledged(*connection);
  if (delivered) {
    let_printer_finish(*connection);
  } else {
    // Nothing more of a failed job may come out, or a cashier who prints again gets it twice.
    connection->reset_on_close();
  }
  return delivered;
}

}  // namespace boru
