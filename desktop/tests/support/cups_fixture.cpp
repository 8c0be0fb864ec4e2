#include "support/cups_fixture.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <thread>

extern char** environ;

namespace boru::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto start_timeout = std::chrono::seconds(10);
// The first attribute of every request libcups sends, after the version, operation and request id.
constexpr std::string_view first_attribute =
    "\x01\x47\x00\x12"
    "attributes-charset";
constexpr std::size_t operation_offset = 6;  // from the operation to the first attribute
constexpr std::string_view interim_answer = "HTTP/1.1 100";

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string key_of(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// Starts a program with `extra_env` over this process's environment and its output in `output`.
// It is sent SIGTERM if this process dies first, so that no server outlives a crashed test.
std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                                        const std::filesystem::path& output) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_keys;
  for (const auto& e : extra_env) env_keys.push_back(key_of(e));
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::ranges::find(env_keys, key_of(*e)) == env_keys.end()) env.push_back(*e);
  }
  for (const auto& e : extra_env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return std::unexpected(system_error("open"));
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(out);
  if (pid < 0) return std::unexpected(system_error("fork"));
  return pid;
}

// Runs a program to its end; its exit status.
std::expected<int, std::string> run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                                    const std::filesystem::path& output) {
  const auto pid = spawn(argv, extra_env, output);
  if (!pid) return std::unexpected(pid.error());
  int status = 0;
  if (waitpid(*pid, &status, 0) < 0) return std::unexpected(system_error("waitpid"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out);
}

sockaddr_un unix_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// A connection to the socket file `path`, or -1.
int connect_unix(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_un address = unix_address(path);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool socket_answers(const std::string& path) {
  const int fd = connect_unix(path);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

bool send_all(int to, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads what `from` has, up to `most` bytes, and writes all of it to `to`; false when `from`
// ended or either failed.
bool pass(int from, int to, std::size_t most) {
  char buffer[16384];
  const ssize_t got = read(from, buffer, std::min(most, sizeof buffer));
  return got > 0 && send_all(to, std::string_view(buffer, static_cast<std::size_t>(got)));
}

std::string files_conf(const std::filesystem::path& dir) {
  const std::string d = dir.string();
  return "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d + "/tmp\nCacheDir " + d +
      "/cache\nStateDir " + d + "/state\nAccessLog " + d + "/log/access_log\nErrorLog " + d +
      "/log/error_log\nPageLog " + d +
      "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
      "User lp\nGroup lp\nSystemGroup root\n";
}

// A loopback port that nothing listens on just now.
std::expected<std::uint16_t, std::string> free_loopback_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_error("socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  if (!bound) return std::unexpected(system_error("bind"));
  return ntohs(address.sin_port);
}

std::string cupsd_conf(const std::string& socket_path, const std::string& tcp_address) {
  constexpr const char* allow_all = "    Order allow,deny\n    Allow all\n";
  return "Listen " + socket_path + "\nListen " + tcp_address +
      "\nBrowsing Off\nLogLevel warn\n"
      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
      "<Policy default>\n  <Limit All>\n" +
      allow_all + "  </Limit>\n</Policy>\n<Policy " + password_policy +
      ">\n  <Limit Create-Job Print-Job Send-Document Set-Job-Attributes Hold-Job Release-Job Close-Job "
      "Cancel-Job Cancel-My-Jobs>\n    AuthType Basic\n    Require valid-user\n" +
      allow_all + "  </Limit>\n  <Limit All>\n" + allow_all + "  </Limit>\n</Policy>\n";
}

// Finds the operation of each request in a stream of them, read in pieces.
class OperationScanner {
 public:
  // The operations whose requests begin in `bytes`, the next piece of the stream.
  std::vector<ipp_op_t> scan(std::string_view bytes) {
    seen_ += bytes;
    std::vector<ipp_op_t> operations;
    for (std::size_t at = seen_.find(first_attribute, operation_offset); at != std::string::npos;
         at = seen_.find(first_attribute, at + 1)) {
      const auto high = static_cast<unsigned char>(seen_[at - operation_offset]);
      const auto low = static_cast<unsigned char>(seen_[at - operation_offset + 1]);
      operations.push_back(static_cast<ipp_op_t>(high << 8 | low));
    }
    const std::size_t keep = first_attribute.size() + operation_offset - 1;
    if (seen_.size() > keep) seen_.erase(0, seen_.size() - keep);
    return operations;
  }

 private:
  std::string seen_;  // the tail of the stream, where a pattern cut by a read may begin
};

// The length of the interim "100 Continue" at the head of what `fd` holds (as much of it as has
// come), or 0 when the next bytes are an answer.
std::size_t interim_answer_length(int fd) {
  char head[512];
  const ssize_t got = recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
  if (got <= 0) return 0;
  const std::string_view held(head, static_cast<std::size_t>(got));
  if (!held.starts_with(interim_answer)) return 0;
  const auto end = held.find("\r\n\r\n");
  return end == std::string_view::npos ? held.size() : end + 4;
}

// The folders of the server; the spool, cache and state belong to the user lp that runs jobs.
std::expected<void, std::string> make_folders(const std::filesystem::path& dir) {
  const passwd* lp = getpwnam("lp");
  for (const char* sub : {"spool", "tmp", "cache", "state", "log", "ppd"}) {
    const auto path = dir / sub;
    if (mkdir(path.c_str(), 0755) != 0) return std::unexpected(system_error("mkdir"));
  }
  if (chmod((dir / "tmp").c_str(), 01777) != 0) return std::unexpected(system_error("chmod"));
  if (lp != nullptr && geteuid() == 0) {
    for (const char* sub : {"spool", "cache", "state"}) {
      if (chown((dir / sub).c_str(), lp->pw_uid, lp->pw_gid) != 0) return std::unexpected(system_error("chown"));
    }
  }
  return {};
}

}  // namespace

std::expected<std::unique_ptr<PrivateCupsd>, std::string> PrivateCupsd::start() {
  // Under /tmp and 0755: the user lp must reach every folder on the way, or jobs fail silently.
  char pattern[] = "/tmp/boru-cupsd-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::unexpected(system_error("mkdtemp"));
  std::unique_ptr<PrivateCupsd> server(new PrivateCupsd(pattern));
  const auto& dir = server->dir_;
  if (chmod(dir.c_str(), 0755) != 0) return std::unexpected(system_error("chmod"));
  if (auto made = make_folders(dir); !made) return std::unexpected(made.error());
  const auto port = free_loopback_port();
  if (!port) return std::unexpected(port.error());
  server->tcp_address_ = "127.0.0.1:" + std::to_string(*port);
  if (!write_file(dir / "cups-files.conf", files_conf(dir)) ||
      !write_file(dir / "cupsd.conf", cupsd_conf(server->socket_path_, server->tcp_address_)))
    return std::unexpected("cannot write the configuration in " + dir.string());

  const auto started =
      spawn({"/usr/sbin/cupsd", "-f", "-c", (dir / "cupsd.conf").string(), "-s", (dir / "cups-files.conf").string()},
            {}, dir / "log" / "cupsd.out");
  if (!started) return std::unexpected(started.error());
  server->pid_ = *started;
  const auto deadline = std::chrono::steady_clock::now() + start_timeout;
  while (!socket_answers(server->socket_path_)) {
    if (waitpid(server->pid_, nullptr, WNOHANG) == server->pid_) {
      server->pid_ = -1;
      return std::unexpected("cupsd exited at start; see " + (dir / "log").string());
    }
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected("cupsd did not answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return server;
}

PrivateCupsd::PrivateCupsd(std::filesystem::path dir)
    : dir_(std::move(dir)), socket_path_((dir_ / "cupsd.sock").string()) {}

PrivateCupsd::~PrivateCupsd() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a paused server takes the signal only once it runs again
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::expected<void, std::string> PrivateCupsd::add_raw_queue(const std::string& name, std::uint16_t port,
                                                             const std::vector<std::string>& options) {
  std::vector<std::string> argv = {
      "/usr/sbin/lpadmin", "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(port), "-m", "raw"};
  for (const auto& option : options) argv.insert(argv.end(), {"-o", option});
  const auto status = run(argv, {"CUPS_SERVER=" + socket_path_}, dir_ / "log" / "lpadmin.out");
  if (!status) return std::unexpected(status.error());
  if (*status != 0) return std::unexpected("lpadmin failed for " + name);
  return {};
}

void PrivateCupsd::use_in_this_process() const { use_print_server(socket_path_); }

void PrivateCupsd::pause() const { kill(pid_, SIGSTOP); }

void PrivateCupsd::resume() const { kill(pid_, SIGCONT); }

void use_print_server(const std::string& path) {
  setenv("CUPS_SERVER", path.c_str(), 1);
  cupsSetServer(nullptr);  // forget the server name libcups has read, so it reads the setting anew
}

std::expected<std::unique_ptr<SilentServer>, std::string> SilentServer::start(Mode mode) {
  char pattern[] = "/tmp/boru-silent-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::unexpected(system_error("mkdtemp"));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::unique_ptr<SilentServer> server(new SilentServer(pattern, listener));
  if (listener < 0) return std::unexpected(system_error("socket"));
  const sockaddr_un address = unix_address(server->socket_path_);
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(system_error("bind"));
  // A backlog of 0 holds one connection.
  if (listen(listener, mode == Mode::QueueFull ? 0 : 16) != 0) return std::unexpected(system_error("listen"));
  while (mode == Mode::QueueFull) {
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (client < 0) return std::unexpected(system_error("socket"));
    server->queued_.push_back(client);
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
    if (server->queued_.size() > 16) return std::unexpected(std::string("the queue never filled"));
  }
  return server;
}

SilentServer::SilentServer(std::filesystem::path dir, int listener)
    : dir_(std::move(dir)), socket_path_((dir_ / "silent.sock").string()), listener_(listener) {}

SilentServer::~SilentServer() {
  for (const int fd : queued_) close(fd);
  if (listener_ >= 0) close(listener_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::expected<std::unique_ptr<HeldAnswerRelay>, std::string> HeldAnswerRelay::start(const std::string& server_path,
                                                                                    std::optional<RelayRule> rule) {
  char pattern[] = "/tmp/boru-relay-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return std::unexpected(system_error("mkdtemp"));
  std::unique_ptr<HeldAnswerRelay> relay(new HeldAnswerRelay(pattern, server_path, rule));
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

HeldAnswerRelay::HeldAnswerRelay(std::filesystem::path dir, std::string server_path, std::optional<RelayRule> rule)
    : dir_(std::move(dir)),
      socket_path_((dir_ / "relay.sock").string()),
      server_path_(std::move(server_path)),
      rule_(rule) {}

HeldAnswerRelay::~HeldAnswerRelay() {
  if (stop_[1] >= 0) close(stop_[1]);
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& thread : threads_) thread.join();
  for (const int fd : {listener_, stop_[0]})
    if (fd >= 0) close(fd);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void HeldAnswerRelay::set_rule(std::optional<RelayRule> rule) {
  std::lock_guard lock(mutex_);
  rule_ = rule;
}

std::optional<RelayRule> HeldAnswerRelay::rule() {
  std::lock_guard lock(mutex_);
  return rule_;
}

void HeldAnswerRelay::accept_loop() {
  for (;;) {
    pollfd fds[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (refusing_) {
      close(client);
      continue;
    }
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, client] { relay(client); });
  }
}

void HeldAnswerRelay::relay(int client) {
  const int server = connect_unix(server_path_);
  OperationScanner scanner;
  std::optional<std::chrono::milliseconds> answer_hold;  // the next answer is to be held this long
  std::optional<Clock::time_point> held_until;
  bool losing = false;  // a request was lost: nothing more of the client's reaches the server
  while (server >= 0) {
    const bool holding = held_until && Clock::now() < *held_until;
    if (held_until && !holding) held_until.reset();
    pollfd fds[] = {{client, POLLIN, 0}, {server, static_cast<short>(holding ? 0 : POLLIN), 0}, {stop_[0], POLLIN, 0}};
    const int timeout = holding
        ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*held_until - Clock::now()).count())
        : -1;
    if (poll(fds, 3, timeout) < 0 && errno != EINTR) break;
    if (fds[2].revents != 0) break;
    if (fds[0].revents != 0) {
      char buffer[16384];
      const ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      const std::string_view bytes(buffer, static_cast<std::size_t>(got));
      for (const ipp_op_t operation : scanner.scan(bytes)) {
        const auto rule = this->rule();
        if (!rule || std::ranges::find(rule->operations, operation) == rule->operations.end()) continue;
        if (rule->action == RelayRule::Action::LoseRequest) losing = true;
        if (rule->action == RelayRule::Action::HoldAnswer) answer_hold = rule->hold;
      }
      if (!losing && !send_all(server, bytes)) break;
    }
    if (fds[1].revents != 0) {
      const std::size_t interim = answer_hold ? interim_answer_length(server) : 0;
      if (answer_hold && interim == 0) {
        held_until = Clock::now() + *answer_hold;
        answer_hold.reset();
        continue;
      }
      // An answer that follows its interim one at once stays behind for the hold.
      if (!pass(server, client, interim > 0 ? interim : std::numeric_limits<std::size_t>::max())) break;
    }
  }
  if (server >= 0) close(server);
  close(client);
}

}  // namespace boru::testing
