// The context's window icon from the executable's own icon group (icons/icon.ico, linked into
// this test as into the shell), and what the Linux icon functions answer and refuse.

#include "app_icon.h"
#include "assets/embedded_assets.h"
#include "shell_context.h"

#include <gtest/gtest.h>
#include <win32/win32.h>

namespace {

TEST(AppIconResource, BuildShellContextCarriesIt) {
  // The context built from the embedded bundle carries the same pixels that read_app_icon returns
  // directly.
  const auto context = boru::build_shell_context(boru::embedded_asset_bundle());
  ASSERT_TRUE(context) << context.error();
  ASSERT_TRUE(context->app_icon);
  EXPECT_EQ(context->app_icon->width, 32u);
  EXPECT_EQ(context->app_icon->rgba, boru::read_app_icon()->rgba);
}

TEST(IconFunctions, ScaleTheGroupsBestImageToTheRequestedSize) {
  // Each side, 40 and 300 included, must yield bitmaps exactly side by side, which the scan-line
  // counts below check.
  for (const int side : {16, 40, 256, 300}) {
    auto* icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << side;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    ASSERT_NE(info.hbmColor, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO header{};
    // The header asks for top-down rows at 32 bits a pixel; the same header and buffer serve both
    // reads, so the mask read overwrites the colour bits before the checks.
    header.bmiHeader = {sizeof(BITMAPINFOHEADER), side, -side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(side) * side * 4);
    EXPECT_EQ(GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(side), bits.data(), &header, DIB_RGB_COLORS), side);
    // The mask is set outside the disc, clear on it.
    EXPECT_EQ(GetDIBits(dc, info.hbmMask, 0, static_cast<UINT>(side), bits.data(), &header, DIB_RGB_COLORS), side);
    EXPECT_EQ(bits[0], 0xFF);
    // The first byte of the centre pixel, for side 16 at (8 * 16 + 8) * 4 = 544.
    EXPECT_EQ(bits[(static_cast<std::size_t>(side / 2) * side + side / 2) * 4], 0);
    EXPECT_TRUE(DeleteObject(info.hbmColor));
    EXPECT_TRUE(DeleteObject(info.hbmMask));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DestroyIcon(icon));
  }
}

// After DestroyIcon the handle is dead: getting its info, destroying it again and deleting it as
// an object all fail, as does deleting a null DC.
TEST(IconFunctions, RefuseWhatTheyDoNotHold) {
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  EXPECT_EQ(GetModuleHandleW(u"other.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // No icon has id 1, so the load fails and sets ERROR_RESOURCE_NAME_NOT_FOUND.
  EXPECT_EQ(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  auto* icon = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(DestroyIcon(icon));
  ICONINFO info{};
  EXPECT_FALSE(GetIconInfo(icon, &info));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DeleteObject(icon));
  EXPECT_FALSE(DeleteDC(nullptr));
}

}  // namespace
