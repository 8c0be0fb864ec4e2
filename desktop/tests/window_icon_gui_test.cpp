// The shell's window carries the executable's icon as its window icon.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "gui_fixture.h"

namespace {

using boru::gui::GuiSession;
using boru::gui::Seconds;

// The window's _NET_WM_ICON: width, height and ARGB pixels, image after image.
std::vector<unsigned long> window_icons(const std::string& display_name, unsigned long window) {
  // A connection of its own, closed by the unique_ptr on every return.
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(display_name.c_str()), XCloseDisplay);
  if (!display) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display.get(), "_NET_WM_ICON", False);
  // The length counts 32-bit units, so one call reads up to 1 << 20 values starting at offset 0.
  if (XGetWindowProperty(display.get(), window, property, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count,
                         &remaining, &data) != Success || data == nullptr)
    return {};
  // Format 32 comes as longs.
  const auto* values = reinterpret_cast<const unsigned long*>(data);
  // For format 32, `count` items arrive, each stored in an unsigned long on the client side.
  std::vector<unsigned long> icons(values, values + count);
  // Xlib's buffer is freed only after the values have been copied out.
  XFree(data);
  return icons;
}

TEST(ShellWindow, HasTheExecutablesIconAsItsWindowIcon) {
  GuiSession session;
  ASSERT_TRUE(session.ready()) << session.error();
  auto shell = session.launch(BORU_SHELL_EXECUTABLE);
  const auto window = session.wait_for_window("بورو کشتال", Seconds(60));
  ASSERT_TRUE(window) << shell.output();
  const auto icons = window_icons(session.display_name(), *window);
  // At least a width, a height and one 32 by 32 image.
  ASSERT_GE(icons.size(), 2u + 32 * 32);
  EXPECT_EQ(icons[0], 32u);
  EXPECT_EQ(icons[1], 32u);
  // The pixel at column x, row y follows the two size values; the mask keeps 32 bits where
  // unsigned long is wider.
  const auto argb = [&](int x, int y) { return icons[2 + static_cast<std::size_t>(y * 32 + x)] & 0xFFFFFFFFu; };
  EXPECT_EQ(argb(0, 0) >> 24, 0u);            // transparent outside the disc
  EXPECT_EQ(argb(16, 3), 0xFFFFFFFFu);        // the white disc
  const auto leaf = argb(11, 20);             // the green leaf
  EXPECT_EQ(leaf >> 24, 0xFFu);
  // Green (bits 8 to 15) must exceed red (bits 16 to 23) by more than 40.
  EXPECT_GT((leaf >> 8) & 0xFF, ((leaf >> 16) & 0xFF) + 40);
  session.close_window(*window);
  // Closing the window must end the shell with status 0.
  EXPECT_EQ(shell.wait(Seconds(30)), 0) << shell.output();
}

}  // namespace
