/*
 * Tests webshell::Bridge::dispatch end to end. A raw JSON message must carry the shared key and be
 * well formed, or it is dropped with one stderr line and no reply. Names of the form
 * plugin:name|command go to that plugin. Other names reach the application's CommandHandler only
 * from the local page, and a name the handler does not claim becomes a not-found error.
 * FakeApplication and FakeWindow return fixed values that the plugin answers are checked against.
 * EchoHandler records every name it receives, so tests can prove a call never reached it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include <webshell/bridge.h>
#include <webshell/config.h>
#include <webshell/plugins.h>

namespace {

using webshell::Json;

// The key every message must carry. Tests also search stderr for it to check that it is never
// printed.
constexpr std::string_view key = "0123456789abcdefghij";
// The page each call claims unless a test passes another one. Only this origin may reach the
// handler.
constexpr std::string_view local_page = "boru://localhost/index.html";

// Fixed window state for the window and webview plugins. Its label "main" is the only one
// FakeApplication::window resolves, so any other label finds no window.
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
  const webshell::Window* window(std::string_view label) const override {
    return label == "main" ? &window_ : nullptr;
  }
  // Records the status instead of ending the process, so a test can read the code the process
  // plugin passed.
  void exit(int status) override { exit_status = status; }
  std::expected<void, std::string> restart() override {
    restarted = true;
    return {};
  }

  // Stays empty until exit is called. A refused exit leaves any earlier code in place.
  std::optional<int> exit_status;
  bool restarted = false;
  // Public so the fixture can fill in the identity and package values the app plugin reports.
  webshell::ShellContext context_;

 private:
  FakeWindow window_;
};

// Knows one command, "echo", which answers its arguments.
class EchoHandler final : public webshell::CommandHandler {
 public:
  // Each name is recorded before the check, so calls is empty only if the bridge forwarded
  // nothing. Returning false tells the bridge the name is unknown, which it turns into a "Command
  // ... not found" reply.
  bool handle_command(webshell::CommandInvocation invocation) override {
    calls.push_back(invocation.name);
    if (invocation.name != "echo") return false;
    // std::get throws if the body is a byte payload, so echo is only called with JSON arguments.
    invocation.reply.resolve(std::get<Json>(invocation.body));
    return true;
  }
  std::vector<std::string> calls;
};

// answered stays false when dispatch never calls the reply.
struct Outcome {
  bool answered = false;
  bool ok = false;
  Json value;
};

class BridgeTest : public testing::Test {
 protected:
  // Builds every plugin these tests reach. The updater gets no settings, so it has no endpoints.
  static std::vector<std::unique_ptr<webshell::Plugin>> all_plugins() {
    std::vector<std::unique_ptr<webshell::Plugin>> plugins;
    plugins.push_back(webshell::make_app_plugin());
    plugins.push_back(webshell::make_window_plugin());
    plugins.push_back(webshell::make_webview_plugin());
    plugins.push_back(webshell::make_process_plugin());
    plugins.push_back(webshell::make_updater_plugin());
    return plugins;
  }

  // Sets the values returned by the app plugin's identifier, name and version commands; this
  // version prints as "1.0.0".
  BridgeTest() {
    app_.context_.config.identity.identifier = "ir.boru.keshtal";
    app_.context_.package.name = "BoruKeshtal";
    app_.context_.package.version = {1, 0, 0, {}, {}};
  }

  // The reply captures outcome by reference, so this helper relies on dispatch answering before it
  // returns. A reply kept for later would write into a local that no longer exists.
  Outcome call(const Json& message, std::string_view page = local_page) {
    Outcome outcome;
    bridge_.dispatch(message.dump(), page, "main", webshell::CommandReply([&outcome](bool ok, Json value) {
                       outcome = {true, ok, std::move(value)};
                     }));
    return outcome;
  }
  // Wraps a command in the normal envelope of key, cmd and args, with args defaulting to an empty
  // object.
  Outcome invoke(std::string_view cmd, Json args = Json::object(), std::string_view page = local_page) {
    return call({{"key", key}, {"cmd", cmd}, {"args", std::move(args)}}, page);
  }

  std::vector<std::unique_ptr<webshell::Plugin>> plugins_ = all_plugins();
  EchoHandler handler_;
  FakeApplication app_;
  // Declared after plugins_, handler_ and app_, so all three exist before the bridge that refers
  // to them is constructed.
  webshell::Bridge bridge_{std::string(key), plugins_, handler_, app_};
};

TEST_F(BridgeTest, DropsCallsWithoutTheRightKeyAndSaysSoWithoutTheKey) {
  // Covers a wrong key, a missing key, text that is not JSON, and JSON that is not an object.
  const std::vector<std::string> messages = {
      Json{{"key", "wrong"}, {"cmd", "echo"}, {"args", {}}}.dump(),
      Json{{"cmd", "echo"}}.dump(),
      "not json",
      "[1,2]",
  };
  for (const auto& message : messages) {
    testing::internal::CaptureStderr();
    bool answered = false;
    bridge_.dispatch(message, local_page, "main", webshell::CommandReply([&](bool, Json) { answered = true; }));
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answered) << message;
    // Each dropped message must log exactly one line, and that line must not contain the key.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find(key), std::string::npos);
  }
  EXPECT_TRUE(handler_.calls.empty());
}

TEST_F(BridgeTest, LocalApplicationCallsReachTheHandler) {
  const auto echoed = invoke("echo", {{"a", 1}});
  EXPECT_TRUE(echoed.answered && echoed.ok);
  EXPECT_EQ(echoed.value, (Json{{"a", 1}}));

  const auto unknown = invoke("print_RAW");
  EXPECT_TRUE(unknown.answered);
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "Command print_RAW not found");
}

TEST_F(BridgeTest, RemotePagesCannotReachTheHandler) {
  // Includes a host that only begins with localhost, a blank page and an empty string. Each must
  // be refused by the ACL, not reported as an unknown command.
  for (const auto page : {"https://example.com/", "boru://localhost.evil/index.html", "about:blank", ""}) {
    const auto refused = invoke("echo", Json::object(), page);
    EXPECT_FALSE(refused.ok) << page;
    EXPECT_EQ(refused.value, "Command echo not allowed by ACL") << page;
  }
  EXPECT_TRUE(handler_.calls.empty());
}

TEST_F(BridgeTest, PluginCallsReachTheirPlugin) {
  EXPECT_EQ(invoke("plugin:window|title").value, "بورو کشتال");
  EXPECT_EQ(invoke("plugin:window|is_maximized").value, true);
  EXPECT_EQ(invoke("plugin:window|inner_size").value, (Json{{"width", 1366}, {"height", 820}}));
  EXPECT_EQ(invoke("plugin:window|scale_factor").value, 1.0);
  EXPECT_EQ(invoke("plugin:webview|get_all_webviews").value, Json::parse(R"([{"label":"main","windowLabel":"main"}])"));
  EXPECT_EQ(invoke("plugin:webview|webview_position").value, (Json{{"x", 0}, {"y", 0}}));
  EXPECT_EQ(invoke("plugin:app|name").value, "BoruKeshtal");
  EXPECT_EQ(invoke("plugin:app|version").value, "1.0.0");
  EXPECT_EQ(invoke("plugin:app|identifier").value, "ir.boru.keshtal");
  EXPECT_EQ(invoke("plugin:app|webshell_version").value, "0.1.0");
  // A label that names no window gets an error text instead of a title.
  EXPECT_EQ(invoke("plugin:window|title", {{"label", "other"}}).value, "window not found");
  EXPECT_TRUE(handler_.calls.empty());
}

TEST_F(BridgeTest, UnknownPluginCommandsAreNotFound) {
  // Only the text between the first and second | is the command, so "title|extra" still reads the
  // title and a name with no | gives an empty command. Unknown or differently cased plugin names
  // report the command as not found.
  EXPECT_EQ(invoke("plugin:window|close").value, "Command close not found");
  EXPECT_EQ(invoke("plugin:tray|new").value, "Command new not found");
  EXPECT_EQ(invoke("plugin:window|title|extra").value, "بورو کشتال");
  EXPECT_EQ(invoke("plugin:window").value, "Command  not found");
  EXPECT_EQ(invoke("plugin:Window|title").value, "Command title not found");
  // A cmd that is not a string still passes the key check, so it gets an error reply instead of
  // being dropped.
  const auto bad_name = call({{"key", key}, {"cmd", 5}});
  EXPECT_TRUE(bad_name.answered);
  EXPECT_FALSE(bad_name.ok);
}

TEST_F(BridgeTest, ProcessPluginExitsWithTheGivenCode) {
  EXPECT_TRUE(invoke("plugin:process|exit", {{"code", 7}}).ok);
  EXPECT_EQ(app_.exit_status, 7);
  // A code given as a string and a code beyond the int range are both refused, and the earlier
  // exit status stays.
  EXPECT_FALSE(invoke("plugin:process|exit", {{"code", "7"}}).ok);
  EXPECT_FALSE(invoke("plugin:process|exit", {{"code", 1ll << 40}}).ok);
  EXPECT_EQ(app_.exit_status, 7);
  EXPECT_TRUE(invoke("plugin:process|restart").ok);
  EXPECT_TRUE(app_.restarted);
}

TEST_F(BridgeTest, UpdaterWithoutEndpointsAnswersEveryCommandWithAnError) {
  // With no endpoints, every updater command, check included, fails with the same text.
  for (const auto command : {"check", "download", "download_and_install", "install"}) {
    const auto refused = invoke(std::string("plugin:updater|") + command);
    EXPECT_FALSE(refused.ok) << command;
    EXPECT_EQ(refused.value, "the updater has no update endpoints configured");
  }
}

// setup accepts an empty endpoints array with an empty pubkey, or a null settings value. It
// rejects any real endpoint, an endpoints object, a pubkey that is not a string, and a top-level
// array.
TEST(UpdaterSetup, TakesOnlySettingsWithoutEndpoints) {
  const auto updater = webshell::make_updater_plugin();
  EXPECT_TRUE(updater->setup(Json::parse(R"({"endpoints":[],"pubkey":""})")));
  EXPECT_TRUE(updater->setup(Json()));
  for (const auto* settings : {R"({"endpoints":["https://example.com/update"],"pubkey":""})",
                               R"({"endpoints":{},"pubkey":""})", R"({"endpoints":[],"pubkey":1})", "[]"})
    EXPECT_FALSE(updater->setup(Json::parse(settings))) << settings;
}

}  // namespace
