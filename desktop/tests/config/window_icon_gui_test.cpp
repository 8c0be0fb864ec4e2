// The shell's window carries the executable's icon as its window icon.

#include <gtest/gtest.h>

#include "support/gui_fixture.h"

namespace {

using boru::gui::GuiSession;
using boru::gui::Seconds;

TEST(ShellWindow, HasTheExecutablesIconAsItsWindowIcon) {
  GuiSession session;
  ASSERT_TRUE(session.ready()) << session.error();
  auto shell = session.launch(BORU_SHELL_EXECUTABLE);
  const auto window = session.wait_for_window("بورو کشتال", Seconds(60));
  ASSERT_TRUE(window) << shell.output();
  const auto icons = session.window_icons(*window);
  ASSERT_GE(icons.size(), 2u + 32 * 32);
  EXPECT_EQ(icons[0], 32u);
  EXPECT_EQ(icons[1], 32u);
  const auto argb = [&](int x, int y) { return icons[2 + static_cast<std::size_t>(y * 32 + x)] & 0xFFFFFFFFu; };
  EXPECT_EQ(argb(0, 0) >> 24, 0u);      // transparent outside the disc
  EXPECT_EQ(argb(16, 3), 0xFFFFFFFFu);  // the white disc
  const auto leaf = argb(11, 20);       // the green leaf
  EXPECT_EQ(leaf >> 24, 0xFFu);
  EXPECT_GT((leaf >> 8) & 0xFF, ((leaf >> 16) & 0xFF) + 40);
  session.close_window(*window);
  EXPECT_EQ(shell.wait(Seconds(30)), 0) << shell.output();
}

}  // namespace
