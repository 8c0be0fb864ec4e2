/*
 * Runs a test relay that accepts connections on a socket file in a fresh temporary folder and
 * opens one server connection for each, passing bytes both ways on a thread per connection. start
 * builds the folder, the stop pipe and the listener, then starts the accepting thread. The
 * destructor closes the pipe's write end, which every poll watches, so the accepting and relaying
 * threads all leave their loops; it then joins them and removes the folder. Each relaying thread
 * keeps the client's last five bytes. Once those equal the final chunk, the server's next
 * readiness starts a hold during which the server side is not read.
 */
#include "support/held_answer_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace boru::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The terminating chunk of chunked transfer encoding: a zero size line followed by an empty
// trailer line.
constexpr std::string_view last_chunk = "0\r\n\r\n";

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

sockaddr_un unix_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most sizeof sun_path - 1 bytes are copied and the address starts zeroed, so the last byte
  // stays a terminator; a longer path is cut short.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

int connect_unix(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_un address = unix_address(path);
  // On failure the socket is closed and -1 returned, which relay takes as the end: its loop never
  // runs.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads what `from` has and writes all of it to `to`; nothing when `from` ended or either failed.
std::optional<std::string> pass(int from, int to) {
  char buffer[16384];
  const ssize_t got = read(from, buffer, sizeof buffer);
  // Zero means end of file and a negative value means an error; both end the relay of this
  // connection.
  if (got <= 0) return std::nullopt;
  for (ssize_t sent = 0; sent < got;) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE;
    // partial sends repeat until all `got` bytes are out.
    const ssize_t n = send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
    if (n < 0) return std::nullopt;
    sent += n;
  }
  return std::string(buffer, static_cast<std::size_t>(got));
}

}  // namespace

std::expected<std::unique_ptr<HeldAnswerRelay>, std::string> HeldAnswerRelay::start(const std::string& server_path,
                                                                                    std::chrono::milliseconds hold) {
  // mkdtemp replaces the six X in place, so afterwards `pattern` names the created folder.
  char pattern[] = "/tmp/boru-relay-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::unexpected(system_error("mkdtemp"));
  // The relay is built before the pipe and listener, so on any failure below the destructor closes
  // what was opened and removes the folder.
  std::unique_ptr<HeldAnswerRelay> relay(new HeldAnswerRelay(pattern, server_path, hold));
  if (pipe2(relay->stop_, O_CLOEXEC) != 0) return std::unexpected(system_error("pipe2"));
  relay->listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (relay->listener_ < 0) return std::unexpected(system_error("socket"));
  const sockaddr_un address = unix_address(relay->socket_path_);
  if (bind(relay->listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(system_error("bind"));
  if (listen(relay->listener_, 16) != 0) return std::unexpected(system_error("listen"));
  relay->acceptor_ = std::thread([raw = relay.get()] { raw->accept_loop(); });
  return relay;
}

HeldAnswerRelay::HeldAnswerRelay(std::filesystem::path dir, std::string server_path, std::chrono::milliseconds hold)
    : dir_(std::move(dir)),
      socket_path_((dir_ / "relay.sock").string()),
      server_path_(std::move(server_path)),
      hold_(hold) {}

HeldAnswerRelay::~HeldAnswerRelay() {
  // Closing the write end makes stop_[0] readable (end of file) for every poll at once, which is
  // how accept_loop and each relay leave.
  if (stop_[1] >= 0) close(stop_[1]);
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& thread : threads_) thread.join();
  for (const int fd : {listener_, stop_[0]})
    if (fd >= 0) close(fd);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void HeldAnswerRelay::accept_loop() {
  for (;;) {
    pollfd fds[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // An interrupted poll loops; any other poll failure ends accepting.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, client] { relay(client); });
  }
}

void HeldAnswerRelay::relay(int client) {
  // When the server connection fails, the loop is skipped and the client is closed at once.
  const int server = connect_unix(server_path_);
  // Holds at most five bytes, which is enough to match last_chunk even when it arrives split
  // across reads.
  std::string sent_tail;    // the last bytes the client sent
  bool answer_due = false;  // the client ended a document and the server has not answered yet
  std::optional<Clock::time_point> held_until;
  while (server >= 0) {
    const bool holding = held_until && Clock::now() < *held_until;
    // Once the hold time has passed, the hold and answer_due are cleared together, so the held
    // answer passes on this round and later server bytes pass at once until another document ends.
    if (held_until && !holding) {
      held_until.reset();
      answer_due = false;
    }
    // During a hold the server entry asks for no events, so the answer stays unread in its socket
    // while the client and stop pipe are still watched.
    pollfd fds[] = {{client, POLLIN, 0}, {server, static_cast<short>(holding ? 0 : POLLIN), 0}, {stop_[0], POLLIN, 0}};
    // Example: with 120.4 ms of the hold left, ceil gives 121, so poll never wakes before the hold
    // is over.
    const int timeout = holding
        ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*held_until - Clock::now()).count())
        : -1;
    if (poll(fds, 3, timeout) < 0 && errno != EINTR) break;
    if (fds[2].revents != 0) break;
    if (fds[0].revents != 0) {
      const auto bytes = pass(client, server);
      if (!bytes) break;
      sent_tail += *bytes;
      // Example: a read ending in "0\r\n" followed by one of "\r\n" leaves the tail "0\r\n\r\n",
      // so answer_due becomes true.
      if (sent_tail.size() > last_chunk.size()) sent_tail.erase(0, sent_tail.size() - last_chunk.size());
      answer_due = sent_tail == last_chunk;
    }
    if (fds[1].revents != 0) {
      // The server's first readiness after a document's end starts the hold instead of reading;
      // continue skips the read.
      if (answer_due && !held_until) {
        held_until = Clock::now() + hold_;
        continue;
      }
      // Either side ending or failing breaks the loop, and both sockets are closed below.
      if (!pass(server, client)) break;
    }
  }
  if (server >= 0) close(server);
  close(client);
}

}  // namespace boru::testing
