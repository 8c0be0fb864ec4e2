/*
 * Provides loopback TCP helpers and a raw printer for tests. ScopedFd owns one descriptor and
 * closes it when destroyed or replaced; bind_loopback and listen_loopback return a BoundSocket
 * whose port is read back from the system. LoopbackPrinter's constructor listens and starts serve
 * on its own thread. That thread accepts one connection at a time, may pause, reads it as one job
 * as its habits allow, and appends the job to jobs_ under mutex_, waking waiters on arrived_. The
 * destructor sets stopping_ and shuts down both the connection being read and the listener, so
 * that read and accept return; it then joins the thread.
 */
#include "support/loopback_printer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

namespace boru::testing {

// The moved-from object is left holding -1, so only one of the two ever closes the descriptor.
ScopedFd::ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ScopedFd& ScopedFd::operator=(ScopedFd&& other) noexcept {
  // The self-move check keeps the descriptor from being closed while it is also being kept.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ScopedFd::~ScopedFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string BoundSocket::address() const {
  // The IPv6 literal goes in brackets so that the colon before the port cannot be misread.
  const std::string host = family == AF_INET6 ? "[::1]" : "127.0.0.1";
  return host + ":" + std::to_string(port);
}

BoundSocket bind_loopback(int family, std::uint16_t port) {
  BoundSocket out;
  out.family = family;
  out.fd = ScopedFd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (out.fd.get() < 0) throw std::runtime_error(std::strerror(errno));
  if (port != 0) {
    // A fixed port is bound again by the next test while closed connections linger.
    const int on = 1;
    ::setsockopt(out.fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  // sockaddr_storage fits either address form, so one bind and one getsockname call serve both
  // families.
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(port);
    std::memcpy(&storage, &v6, sizeof v6);
    length = sizeof v6;
  } else {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(port);
    std::memcpy(&storage, &v4, sizeof v4);
    length = sizeof v4;
  }
  auto* address = reinterpret_cast<sockaddr*>(&storage);
  // getsockname overwrites the address with the bound one, giving the port the system chose when
  // `port` was 0.
  if (::bind(out.fd.get(), address, length) != 0 || ::getsockname(out.fd.get(), address, &length) != 0) {
    throw std::runtime_error(std::strerror(errno));
  }
  // The port lies at the same offset in both address forms.
  out.port = ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  return out;
}

BoundSocket listen_loopback(int backlog, int family, std::uint16_t port, int receive_buffer) {
  BoundSocket out = bind_loopback(family, port);
  // Set before listening, so that the window offered at the handshake already follows it.
  if (receive_buffer > 0 &&
      ::setsockopt(out.fd.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) != 0)
    throw std::runtime_error(std::strerror(errno));
  if (::listen(out.fd.get(), backlog) != 0) throw std::runtime_error(std::strerror(errno));
  return out;
}

bool send_to_loopback(std::uint16_t port, std::span<const std::uint8_t> data) {
  // If socket fails, the descriptor is -1, connect on it fails, and the function returns false.
  const ScopedFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    return false;
  }
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
    // EINTR retries the write; a write of zero bytes counts as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// thread_ is the last member declared, so serve starts only after socket_, habits_, the mutex and
// the job list exist.
LoopbackPrinter::LoopbackPrinter(int family, bool keep_bytes, std::uint16_t port, PrinterHabits habits)
    : socket_(listen_loopback(16, family, port, habits.receive_buffer)),
      keep_bytes_(keep_bytes),
      habits_(habits),
      thread_([this] { serve(); }) {}

LoopbackPrinter::~LoopbackPrinter() {
  {
    // A sender that never closes its side must not hold the printer up.
    const std::lock_guard lock(mutex_);
    // Set under the lock so that serve, after its next accept, and the pause's wait predicate both
    // see it.
    stopping_ = true;
    // Shutting down the connection being read makes its blocking read return, which ends read_job.
    if (reading_ >= 0) ::shutdown(reading_, SHUT_RDWR);
  }
  // Wakes a pause already in progress so that it returns false.
  stopped_.notify_all();
  // Wakes the accept with an error, which ends the thread.
  ::shutdown(socket_.fd.get(), SHUT_RDWR);
  // Joined before any member is destroyed, since serve uses them all.
  thread_.join();
}

void LoopbackPrinter::serve() {
  // One 1 MiB buffer is reused for the reads of every job.
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    ScopedFd connection(::accept4(socket_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.get() < 0) {
      // ECONNABORTED means a client left before it was accepted, so accepting goes on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      // A connection accepted during shutdown is closed unread by its ScopedFd, and no job is
      // recorded.
      if (stopping_) return;
      reading_ = connection.get();
    }
    if (!pause_before_reading()) return;
    Job job = read_job(connection.get(), buffer);
    if (habits_.resets_at_close) {
      // A zero linger makes the close at the end of this iteration send a reset instead of the
      // ordinary close.
      const linger reset{.l_onoff = 1, .l_linger = 0};
      ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    // Assigning to held_ closes the connection held before it and keeps this one open until the
    // next job or the printer's end.
    if (habits_.keeps_open) held_ = std::move(connection);
    const std::lock_guard lock(mutex_);
    reading_ = -1;
    // A job is appended only once its reads have ended, so indexes follow the order in which jobs
    // end.
    jobs_.push_back(std::move(job));
    arrived_.notify_all();
  }
}

bool LoopbackPrinter::pause_before_reading() {
  // Even a wait of no time costs this thread the system's timer slack: none without a pause.
  if (habits_.pause_before_reading <= std::chrono::milliseconds(0)) return true;
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns true when stopping_ became true, so the negation reports a
  // stop as false.
  return !stopped_.wait_for(lock, habits_.pause_before_reading, [&] { return stopping_; });
}

LoopbackPrinter::Job LoopbackPrinter::read_job(int connection, std::vector<std::uint8_t>& buffer) {
  using Status = PrinterHabits::Status;
  constexpr std::uint8_t status_byte[] = {0x12};
  constexpr std::uint8_t status_word[] = {0x14, 0x00, 0x00, 0x0f};
  constexpr std::size_t mid_job_offset = 1024;
  constexpr std::size_t word_interval = 16 << 10;
  constexpr auto print_time = std::chrono::milliseconds(1);
  // With none as status_due, status_due - job.size stays huge and never limits a read.
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  // True only when the whole status went out in one send.
  const auto sent = [&](std::span<const std::uint8_t> status) {
    return ::send(connection, status.data(), status.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(status.size());
  };
  if (habits_.status == Status::AtAccept) sent(status_byte);
  // status_due is the job offset at which the next status goes out.
  std::size_t status_due = habits_.status == Status::MidJob ? mid_job_offset
      : habits_.status == Status::Every16KiB                ? word_interval
                                                            : none;
  Job job;
  for (;;) {
    // Reads stop short of the next status, which goes out once the bytes before it are in.
    const std::size_t room = std::min({buffer.size(), status_due - job.size, habits_.reads_at_most - job.size});
    if (room == 0) break;
    const ssize_t got = ::read(connection, buffer.data(), room);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the sender closed; errors also end the job.
    if (got <= 0) break;
    job.size += static_cast<std::size_t>(got);
    if (keep_bytes_) job.bytes.insert(job.bytes.end(), buffer.begin(), buffer.begin() + got);
    if (job.size != status_due) continue;
    if (habits_.status == Status::MidJob) {
      sent(status_byte);
      // MidJob sends its status once only.
      status_due = none;
      continue;
    }
    // The print time lets unread bytes pile up in the system's buffer between status words.
    std::this_thread::sleep_for(print_time);
    if (!sent(status_word)) return job;  // gives the job up: the rest is never printed
    // Status words go out at 16384, 32768 and each further 16 KiB.
    status_due += word_interval;
  }
  // The closing word follows the end of the job, whether the sender closed or the read limit was
  // reached.
  if (habits_.status == Status::Every16KiB) sent(status_word);
  return job;
}

int LoopbackPrinter::receive_buffer() const {
  int size = 0;
  // The system may report a size other than the one asked for, since it adjusts the buffer itself.
  socklen_t length = sizeof size;
  if (::getsockopt(socket_.fd.get(), SOL_SOCKET, SO_RCVBUF, &size, &length) != 0)
    throw std::runtime_error(std::strerror(errno));
  return size;
}

std::size_t LoopbackPrinter::job_count() {
  const std::lock_guard lock(mutex_);
  return jobs_.size();
}

std::optional<LoopbackPrinter::Job> LoopbackPrinter::wait(std::size_t index, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // jobs_ only grows, so once the predicate holds, index stays valid; the job is returned as a
  // copy, so it can be waited for again.
  if (!arrived_.wait_for(lock, timeout, [&] { return jobs_.size() > index; })) return std::nullopt;
  return jobs_[index];
}

std::optional<Bytes> LoopbackPrinter::wait_for_job(std::size_t index, std::chrono::milliseconds timeout) {
  return wait(index, timeout).transform([](Job&& job) { return std::move(job.bytes); });
}

LoopbackPrinter::Job LoopbackPrinter::take_next() {
  // taken_ counts the jobs handed out by next_job and next_job_size together, so the two share one
  // sequence; wait_for_job does not advance it.
  auto job = wait(taken_, std::chrono::seconds(30));
  if (!job) throw std::runtime_error("no job reached the loopback printer");
  // taken_ advances only after a job arrived, so after a timeout the next call waits for the same
  // index.
  ++taken_;
  return std::move(*job);
}

Bytes LoopbackPrinter::next_job() { return take_next().bytes; }

std::size_t LoopbackPrinter::next_job_size() { return take_next().size; }

}  // namespace boru::testing
