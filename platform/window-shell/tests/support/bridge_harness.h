/*
 * Builds a Bridge over all five plugins, EchoHandler and FakeApplication, so a test can send a raw
 * message text or a command with arguments and read back its single reply. BridgeHarness owns
 * every part as a member and fills the application's context, including the given permissions, in
 * its constructor. call turns the reply callback into an Outcome. The fakes answer with fixed
 * values, so tests can compare window and application data exactly.
 */
#pragma once
// The command bridge over the window shell's plug-ins, an application of one window "main" whose
// asset origin is "boru://localhost" and a handler that knows one command, "echo": calls in, the
// page's outcomes out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <webshell/config.h>
#include <webshell/plugins.h>

#include "bridge.h"

namespace boru::fakes {

using webshell::Json;

// Twenty characters, the same length as the keys a Builder makes; call sends this key unless a
// test passes another one.
inline constexpr std::string_view invoke_key = "0123456789abcdefghij";
inline constexpr std::string_view local_page = "boru://localhost/index.html";

class FakeWindow final : public webshell::Window {
 public:
  std::string label() const override { return "main"; }
  std::string title() const override { return "بورو کشتال"; }
  bool is_maximized() const override { return true; }
  bool is_minimized() const override { return false; }
  bool is_fullscreen() const override { return false; }
  bool is_focused() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return true; }
  // The outer height of 850 is the inner 820 plus the 30 of the inner position's y, so the frame
  // numbers agree with each other.
  webshell::PhysicalSize inner_size() const override { return {1366, 820}; }
  webshell::PhysicalSize outer_size() const override { return {1366, 850}; }
  webshell::PhysicalPosition inner_position() const override { return {0, 30}; }
  webshell::PhysicalPosition outer_position() const override { return {0, 0}; }
  double scale_factor() const override { return 1.0; }
  webshell::PhysicalSize webview_size() const override { return {1366, 820}; }
  webshell::PhysicalPosition webview_position() const override { return {0, 0}; }
};

class FakeApplication final : public webshell::Application {
 public:
  const webshell::ShellContext& context() const override { return context_; }
  std::vector<const webshell::Window*> windows() const override { return {&window_}; }
  // Only the label "main" finds a window; any other label gives nullptr.
  const webshell::Window* window(std::string_view label) const override { return label == "main" ? &window_ : nullptr; }
  // Records the status instead of ending the process, and restart only marks restarted, so tests
  // can check both.
  void exit(int status) override { exit_status = status; }
  std::expected<void, std::string> restart() override {
    restarted = true;
    return {};
  }

  std::optional<int> exit_status;
  bool restarted = false;
  // Public so that BridgeHarness can fill in the configuration, package and permissions.
  webshell::ShellContext context_;

 private:
  FakeWindow window_;
};

// Knows one command, "echo", which answers its arguments.
class EchoHandler final : public webshell::CommandHandler {
 public:
  bool handle_command(webshell::CommandInvocation invocation) override {
    // Every name is recorded, including refused ones, so tests can see which calls reached the
    // handler.
    calls.push_back(invocation.name);
    if (invocation.name != "echo") return false;
    // std::get throws if the body holds no Json.
    invocation.reply.resolve(std::get<Json>(invocation.body));
    return true;
  }
  std::vector<std::string> calls;
};

struct Outcome {
  // Stays false when no reply was given before dispatch returned.
  bool answered = false;
  bool ok = false;
  Json value;
};

inline std::vector<std::unique_ptr<webshell::Plugin>> all_plugins() {
  std::vector<std::unique_ptr<webshell::Plugin>> plugins;
  plugins.push_back(webshell::make_app_plugin());
  plugins.push_back(webshell::make_window_plugin());
  plugins.push_back(webshell::make_webview_plugin());
  plugins.push_back(webshell::make_process_plugin());
  plugins.push_back(webshell::make_updater_plugin());
  return plugins;
}

class BridgeHarness {
 public:
  explicit BridgeHarness(webshell::PermissionRecord permissions) {
    app.context_.config.identity.identifier = "ir.boru.keshtal";
    app.context_.config.asset_origin = {.scheme = "boru", .host = "localhost"};
    app.context_.package.name = "BoruKeshtal";
    app.context_.package.version = {1, 0, 0, {}, {}};
    app.context_.permissions = std::move(permissions);
  }

  // A call as the page's text, carrying `key`.
  Outcome call(std::string_view text, std::string_view key = invoke_key, std::string_view page = local_page,
               const std::string& window = "main") {
    Outcome outcome;
    bridge.dispatch(key, text, page, window, webshell::CommandReply([&outcome](bool ok, Json value) {
                      outcome = {true, ok, std::move(value)};
                    }));
    return outcome;
  }
  Outcome invoke(std::string_view cmd, Json args = Json::object(), std::string_view page = local_page,
                 const std::string& window = "main") {
    // Serializes the command and arguments as a JSON object with the keys cmd and args, and sends
    // it with the harness key.
    return call(Json{{"cmd", cmd}, {"args", std::move(args)}}.dump(), invoke_key, page, window);
  }

  std::vector<std::unique_ptr<webshell::Plugin>> plugins = all_plugins();
  EchoHandler handler;
  FakeApplication app;
  // Declared last, so plugins, handler and app are already built when the bridge receives them.
  webshell::Bridge bridge{std::string(invoke_key), plugins, handler, app};
};

}  // namespace boru::fakes
