// The real shell under a private display: its window, its page and its bridge.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gui_fixture.h"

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
