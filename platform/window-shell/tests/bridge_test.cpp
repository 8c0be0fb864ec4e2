#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "support/bridge_harness.h"

namespace {

using boru::fakes::local_page;
using boru::fakes::Outcome;
using webshell::Json;
using namespace std::string_literals;

constexpr std::string_view key = boru::fakes::invoke_key;

// Every key the cases call, granted to local pages of any window, so that the calls reach
// dispatch.
webshell::PermissionRecord grant_everywhere(std::initializer_list<std::string_view> keys) {
  webshell::PermissionRecord record;
  for (const auto k : keys) {
    webshell::CommandGrant grant{std::string(k), {*webshell::GlobPattern::compile("*")}, {}, {}, std::nullopt};
    record.commands.allowed.insert(std::string(k), {std::move(grant)});
  }
  return record;
}

class BridgeTest : public testing::Test {
 protected:
  Outcome call(std::string_view text) { return harness_.call(text); }
  Outcome invoke(std::string_view cmd, Json args = Json::object(), std::string_view page = local_page) {
    return harness_.invoke(cmd, std::move(args), page);
  }

  boru::fakes::BridgeHarness harness_{grant_everywhere({"plugin:window|title",
                                                        "plugin:window|is_maximized",
                                                        "plugin:window|inner_size",
                                                        "plugin:window|scale_factor",
                                                        "plugin:webview|get_all_webviews",
                                                        "plugin:webview|webview_position",
                                                        "plugin:app|name",
                                                        "plugin:app|version",
                                                        "plugin:app|identifier",
                                                        "plugin:app|webshell_version",
                                                        "plugin:window|close",
                                                        "plugin:tray|new",
                                                        "plugin:window|title|extra",
                                                        "plugin:window",
                                                        "plugin:Window|title",
                                                        "plugin:process|exit",
                                                        "plugin:process|restart",
                                                        "plugin:updater|check",
                                                        "plugin:updater|download",
                                                        "plugin:updater|download_and_install",
                                                        "plugin:updater|install"})};
  boru::fakes::EchoHandler& handler_ = harness_.handler;
  boru::fakes::FakeApplication& app_ = harness_.app;
  webshell::Bridge& bridge_ = harness_.bridge;
};

TEST_F(BridgeTest, DropsCallsWithoutTheRightKeyAndSaysSoWithoutTheKey) {
  const std::string echo = Json{{"cmd", "echo"}, {"args", Json::object()}}.dump();
  for (const std::string_view wrong : {std::string_view("wrong"), std::string_view(), key.substr(1)}) {
    testing::internal::CaptureStderr();
    const auto outcome = harness_.call(echo, wrong);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(outcome.answered) << wrong;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find(key), std::string::npos);
  }
  EXPECT_TRUE(handler_.calls.empty());
}

// A call with the right key is answered whatever its text; none reaches a command.
TEST_F(BridgeTest, AnswersCallsThatAreNoCallWithTheReason) {
  struct Case {
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"not json", "the call is not valid JSON: "},
      {"", "the call is not valid JSON: "},
      // What the page's JSON.stringify makes of a string cut inside a surrogate pair.
      {R"({"cmd":"echo","args":{"text":"\ud800"}})", "the call is not valid JSON: "},
      {R"({"cmd":"echo","args":{"n":1e400}})", "the call is not valid JSON: "},
      // Whatever follows a NUL is part of the text.
      {R"({"cmd":"echo","args":{}})"
       "\0 trailing garbage"s,
       "the call is not valid JSON: "},
      {"\0"s, "the call is not valid JSON: "},
      {"[1,2]", "the call must be a JSON object"},
      {R"({"args":{}})", "the command name of a call must be a string"},
      {R"({"cmd":5})", "the command name of a call must be a string"},
  };
  for (const auto& c : cases) {
    const auto outcome = call(c.text);
    EXPECT_TRUE(outcome.answered) << c.text;
    EXPECT_FALSE(outcome.ok) << c.text;
    ASSERT_TRUE(outcome.value.is_string()) << c.text;
    EXPECT_TRUE(outcome.value.get<std::string>().starts_with(c.reason)) << c.text << ": " << outcome.value;
  }
  EXPECT_THAT(call(R"({"cmd":"echo","args":{"text":"\ud800"}})").value.get<std::string>(),
              testing::HasSubstr("surrogate"));
  EXPECT_TRUE(handler_.calls.empty());
}

// Parsing, moving and destroying a value nested a hundred thousand levels deep must not recurse.
TEST_F(BridgeTest, DeeplyNestedCallsAreAnswered) {
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(call(R"({"cmd":"print_RAW","args":)" + nested + "}").value, "Command print_RAW not found");
  EXPECT_EQ(call(R"({"cmd":"plugin:window|title","args":)" + nested + "}").value, "بورو کشتال");
  EXPECT_EQ(call(R"({"cmd":)" + nested + "}").value, "the command name of a call must be a string");
  EXPECT_EQ(call(R"({"cmd":"echo","args":{},"extra":)" + nested + "}").value, Json::object());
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

// The asset origin: its scheme and host in any letter case, with any user info, path, query or
// fragment, and no port.
TEST_F(BridgeTest, PagesOfTheAssetOriginReachTheHandler) {
  for (const auto page :
       {"boru://localhost", "boru://localhost/", "boru://localhost/pos/index.html", "boru://localhost?from=menu",
        "boru://localhost#top", "BORU://LocalHost/index.html", "boru://user@localhost/",
        "boru://user:secret@localhost/a", "boru://a@b@localhost/", "boru://localhost:/index.html"}) {
    const auto echoed = invoke("echo", {{"a", 1}}, page);
    EXPECT_TRUE(echoed.ok) << page << ": " << echoed.value;
  }
}

TEST_F(BridgeTest, RemotePagesCannotReachTheHandler) {
  for (const auto page :
       {"https://example.com/", "boru://localhost.evil/index.html", "about:blank", "", "boru://localhost:8080/",
        "boru://localhost:0/", "boru://local%68ost/", "boru://localhost./", "boru://127.0.0.1/", "boru://[::1]/",
        "boru://localhost@evil/", "boru:localhost/", "boru:///index.html", "http://localhost/", "boru-x://localhost/",
        "https://boru.localhost/"}) {
    const auto refused = invoke("echo", Json::object(), page);
    EXPECT_FALSE(refused.ok) << page;
    EXPECT_EQ(refused.value, "Command echo not allowed by ACL") << page;
  }
  EXPECT_TRUE(handler_.calls.empty());
}

// The application names the origin; the bridge knows no other.
TEST_F(BridgeTest, TheApplicationsAssetOriginDecidesWhichPagesAreLocal) {
  app_.context_.config.asset_origin = {.scheme = "shop", .host = "till"};
  EXPECT_TRUE(invoke("echo", Json::object(), "SHOP://till/index.html").ok);
  const auto refused = invoke("echo", Json::object(), local_page);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Command echo not allowed by ACL");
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
  EXPECT_EQ(invoke("plugin:window|title", {{"label", "other"}}).value, "window not found");
  EXPECT_TRUE(handler_.calls.empty());
}

// Granted keys that no plug-in serves, or that name the plug-in in another case.
TEST_F(BridgeTest, UnknownPluginCommandsAreNotFound) {
  EXPECT_EQ(invoke("plugin:window|close").value, "Command close not found");
  EXPECT_EQ(invoke("plugin:tray|new").value, "Command new not found");
  EXPECT_EQ(invoke("plugin:window|title|extra").value, "بورو کشتال");
  EXPECT_EQ(invoke("plugin:window").value, "Command  not found");
  EXPECT_EQ(invoke("plugin:Window|title").value, "Command title not found");
}

TEST_F(BridgeTest, ProcessPluginExitsWithTheGivenCode) {
  EXPECT_TRUE(invoke("plugin:process|exit", {{"code", 7}}).ok);
  EXPECT_EQ(app_.exit_status, 7);
  EXPECT_FALSE(invoke("plugin:process|exit", {{"code", "7"}}).ok);
  EXPECT_FALSE(invoke("plugin:process|exit", {{"code", 1ll << 40}}).ok);
  EXPECT_EQ(app_.exit_status, 7);
  EXPECT_TRUE(invoke("plugin:process|restart").ok);
  EXPECT_TRUE(app_.restarted);
}

TEST_F(BridgeTest, UpdaterWithoutEndpointsAnswersEveryCommandWithAnError) {
  for (const auto command : {"check", "download", "download_and_install", "install"}) {
    const auto refused = invoke(std::string("plugin:updater|") + command);
    EXPECT_FALSE(refused.ok) << command;
    EXPECT_EQ(refused.value, "the updater has no update endpoints configured");
  }
}

// Records the grants that each of its calls carries.
class GrantProbe final : public webshell::Plugin {
 public:
  std::string_view name() const override { return "probe"; }
  std::expected<void, std::string> setup(const Json&) override { return {}; }
  bool handle(std::string_view, webshell::CommandInvocation& invocation, webshell::Application&) override {
    for (const auto* grant : invocation.grants) scopes.push_back(grant->scope_ref.value_or(0));
    invocation.reply.resolve(nullptr);
    return true;
  }
  std::vector<std::uint64_t> scopes;
};

// The plug-in reads its scopes through the grants that permitted the call, and only those.
TEST(BridgeGrants, ThePermittingGrantsReachThePlugin) {
  webshell::PermissionRecord record;
  const auto grant = [](std::string_view window, std::uint64_t scope) {
    return webshell::CommandGrant{"plugin:probe|look", {*webshell::GlobPattern::compile(window)}, {}, {}, scope};
  };
  record.commands.allowed.insert("plugin:probe|look", {grant("main", 1), grant("other", 2), grant("m*", 3)});
  boru::fakes::BridgeHarness harness(std::move(record));
  auto probe = std::make_unique<GrantProbe>();
  auto& seen = probe->scopes;
  harness.plugins.push_back(std::move(probe));
  webshell::Bridge bridge(std::string(key), harness.plugins, harness.handler, harness.app);
  bridge.dispatch(key, R"({"cmd":"plugin:probe|look"})", local_page, "main", webshell::CommandReply());
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{1, 3}));
}

TEST(UpdaterSetup, TakesOnlySettingsWithoutEndpoints) {
  const auto updater = webshell::make_updater_plugin();
  EXPECT_TRUE(updater->setup(Json::parse(R"({"endpoints":[],"pubkey":""})")));
  EXPECT_TRUE(updater->setup(Json()));
  for (const auto* settings : {R"({"endpoints":["https://example.com/update"],"pubkey":""})",
                               R"({"endpoints":{},"pubkey":""})", R"({"endpoints":[],"pubkey":1})", "[]"})
    EXPECT_FALSE(updater->setup(Json::parse(settings))) << settings;
}

}  // namespace
