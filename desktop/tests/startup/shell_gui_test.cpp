// The real shell under a private display: its window, its page and its bridge.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/gui_fixture.h"

namespace {

using boru::gui::GuiSession;
using boru::gui::ReportListener;
using boru::gui::Seconds;
using Json = nlohmann::json;

constexpr auto start_timeout = Seconds(60);

// The next report of the page, as JSON; the frame's report when `frame` is set.
Json next_report(ReportListener& reports, bool frame = false) {
  for (;;) {
    const auto text = reports.next(start_timeout);
    if (!text) return Json();
    auto report = Json::parse(*text, nullptr, false);
    if (report.value("frame", false) == frame) return report;
  }
}

TEST(ShellWindow, OpensTitledAndMaximisedWithItsMinimumSizeAndClosingEndsWithStatusZero) {
  GuiSession session;
  ASSERT_TRUE(session.ready()) << session.error();
  auto shell = session.launch(BORU_SHELL_EXECUTABLE);
  const auto window = session.wait_for_window("بورو کشتال", start_timeout);
  ASSERT_TRUE(window) << shell.output();
  EXPECT_EQ(session.min_size(*window), std::pair(1024, 640));
  EXPECT_TRUE(session.wait_until_maximized(*window, Seconds(20)));
  session.close_window(*window);
  EXPECT_EQ(shell.wait(Seconds(30)), 0) << shell.output();
}

// A session on its own display, and the listener for its page's reports.
class ShellPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.ready()) << session.error();
    ASSERT_TRUE(reports.listening());
  }

  GuiSession session;
  ReportListener reports;
};

class ShellProcess : public ShellPage {};

TEST_F(ShellPage, IsServedFromTheAssetOriginAndItsCallsReachTheirHandlers) {
  auto shell = session.launch(BORU_GUI_SHELL, {"LANG=fa_IR.UTF-8"});
  const auto report = next_report(reports);
  ASSERT_TRUE(report.is_object()) << shell.output();
  EXPECT_EQ(report["href"], "boru://localhost/index.html");
  EXPECT_EQ(report["content_type"], "text/html");
  EXPECT_EQ(report["bridge"], "object");
  EXPECT_EQ(report["languages"][0], "fa-IR");
  // The application's handler answers every call; this one lacks its arguments.
  EXPECT_EQ(report["handler"]["ok"], false);
  EXPECT_TRUE(report["handler"]["value"].is_string());
  EXPECT_EQ(report["title"], (Json{{"ok", true}, {"value", "بورو کشتال"}}));
  EXPECT_EQ(report["version"], (Json{{"ok", true}, {"value", "1.0.0"}}));
  EXPECT_EQ(report["updater"], (Json{{"ok", false}, {"value", "the updater has no update endpoints configured"}}));
}

TEST_F(ShellPage, AFrameOfAnotherOriginFindsNoWayToTheBridge) {
  auto shell = session.launch(BORU_GUI_SHELL);
  const auto seen = next_report(reports, true);
  ASSERT_TRUE(seen.is_object()) << shell.output();
  EXPECT_EQ(seen["bridge"], "undefined");
  EXPECT_EQ(seen["webkit"], "undefined");
  EXPECT_EQ(seen["parent_bridge"], "blocked");
  EXPECT_EQ(seen["parent_dispatch"], "blocked");
}

// Every address form of the asset scheme, as the page at it meets the bridge: the bridge is in
// every top frame, and print_raw reaches the handler (which refuses the kind "none") exactly from
// the pages of the asset origin.
TEST_F(ShellPage, TheBridgeAnswersEachAddressFormByTheOneDefinitionOfTheAssetOrigin) {
  const Json handled = {{"ok", false}, {"value", "نوع چاپگر نامعتبر است"}};
  const Json refused = {{"ok", false}, {"value", "Command print_raw not allowed by ACL"}};
  struct Row {
    std::string address;
    std::string bridge;
    Json print_raw;
  };
  const Row table[] = {
      {"boru://localhost/index.html", "object", handled},
      {"BORU://localhost/table", "object", handled},
      {"boru://LOCALHOST/table", "object", handled},
      {"boru://user@localhost/table", "object", handled},
      {"boru://user:secret@localhost/table", "object", handled},
      {"boru://localhost:/table", "object", handled},
      {"boru://localhost?x=1", "object", handled},
      {"boru://localhost", "object", handled},
      {"boru://localhost:8080/table", "object", refused},
      {"boru://local%68ost/table", "object", refused},
      {"boru://localhost.evil/table", "object", refused},
      {"boru://127.0.0.1/table", "object", refused},
  };
  auto shell = session.launch(BORU_GUI_ORIGINS_SHELL);
  for (const auto& row : table) {
    const auto report = next_report(reports);
    ASSERT_TRUE(report.is_object()) << row.address << "\n" << shell.output();
    EXPECT_EQ(report["address"], row.address);
    EXPECT_EQ(report["bridge"], row.bridge) << row.address;
    EXPECT_EQ(report["print_raw"], row.print_raw) << row.address << " at " << report["href"];
  }
}

// A call's text is taken whole, the bridge keeps answering after document.open(), and a call
// that cannot be delivered is rejected.
TEST_F(ShellPage, CallsAreAnsweredWhateverTheirTextAndAfterTheDocumentIsReopened) {
  const Json handled = {{"ok", false}, {"value", "نوع چاپگر نامعتبر است"}};
  auto shell = session.launch(BORU_GUI_BRIDGE_SHELL);
  const auto report = next_report(reports);
  ASSERT_TRUE(report.is_object()) << shell.output();
  EXPECT_EQ(report["whole"], handled);
  EXPECT_EQ(report["nul"]["ok"], false);
  EXPECT_TRUE(report["nul"]["value"].get<std::string>().starts_with("the call is not valid JSON: ")) << report["nul"];
  EXPECT_EQ(report["same_task"], handled);
  EXPECT_EQ(report["inflight"], handled);
  EXPECT_EQ(report["later"], handled);
  EXPECT_EQ(report["stopped"], (Json{{"ok", false}, {"value", "the command bridge has no relay in this document"}}));
}

TEST_F(ShellPage, LocalStorageOutlivesTheProcess) {
  for (const Json& expected : {Json(), Json("kept")}) {
    auto shell = session.launch(BORU_GUI_SHELL);
    const auto report = next_report(reports);
    ASSERT_TRUE(report.is_object()) << shell.output();
    EXPECT_EQ(report["stored"], expected);
    const auto window = session.wait_for_window("بورو کشتال", start_timeout);
    ASSERT_TRUE(window);
    session.close_window(*window);
    ASSERT_EQ(shell.wait(Seconds(30)), 0) << shell.output();
  }
  // The profile lives in XDG_DATA_HOME under the application identifier.
  EXPECT_TRUE(std::filesystem::is_directory(session.home() / "data" / "ir.boru.keshtal"));
}

TEST_F(ShellProcess, RestartStartsTheProgramAgainAndEndsThisOneWithStatusZero) {
  auto shell = session.launch(BORU_GUI_RESTART_SHELL);
  EXPECT_EQ(next_report(reports), (Json{{"run", 1}})) << shell.output();
  EXPECT_EQ(shell.wait(Seconds(30)), 0) << shell.output();
  // The new process is no child of the test: it ends with the display when the session does.
  EXPECT_EQ(next_report(reports), (Json{{"run", 2}}));
}

}  // namespace
