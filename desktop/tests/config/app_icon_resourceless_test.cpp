// A program that links no identity resources still builds its context, with no window icon.

#include "app_icon.h"
#include "assets/embedded_assets.h"
#include "shell_context.h"

#include <gtest/gtest.h>

namespace {

TEST(AppIconWithoutResources, IsAbsentFromTheContext) {
  const auto icon = boru::read_app_icon();
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error(), "The specified image file did not contain a resource section. (0x80070714)");
  const auto context = boru::build_shell_context(boru::embedded_asset_bundle());
  ASSERT_TRUE(context) << context.error();
  EXPECT_FALSE(context->app_icon);
}

}  // namespace
