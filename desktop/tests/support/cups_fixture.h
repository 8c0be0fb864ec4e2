#pragma once
// A private CUPS server for tests and benchmarks, whose raw queues print to loopback printers
// (loopback_printer.h), and print servers that misbehave: one that never answers, and a relay to a
// real one that is slow to confirm a document. Each stops when destroyed and leaves no process or
// thread behind.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boru::testing {

// Points this process's libcups at the server on the socket file `path`, in place of any it used
// before.
void use_print_server(const std::string& path);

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
  // Stops the server where it is, so that it answers nothing until it is resumed.
  void pause() const;
  void resume() const;

 private:
  explicit PrivateCupsd(std::filesystem::path dir);

  std::filesystem::path dir_;
  std::string socket_path_;
  pid_t pid_ = -1;
};

// A socket file in a folder of its own where no print server answers: it takes connections into
// its accept queue and never reads them, or, with a full queue, takes no more.
class SilentServer {
 public:
  enum class Mode { NeverAnswers, QueueFull };
  static std::expected<std::unique_ptr<SilentServer>, std::string> start(Mode mode);
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  const std::string& socket_path() const { return socket_path_; }

 private:
  SilentServer(std::filesystem::path dir, int listener);

  std::filesystem::path dir_;
  std::string socket_path_;
  int listener_ = -1;
  std::vector<int> queued_;  // the connections that fill the queue
};

// A relay between libcups and a print server's socket file, playing a server that is slow to
// confirm a document: it passes every byte both ways at once, except the server's answer to the
// end of a document, which it holds back for a set time. It assumes that a document is the only
// request body libcups sends in chunks (so its end is the last chunk, "0\r\n\r\n") and that the
// server sends nothing while a document's bytes come in. Each connection to the relay is one to
// the server; the relay closes both sides once either ends.
class HeldAnswerRelay {
 public:
  static std::expected<std::unique_ptr<HeldAnswerRelay>, std::string> start(const std::string& server_path,
                                                                            std::chrono::milliseconds hold);
  ~HeldAnswerRelay();
  HeldAnswerRelay(const HeldAnswerRelay&) = delete;
  HeldAnswerRelay& operator=(const HeldAnswerRelay&) = delete;

  // The relay's socket file, for use_print_server.
  const std::string& socket_path() const { return socket_path_; }

 private:
  HeldAnswerRelay(std::filesystem::path dir, std::string server_path, std::chrono::milliseconds hold);
  void accept_loop();
  void relay(int client);

  std::filesystem::path dir_;
  std::string socket_path_;
  std::string server_path_;
  std::chrono::milliseconds hold_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};  // a pipe whose write end, closed, wakes every thread to stop
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace boru::testing
