#pragma once
// A private X display with a window manager and the shell running on it, for browser-level
// tests (CTest label "gui").
//
//   boru::gui::GuiSession session;                      // Xvfb -displayfd, openbox, a clean HOME
//   ASSERT_TRUE(session.ready()) << session.error();
//   boru::gui::ReportListener reports;                  // the page's reports; waits for the port
//   auto shell = session.launch(BORU_GUI_SHELL);        // DISPLAY, HOME, XDG_DATA_HOME of the session
//   auto report = reports.next(std::chrono::seconds(30));      // the JSON text of one report
//   auto window = session.wait_for_window("بورو کشتال", std::chrono::seconds(30));
//   session.close_window(*window);                      // as the window manager's close button does
//   EXPECT_EQ(shell.wait(std::chrono::seconds(30)), 0);
//
// Pages report by POSTing text to the listener:
//   fetch(`http://127.0.0.1:${reportPort}/`, {method: "POST", mode: "no-cors", body: text})
// where `reportPort` comes from the "report.js" that boru_add_gui_test_shell writes into the
// web folder (the build's own port, BORU_GUI_REPORT_PORT here). One listener of a build holds the
// port at a time, so tests that report run one after the other; the others run in parallel.
// Everything the session started is ended by its destructor.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace boru::gui {

using Seconds = std::chrono::seconds;

// A process whose standard output and error go to files.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& output);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  bool started() const { return pid_ > 0; }
  // The exit status, or nothing when it has not ended within `timeout` or was killed by a signal.
  std::optional<int> wait(Seconds timeout);
  void stop();
  // What the process wrote to its standard error (and output).
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path output_;
};

class GuiSession {
 public:
  explicit GuiSession(bool window_manager = true);
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  bool ready() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::string display_name() const { return std::string(":").append(std::to_string(display_number_)); }
  const std::filesystem::path& home() const { return home_; }

  // The environment of a program of the session: DISPLAY, HOME, XDG_DATA_HOME and PATH only,
  // plus `extra`.
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;
  ChildProcess launch(const std::string& executable, const std::vector<std::string>& extra_env = {});

  // The client window whose _NET_WM_NAME is `title`, once it is mapped.
  std::optional<unsigned long> wait_for_window(const std::string& title, Seconds timeout);
  // The minimum size of the window's WM_NORMAL_HINTS.
  std::optional<std::pair<int, int>> min_size(unsigned long window);
  bool is_maximized(unsigned long window);
  // Waits until the window is maximised (the window manager does it after mapping).
  bool wait_until_maximized(unsigned long window, Seconds timeout);
  void close_window(unsigned long window);
  // The window's _NET_WM_ICON: width, height and ARGB pixels, image after image.
  std::vector<unsigned long> window_icons(unsigned long window);

 private:
  std::string error_;
  std::filesystem::path home_;
  int display_number_ = -1;
  ChildProcess server_;
  ChildProcess window_manager_;
  void* display_ = nullptr;  // Display*
};

// A loopback HTTP listener on the build's report port, collecting the bodies of POST requests.
class ReportListener {
 public:
  ReportListener();
  ~ReportListener();
  ReportListener(const ReportListener&) = delete;
  ReportListener& operator=(const ReportListener&) = delete;

  bool listening() const { return socket_ >= 0; }
  std::optional<std::string> next(Seconds timeout);

 private:
  void serve();

  int socket_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> reports_;
};

}  // namespace boru::gui
