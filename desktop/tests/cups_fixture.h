#pragma once
// A private CUPS server for tests and benchmarks, and a loopback listener that stands in for a
// raw printer behind one of its queues. Both stop when destroyed and leave no process behind.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace boru::testing {

using Bytes = std::vector<std::uint8_t>;

// Listens on 127.0.0.1 on a port of the system's choice; every connection is one job, read until
// the peer closes its side.
class RawListener {
 public:
  static std::expected<std::unique_ptr<RawListener>, std::string> start();
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  std::uint16_t port() const { return port_; }
  std::size_t job_count();
  // The job of that number (from 0) once it is complete; nullopt if it is not by `timeout`.
  std::optional<Bytes> wait_for_job(std::size_t index, std::chrono::milliseconds timeout);

 private:
  RawListener(int listen_fd, std::uint16_t port);
  void serve();

  int listen_fd_;
  std::uint16_t port_;
  std::mutex mutex_;
  std::condition_variable job_done_;
  std::vector<Bytes> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// cupsd in the foreground with its configuration, spool and logs in a folder of its own that the
// user lp can reach; it listens on a socket file there.
class PrivateCupsd {
 public:
  static std::expected<std::unique_ptr<PrivateCupsd>, std::string> start();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  const std::string& socket_path() const { return socket_path_; }
  // A raw queue whose device is socket://127.0.0.1:PORT.
  std::expected<void, std::string> add_raw_queue(const std::string& name, std::uint16_t port);
  // Points this process's libcups at the server, in place of any it used before.
  void use_in_this_process() const;

 private:
  explicit PrivateCupsd(std::filesystem::path dir);

  std::filesystem::path dir_;
  std::string socket_path_;
  pid_t pid_ = -1;
};

}  // namespace boru::testing
