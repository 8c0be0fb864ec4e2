#include "network_printer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "socket_address.h"

namespace boru {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto connect_timeout = 4s;
constexpr auto write_stall_timeout = 10s;

// The system's message for an error code, as the page shows it.
std::string os_error_text(int code) {
  char buffer[256];
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

// Owns one socket and closes it, with no shutdown, on every path.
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

enum class Wait { ready, timed_out };

// Waits until the socket can be written or the deadline passes; interrupted waits go on with the
// time that is left. The error is an errno value.
std::expected<Wait, int> wait_writable(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return Wait::timed_out;
    pollfd entry{.fd = fd, .events = POLLOUT, .revents = 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return Wait::ready;
    if (ready == 0) return Wait::timed_out;
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<Socket, std::string> connect_to(const SocketAddress& address) {
  Socket connection(::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (connection.fd() < 0) return std::unexpected(os_error_text(errno));
  if (::connect(connection.fd(), address.get(), address.length) == 0) return connection;
  // An interrupted non-blocking connect goes on in the background, like one in progress.
  if (errno != EINPROGRESS && errno != EINTR) return std::unexpected(os_error_text(errno));

  const auto waited = wait_writable(connection.fd(), Clock::now() + connect_timeout);
  if (!waited) return std::unexpected(os_error_text(waited.error()));
  if (*waited == Wait::timed_out) return std::unexpected(std::string("connection timed out"));
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(connection.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) return std::unexpected(os_error_text(error));
  return connection;
}

// Hands the bytes to the system until it has taken all of them. MSG_NOSIGNAL: a printer that
// hangs up must fail the write, not raise SIGPIPE in the shell.
std::expected<void, std::string> write_all(const Socket& connection,
                                           std::span<const std::uint8_t> data) {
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
      if (*waited == Wait::timed_out) return std::unexpected(os_error_text(ETIMEDOUT));
    } else if (errno != EINTR) {
      return std::unexpected(os_error_text(errno));
    }
  }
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
  return write_all(*connection, data);
}

}  // namespace boru
