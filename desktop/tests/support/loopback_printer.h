#pragma once
// Printers on loopback for the printing tests and benchmarks: a raw printer that a spooler's queue
// or the network printing prints to.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

namespace boru::testing {

using Bytes = std::vector<std::uint8_t>;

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
// Bound and listening with `backlog`; nothing accepts. A receive buffer of 0 bytes: the system's
// default, else about that many bytes for every connection it accepts.
BoundSocket listen_loopback(int backlog, int family = AF_INET, std::uint16_t port = 0, int receive_buffer = 0);

// Connects to 127.0.0.1:PORT and writes all of `data` with plain blocking writes, as a sender that
// bypasses the code under test; false when the connection or a write fails.
bool send_to_loopback(std::uint16_t port, std::span<const std::uint8_t> data);

// How a printer behaves besides reading: receipt printers send status bytes of their own.
struct PrinterHabits {
  enum class Status { None, AtAccept, MidJob };
  Status status = Status::None;  // one status byte, sent at accept or after the job's first KiB
  int receive_buffer = 0;        // as for listen_loopback
  bool keeps_open = false;       // after the end of the job, holds the connection open
};

// Accepts connections one after the other and reads each to its end, on a thread of its own;
// every connection is one job, numbered from 0 in the order they end.
class LoopbackPrinter {
 public:
  // keep_bytes false: only the count of each job is kept (for benchmarks).
  explicit LoopbackPrinter(int family = AF_INET, bool keep_bytes = true, std::uint16_t port = 0,
                           PrinterHabits habits = {});
  explicit LoopbackPrinter(PrinterHabits habits) : LoopbackPrinter(AF_INET, true, 0, habits) {}
  ~LoopbackPrinter();
  LoopbackPrinter(const LoopbackPrinter&) = delete;
  LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

  std::string address() const { return socket_.address(); }
  std::uint16_t port() const { return socket_.port; }
  // How many jobs have ended so far.
  std::size_t job_count();
  // The bytes of the job of that number once its sender has closed it; nullopt if it has not by
  // `timeout`.
  std::optional<Bytes> wait_for_job(std::size_t index, std::chrono::milliseconds timeout);
  // The bytes of the job after the last one these two took; throws when none has come within 30 s.
  Bytes next_job();
  // The byte count of that job.
  std::size_t next_job_size();

 private:
  struct Job {
    Bytes bytes;
    std::size_t size = 0;
  };
  void serve();
  Job read_job(int connection, std::vector<std::uint8_t>& buffer);
  std::optional<Job> wait(std::size_t index, std::chrono::milliseconds timeout);
  Job take_next();

  BoundSocket socket_;
  bool keep_bytes_;
  PrinterHabits habits_;
  ScopedFd held_;  // the last connection, when the printer keeps it open
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Job> jobs_;
  std::size_t taken_ = 0;
  int reading_ = -1;  // the connection being read, which stopping shuts down
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace boru::testing
