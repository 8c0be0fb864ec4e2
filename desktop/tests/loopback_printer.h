#pragma once
// Printers on loopback for the network-printing tests and benchmarks.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace boru::testing {

class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ScopedFd(ScopedFd&& other) noexcept;
  ScopedFd& operator=(ScopedFd&& other) noexcept;
  ~ScopedFd();
  int get() const { return fd_; }

 private:
  int fd_;
};

// A TCP socket bound to an ephemeral port of the loopback address of `family`.
struct BoundSocket {
  ScopedFd fd;
  std::uint16_t port = 0;
  int family = AF_INET;

  // "127.0.0.1:PORT" or "[::1]:PORT".
  std::string address() const;
};
// Port 0: one of the system's choice.
BoundSocket bind_loopback(int family = AF_INET, std::uint16_t port = 0);
// Bound and listening with `backlog`; nothing accepts.
BoundSocket listen_loopback(int backlog, int family = AF_INET, std::uint16_t port = 0);

// Accepts connections one after the other and reads each to its end, on a thread of its own.
class LoopbackPrinter {
 public:
  // keep_bytes false: only the count of each job is kept (for benchmarks).
  explicit LoopbackPrinter(int family = AF_INET, bool keep_bytes = true, std::uint16_t port = 0);
  ~LoopbackPrinter();
  LoopbackPrinter(const LoopbackPrinter&) = delete;
  LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

  std::string address() const { return socket_.address(); }
  // The bytes of the next connection, once its sender has closed it; throws when none has come
  // within 30 s.
  std::vector<std::uint8_t> next_job();
  // The byte count of the next connection, once its sender has closed it.
  std::size_t next_job_size();

 private:
  struct Job {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;
  };
  void serve();
  Job take();

  BoundSocket socket_;
  bool keep_bytes_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Job> jobs_;
  std::thread thread_;
};

}  // namespace boru::testing
