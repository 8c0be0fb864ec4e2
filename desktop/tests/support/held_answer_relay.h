#pragma once
// A relay between libcups and a print server's socket file, playing a server that is slow to
// confirm a document: it passes every byte both ways at once, except the server's answer to the
// end of a document, which it holds back for a set time. It assumes that a document is the only
// request body libcups sends in chunks (so its end is the last chunk, "0\r\n\r\n") and that the
// server sends nothing while a document's bytes come in. Each connection to the relay is one to
// the server; the relay closes both sides once either ends.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boru::testing {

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
