#pragma once
// Printers on loopback for the printing tests and benchmarks: a raw printer that a spooler's queue
// or the network printing prints to.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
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

// How a printer behaves besides reading, each habit one that real network printers show. Without
// habits it reads each job at once to its end, then closes its side the ordinary way.
struct PrinterHabits {
  // Status it sends of its own, as receipt printers report paper, cover and drawer:
  // - AtAccept, MidJob: one status byte, at accept or once the job's first KiB is in.
  // - Every16KiB: a 4-byte status word after each 16 KiB it prints and one after the end of the
  //   job. Printing 16 KiB takes it 1 ms, so its system holds what it has not printed yet. When a
  //   status word cannot be sent, it gives up the job and prints nothing more of it: the job is
  //   what it read before.
  enum class Status { None, AtAccept, MidJob, Every16KiB };
  Status status = Status::None;
  int receive_buffer = 0;   // as for listen_loopback
  bool keeps_open = false;  // after the end of the job, holds the connection open
  // Out of paper: accepts, then reads nothing for this long while its system still takes what fits
  // in the receive buffer, then reads on.
  std::chrono::milliseconds pause_before_reading{0};
  // Reads no more of a job than this and then closes as if the job had ended; what its system still
  // holds unread makes that close a reset.
  std::size_t reads_at_most = std::numeric_limits<std::size_t>::max();
  // Closes with a reset (a zero linger) instead of the ordinary close, as small network stacks do.
  // Its system may still be delaying the acknowledgement of the last bytes then, and the sender's
  // system ignores an acknowledgement that comes with a reset.
  bool resets_at_close = false;
};

// Accepts connections one after the other and reads each to its end (or as far as its habits
// let it), on a thread of its own; every connection is one job, numbered from 0 in the order they
// end.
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
  // The receive buffer of the listening socket as the system sizes it, which its connections
  // take over: with `receive_buffer` set, the most that a connection can hold unread.
  int receive_buffer() const;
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
  // False when the printer is stopped before the pause is over.
  bool pause_before_reading();
  std::optional<Job> wait(std::size_t index, std::chrono::milliseconds timeout);
  Job take_next();

  BoundSocket socket_;
  bool keep_bytes_;
  PrinterHabits habits_;
  ScopedFd held_;  // the last connection, when the printer keeps it open
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable stopped_;
  std::vector<Job> jobs_;
  std::size_t taken_ = 0;
  int reading_ = -1;  // the connection being read, which stopping shuts down
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace boru::testing
