// The window icon from the executable's own icon group (icons/icon.ico, linked into this test as
// into the shell), on Linux and on Windows.

#include "app_icon.h"

#include <gtest/gtest.h>

#include <array>

namespace {

std::array<int, 4> pixel(const webshell::IconImage& icon, std::uint32_t x, std::uint32_t y) {
  const auto at = (y * icon.width + x) * 4;
  return {icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
}

TEST(AppIconResource, IsTheGreenLeafOnAWhiteDiscAt32Pixels) {
  const auto icon = boru::read_app_icon();
  ASSERT_TRUE(icon) << icon.error();
  ASSERT_EQ(icon->width, 32u);
  ASSERT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 4096u);
  EXPECT_EQ(pixel(*icon, 0, 0)[3], 0);  // outside the disc
  const auto disc = pixel(*icon, 16, 3);
  EXPECT_EQ(disc, (std::array<int, 4>{255, 255, 255, 255}));
  const auto leaf = pixel(*icon, 11, 20);
  EXPECT_EQ(leaf[3], 255);
  EXPECT_GT(leaf[1], leaf[0] + 40);
  EXPECT_GT(leaf[1], leaf[2] + 40);
}

}  // namespace
