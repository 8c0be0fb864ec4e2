#pragma once
// A private CUPS server for tests and benchmarks, whose raw queues print to loopback printers
// (loopback_printer.h), and print servers that misbehave: one that never answers, and a relay to a
// real one that is late with an answer, loses a request or turns connections away. Each stops when
// destroyed and leaves no process or thread behind.

#include <cups/ipp.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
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

// Points this process's libcups at the server on the socket file `path`, in place of any it used
// before.
void use_print_server(const std::string& path);

// cupsd in the foreground with its configuration, spool and logs in a folder of its own that the
// user lp can reach; it listens on a socket file there and on a loopback port. Over the socket
// file the server knows its client's user from the socket itself; over the port it asks a queue's
// clients for a password where the queue's policy wants one.
class PrivateCupsd {
 public:
  static std::expected<std::unique_ptr<PrivateCupsd>, std::string> start();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  const std::string& socket_path() const { return socket_path_; }
  // "127.0.0.1:PORT", for use_print_server.
  const std::string& tcp_address() const { return tcp_address_; }
  // A raw queue whose device is socket://127.0.0.1:PORT, with lpadmin's `-o` options, such as
  // "job-hold-until-default=indefinite" or "printer-op-policy=" password_policy.
  std::expected<void, std::string> add_raw_queue(const std::string& name, std::uint16_t port,
                                                 const std::vector<std::string>& options = {});
  // Points this process's libcups at the server, in place of any it used before.
  void use_in_this_process() const;
  // Stops the server where it is, so that it answers nothing until it is resumed.
  void pause() const;
  void resume() const;

 private:
  explicit PrivateCupsd(std::filesystem::path dir);

  std::filesystem::path dir_;
  std::string socket_path_;
  std::string tcp_address_;
  pid_t pid_ = -1;
};

// The server's policy that wants a password (Basic) for every operation on a job.
inline constexpr const char* password_policy = "password";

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

// What a relay does to the requests of some IPP operations: holds back the server's answer for a
// while, or loses the request: from the piece of the stream that shows its operation on, nothing
// more of that connection reaches the server (its headers may have gone before).
struct RelayRule {
  enum class Action { HoldAnswer, LoseRequest };
  std::vector<ipp_op_t> operations = {IPP_OP_SEND_DOCUMENT};
  Action action = Action::HoldAnswer;
  std::chrono::milliseconds hold{0};
};

// A relay between libcups and a print server's socket file, playing a server that is late, or a
// network that loses, under its rule; every other byte passes both ways at once. Each connection
// to the relay is one to the server; the relay closes both sides once either ends. It assumes:
// - a request's operation is the two bytes before its request id, ahead of the first attribute,
//   "attributes-charset", which libcups always sends first; no document holds that pattern;
// - the server says nothing between a request and its answer but "100 Continue", so the first
//   other bytes after a request are its answer.
class HeldAnswerRelay {
 public:
  static std::expected<std::unique_ptr<HeldAnswerRelay>, std::string> start(const std::string& server_path,
                                                                            std::optional<RelayRule> rule);
  ~HeldAnswerRelay();
  HeldAnswerRelay(const HeldAnswerRelay&) = delete;
  HeldAnswerRelay& operator=(const HeldAnswerRelay&) = delete;

  // The relay's socket file, for use_print_server.
  const std::string& socket_path() const { return socket_path_; }
  // The rule for requests from now on; none passes everything.
  void set_rule(std::optional<RelayRule> rule);
  // While on, every new connection is closed as soon as it is taken, as by a server that is
  // restarting; connections taken before go on.
  void refuse_connections(bool refuse) { refusing_ = refuse; }

 private:
  HeldAnswerRelay(std::filesystem::path dir, std::string server_path, std::optional<RelayRule> rule);
  std::optional<RelayRule> rule();
  void accept_loop();
  void relay(int client);

  std::filesystem::path dir_;
  std::string socket_path_;
  std::string server_path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};  // a pipe whose write end, closed, wakes every thread to stop
  std::atomic<bool> refusing_ = false;
  std::mutex mutex_;
  std::optional<RelayRule> rule_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace boru::testing
