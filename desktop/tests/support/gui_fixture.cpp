/*
 * Runs a headless Xvfb display, optionally with openbox, starts programs on it as child processes
 * whose output goes to files, reads window state through Xlib properties, and collects HTTP POST
 * bodies on a loopback port. GuiSession is built in order: a temporary HOME, Xvfb reporting its
 * display number over a pipe, an Xlib connection, then the window manager; the first failure is
 * stored in error_ and stops the rest. ChildProcess owns one pid and stops it on destruction or
 * move assignment. ReportListener serves connections on one thread and hands queued bodies to
 * next() under a mutex.
 */
#include "support/gui_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

namespace boru::gui {
namespace {

using Clock = std::chrono::steady_clock;

// Check runs every 20 ms until it holds or the deadline passes, and at least once even with a zero
// timeout; false means the deadline passed with the last check false.
template <typename Check>
bool poll_until(Seconds timeout, Check check) {
  const auto deadline = Clock::now() + timeout;
  while (!check()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The pointers point into `strings`, so they stay valid only while it lives unchanged; the
// trailing nullptr ends the array as exec expects.
std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const auto& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Descriptors without close-on-exec are inherited. The child dies with the test, even when the
// test is killed, so that no display or shell outlives it.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& output) {
  // Both arrays are built in the parent before fork, so the child allocates nothing.
  auto args = c_strings(argv);
  auto envp = c_strings(env);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  // The parent gets the child's pid, or -1 when fork fails, which leaves started() false.
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, the death signal would never come, so the child
  // quits at once.
  if (getppid() != parent) _exit(127);
  const int in = open("/dev/null", O_RDONLY);
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // 127 is the same status an exec failure gives.
  if (in < 0 || out < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  // An original numbered 0 to 2 is already in place after dup2, and closing it would undo that.
  for (const int fd : {in, out})
    if (fd > 2) close(fd);
  execvpe(args[0], args.data(), envp.data());
  _exit(127);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// mkdtemp fills in the XXXXXX in place; an empty path signals failure to GuiSession.
std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "boru-gui-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// Reads the display number that Xvfb writes to the -displayfd pipe.
int read_display_number(int fd, Seconds timeout) {
  // Collects bytes until a newline; "99\n" yields 99, while a timeout, end of file or read error
  // yields -1.
  std::string text;
  const auto deadline = Clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    // The time left is recomputed on every pass, so partial reads cannot stretch the wait beyond
    // `timeout`.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return -1;
    char buffer[32];
    const auto got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return -1;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return std::atoi(text.c_str());
}

// The wildcard origin lets a page of another origin read the answer; Connection: close matches
// serve closing every connection after one answer.
constexpr std::string_view no_content =
    "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";

// A page of the listener's own origin that reports which way to the bridge it finds.
std::string frame_page_response() {
  // The script records what bridge objects it sees, turns any exception from touching the parent
  // into "blocked", and POSTs the JSON to its own origin, where serve queues it as a report.
  constexpr std::string_view page = R"html(<!doctype html><meta charset="utf-8"><script>
const attempt = (f) => { try { return f(); } catch (e) { return "blocked"; } };
const seen = {
  frame: true,
  bridge: typeof window.shellBridge,
  webkit: typeof window.webkit,
  parent_bridge: attempt(() => typeof parent.shellBridge),
  parent_dispatch: attempt(() => {
    parent.document.dispatchEvent(new CustomEvent("webshell:invoke", { detail: "{}" }));
    return "dispatched";
  }),
};
fetch("/", { method: "POST", body: JSON.stringify(seen) });
</script>)html";
  return std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ") +
      std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + std::string(page);
}

// display_ is held as void* so the header needs no Xlib; this casts it back.
Display* x(void* display) { return static_cast<Display*>(display); }

// The items of the property `name` of `window` as Xlib hands them (format 32 as longs), at most
// `max_items`; nothing when the window has no such property of `type`.
template <typename Item>
std::optional<std::vector<Item>> window_property(Display* display, Window window, const char* name, Atom type,
                                                 long max_items = 1024) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // max_items is a length in 32-bit units, so for a char property 1024 units read up to 4096
  // bytes; count is in items of the returned format.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, max_items, False, type, &actual,
                         &format, &count, &after, &data) != Success ||
      !data)
    return std::nullopt;
  const auto* items = reinterpret_cast<const Item*>(data);
  std::vector<Item> values(items, items + count);
  XFree(data);
  return values;
}

std::optional<std::string> utf8_property(Display* display, Window window, const char* name) {
  const auto text = window_property<char>(display, window, name, XInternAtom(display, "UTF8_STRING", False));
  if (!text) return std::nullopt;
  return std::string(text->begin(), text->end());
}

std::vector<Atom> atom_list_property(Display* display, Window window, const char* name) {
  return window_property<Atom>(display, window, name, XA_ATOM).value_or(std::vector<Atom>{});
}

// Depth first from `root`, returns the first window whose _NET_WM_NAME matches byte for byte and
// which is viewable, that is mapped with all its ancestors mapped; a window with no name compares
// unequal.
std::optional<Window> find_titled(Display* display, Window root, const std::string& title) {
  if (utf8_property(display, root, "_NET_WM_NAME") == title) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, root, &attributes) && attributes.map_state == IsViewable) return root;
  }
  Window parent = 0, unused = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &unused, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_titled(display, children[i], title);
  if (children) XFree(children);
  return found;
}

// An EWMH window manager publishes _NET_SUPPORTED on the root window; an empty list means none has
// started yet.
bool has_window_manager(Display* display) {
  return !atom_list_property(display, DefaultRootWindow(display), "_NET_SUPPORTED").empty();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::filesystem::path& output)
    : pid_(spawn(argv, env, output)), output_(output) {}

// The moved-from object gets pid -1, so its destructor leaves the process alone.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_(std::move(other.output_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The process this object held is stopped first so it is not left running unowned.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    output_ = std::move(other.output_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

std::optional<int> ChildProcess::wait(Seconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  // A waitpid error keeps polling until the timeout rather than ending early.
  const bool ended = poll_until(timeout, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
  if (!ended) return std::nullopt;
  // Once reaped, the pid is forgotten so a later stop or wait cannot signal a reused pid; a child
  // killed by a signal is reaped but gives no status.
  pid_ = -1;
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

void ChildProcess::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // wait gives nothing both on timeout and on death by signal; only a still-set pid means the
  // child is alive and needs SIGKILL and a blocking reap.
  if (!wait(Seconds(5)) && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

// Reads the whole file at each call, including whatever was written since the last one.
std::string ChildProcess::output() const { return read_file(output_); }

GuiSession::GuiSession(bool window_manager) : home_(make_temp_dir()) {
  if (home_.empty()) {
    error_ = "cannot make a temporary folder";
    return;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    error_ = "cannot make a pipe";
    return;
  }
  // The write end must reach Xvfb under a known number; the read end must not.
  fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
  // With -displayfd Xvfb picks a free display and writes its number to the given descriptor.
  server_ = ChildProcess(
      {"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
      {"PATH=/usr/bin:/bin"}, home_ / "xvfb.log");
  // Dropping the parent's write end lets the read see end of file if Xvfb exits, instead of
  // waiting the full 20 seconds.
  close(pipe_fds[1]);
  display_number_ = read_display_number(pipe_fds[0], Seconds(20));
  close(pipe_fds[0]);
  if (display_number_ < 0) {
    error_ = std::string("Xvfb did not start: ") + server_.output();
    return;
  }
  // Windows come and go while the tree is read; a request on a vanished one fails, harmlessly.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  display_ = XOpenDisplay(display_name().c_str());
  if (!display_) {
    error_ = std::string("cannot open ") + display_name();
    return;
  }
  // Without a window manager the session is ready once the display is open.
  if (!window_manager) return;
  window_manager_ = ChildProcess({"openbox"}, environment(), home_ / "openbox.log");
  // openbox counts as started once _NET_SUPPORTED appears on the root window.
  if (!poll_until(Seconds(20), [&] { return has_window_manager(x(display_)); }))
    error_ = std::string("openbox did not start: ") + window_manager_.output();
}

// The Xlib connection closes before Xvfb stops, and the window manager stops before the display it
// runs on.
GuiSession::~GuiSession() {
  if (display_) XCloseDisplay(x(display_));
  window_manager_.stop();
  server_.stop();
  if (!home_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
}

std::vector<std::string> GuiSession::environment(const std::vector<std::string>& extra) const {
  // No other variable of the test's own environment passes to session programs.
  std::vector<std::string> env = {std::string("DISPLAY=") + display_name(), std::string("HOME=") + home_.string(),
                                  "XDG_DATA_HOME=" + (home_ / "data").string(), "PATH=/usr/bin:/bin"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

ChildProcess GuiSession::launch(const std::string& executable, const std::vector<std::string>& extra_env) {
  // Every launch appends to the same shell.log, which is opened with O_APPEND.
  return ChildProcess({executable}, environment(extra_env), home_ / "shell.log");
}

std::optional<unsigned long> GuiSession::wait_for_window(const std::string& title, Seconds timeout) {
  std::optional<Window> found;
  poll_until(timeout, [&] {
    found = find_titled(x(display_), DefaultRootWindow(x(display_)), title);
    return found.has_value();
  });
  return found;
}

// Hints without the PMinSize flag give nothing even when they were read.
std::optional<std::pair<int, int>> GuiSession::min_size(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(x(display_), window, &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
  return std::pair{hints.min_width, hints.min_height};
}

bool GuiSession::is_maximized(unsigned long window) {
  const auto state = atom_list_property(x(display_), window, "_NET_WM_STATE");
  const auto has = [&](const char* name) {
    return std::find(state.begin(), state.end(), XInternAtom(x(display_), name, False)) != state.end();
  };
  // One maximised direction alone counts as not maximised.
  return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

std::vector<unsigned long> GuiSession::window_icons(unsigned long window) {
  // The cap of 1 << 20 longs leaves room for several large icon images.
  return window_property<unsigned long>(x(display_), window, "_NET_WM_ICON", XA_CARDINAL, 1 << 20)
      .value_or(std::vector<unsigned long>{});
}

bool GuiSession::wait_until_maximized(unsigned long window, Seconds timeout) {
  return poll_until(timeout, [&] { return is_maximized(window); });
}

void GuiSession::close_window(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x(display_), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x(display_), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window; XFlush sends
  // it now, since nothing else here flushes the queue.
  XSendEvent(x(display_), window, False, NoEventMask, &event);
  XFlush(x(display_));
}

ReportListener::ReportListener() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(BORU_GUI_REPORT_PORT);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Another test of this build holds the port until its shell has reported: wait for it. Bind
  // and listen are one step: two sockets may both bind the port, and then only one can listen.
  poll_until(Seconds(600), [&] {
    // A fresh socket on each try, since a socket whose bind or listen failed is closed.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR lets the bind succeed while earlier connections on the port linger in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0) {
      socket_ = fd;
      return true;
    }
    close(fd);
    return false;
  });
  // The serving thread starts only once the port is held; otherwise listening() is false and
  // next() only times out.
  if (socket_ >= 0) thread_ = std::thread([this] { serve(); });
}

ReportListener::~ReportListener() {
  if (socket_ < 0) return;
  // Shutting down the listening socket makes the blocked accept4 fail so serve returns; the socket
  // is closed only after the join, so its number cannot be reused while accept uses it.
  shutdown(socket_, SHUT_RDWR);
  thread_.join();
  close(socket_);
}

// Reports come out in arrival order; waits for one until `timeout`.
std::optional<std::string> ReportListener::next(Seconds timeout) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, timeout, [&] { return !reports_.empty(); })) return std::nullopt;
  auto report = std::move(reports_.front());
  reports_.pop_front();
  return report;
}

void ReportListener::serve() {
  // Connections are handled one at a time on this thread.
  for (;;) {
    const int client = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string request;
    std::size_t body_start = std::string::npos, length = 0;
    char buffer[4096];
    for (;;) {
      // Reading stops once the whole body is in, when the peer closes, or after 10 seconds without
      // data.
      if (body_start != std::string::npos && request.size() >= body_start + length) break;
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      const auto got = read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
      // Headers ending at index 100 give body_start 104; with "Content-Length: 12" reading goes on
      // until 116 bytes. 15 is the length of "Content-Length:", and only a header before the body
      // counts; without one the length stays 0.
      if (body_start == std::string::npos && (body_start = request.find("\r\n\r\n")) != std::string::npos) {
        body_start += 4;
        const auto header = request.find("Content-Length:");
        if (header != std::string::npos && header < body_start)
          length = std::strtoul(request.c_str() + header + 15, nullptr, 10);
      }
    }
    // The answer is written before the report is queued; GET /frame gets the page and anything
    // else gets 204.
    const auto answer = request.starts_with("GET /frame") ? frame_page_response() : std::string(no_content);
    (void)write(client, answer.data(), answer.size());
    close(client);
    // Only a POST whose headers were complete is queued; substr keeps whatever part of the body
    // arrived.
    if (request.starts_with("POST ") && body_start != std::string::npos) {
      std::lock_guard lock(mutex_);
      reports_.push_back(request.substr(body_start, length));
      arrived_.notify_all();
    }
  }
}

}  // namespace boru::gui
