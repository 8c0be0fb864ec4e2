// The permission set as the page meets it in the real shell.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/gui_fixture.h"

namespace {

using boru::gui::Seconds;
using Json = nlohmann::json;

TEST(ShellPermissions, TheMainWindowsPageGetsGrantedCommandsAndIsRefusedTheOthers) {
  boru::gui::GuiSession session;
  ASSERT_TRUE(session.ready()) << session.error();
  boru::gui::ReportListener reports;
  ASSERT_TRUE(reports.listening());
  auto shell = session.launch(BORU_GUI_PERMISSIONS_SHELL);
  const auto text = reports.next(Seconds(60));
  ASSERT_TRUE(text) << shell.output();
  const auto report = Json::parse(*text, nullptr, false);
  EXPECT_EQ(report["title"], (Json{{"ok", true}, {"value", "بورو کشتال"}}));
  EXPECT_EQ(report["close"], (Json{{"ok", false}, {"value", "Command plugin:window|close not allowed by ACL"}}));
  // The refused close left the window open.
  const auto window = session.wait_for_window("بورو کشتال", Seconds(30));
  ASSERT_TRUE(window);
  session.close_window(*window);
  EXPECT_EQ(shell.wait(Seconds(30)), 0) << shell.output();
}

}  // namespace
