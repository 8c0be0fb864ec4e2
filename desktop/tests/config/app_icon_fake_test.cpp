// The window icon's load: call order, sizes, pixel order, the mask, and the release of everything
// obtained on every path, against the scriptable double.

#include "app_icon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <win32/fake.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace fake = win32::fake;

// Resets the double before each test, so recorded calls, scripted failures and changed icon
// settings don't carry from one test into the next.
class AppIcon : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

// Returns the occurrence-th recorded call of function, counting from 1: each match lowers
// occurrence, and the match that brings it to 0 is returned, so occurrence 2 gives the second
// call.
const fake::Call& call_named(const std::string& function, int occurrence = 1) {
  for (const auto& call : fake::calls()) {
    if (call.function == function && --occurrence == 0) return call;
  }
  // Fewer matches than asked for throw, which fails the test instead of reading a call that was
  // never made.
  throw std::runtime_error("no call of " + function);
}

// Every icon, bitmap and device context that the load obtained has been released.
void expect_all_released() { EXPECT_EQ(fake::live_icon_objects(), 0u); }

TEST_F(AppIcon, LoadsResource32512AtTheStandardSizeAsRgbaRowsFromTheTop) {
  const auto icon = boru::read_app_icon();
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  ASSERT_EQ(icon->rgba.size(), 4096u);
  // The double's pixel (x, y) is blue x, green y, red 0x80, alpha 0xFF.
  const auto pixel = [&](int x, int y) {
    // Offset of a pixel in top-down RGBA rows: (5, 9) starts at (9 * 32 + 5) * 4 = 1172.
    const auto at = static_cast<std::size_t>(y * 32 + x) * 4;
    return std::vector<int>(icon->rgba.begin() + at, icon->rgba.begin() + at + 4);
  };
  EXPECT_THAT(pixel(0, 0), ElementsAre(0x80, 0, 0, 0xFF));
  // The double's blue 5, green 9, red 0x80 comes back as red 0x80, green 9, blue 5, so each pixel
  // is reordered to RGBA; y = 9 landing in row 9 shows that the rows run from the top.
  EXPECT_THAT(pixel(5, 9), ElementsAre(0x80, 9, 5, 0xFF));
  EXPECT_THAT(pixel(31, 31), ElementsAre(0x80, 31, 31, 0xFF));

  // Only one GetDIBits is made, because the default pixels have alpha 0xFF and the mask is not
  // read; both bitmaps from GetIconInfo are deleted before the DC, and the icon is destroyed last.
  EXPECT_THAT(
      fake::call_names(),
      ElementsAre("GetSystemMetrics", "GetSystemMetrics", "GetModuleHandleW", "LoadImageW", "GetIconInfo",
                  "CreateCompatibleDC", "GetDIBits", "DeleteObject", "DeleteObject", "DeleteDC", "DestroyIcon"));
  EXPECT_EQ(call_named("GetSystemMetrics", 1).index, SM_CXICON);
  EXPECT_EQ(call_named("GetSystemMetrics", 2).index, SM_CYICON);
  // A null path names the executable's own module.
  EXPECT_FALSE(call_named("GetModuleHandleW").path);
  const auto& load = call_named("LoadImageW");
  EXPECT_EQ(load.resource, 32512);
  EXPECT_EQ(load.type, IMAGE_ICON);
  EXPECT_EQ(load.load, LR_DEFAULTCOLOR);
  EXPECT_EQ(load.width, 32);
  EXPECT_EQ(load.height, 32);
  const auto& read = call_named("GetDIBits");
  EXPECT_EQ(read.start, 0u);
  EXPECT_EQ(read.lines, 32u);
  EXPECT_EQ(read.usage, DIB_RGB_COLORS);
  EXPECT_EQ(read.header.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(read.header.biWidth, 32);
  // A negative height asks GetDIBits for rows from the top.
  EXPECT_EQ(read.header.biHeight, -32);
  EXPECT_EQ(read.header.biPlanes, 1);
  EXPECT_EQ(read.header.biBitCount, 32);
  EXPECT_EQ(read.header.biCompression, BI_RGB);
  expect_all_released();
}

TEST_F(AppIcon, TakesTheSystemsIconSizeOr32WhenItIsNotPositive) {
  struct Case {
    int metric_width, metric_height;
    std::uint32_t width, height;
  };
  // Each axis falls back to 32 on its own when its metric is 0 or below, so 16 by 0 gives 16 by
  // 32; 48 by 24 gives 48 * 24 * 4 = 4608 bytes.
  for (const auto& c : {Case{48, 24, 48, 24}, Case{0, 0, 32, 32}, Case{-1, -64, 32, 32}, Case{16, 0, 16, 32}}) {
    fake::reset();
    fake::icons().metric_width = c.metric_width;
    fake::icons().metric_height = c.metric_height;
    const auto icon = boru::read_app_icon();
    ASSERT_TRUE(icon) << icon.error();
    EXPECT_EQ(icon->width, c.width) << c.metric_width;
    EXPECT_EQ(icon->height, c.height) << c.metric_height;
    EXPECT_EQ(icon->rgba.size(), std::size_t{c.width} * c.height * 4);
    EXPECT_EQ(call_named("LoadImageW").width, static_cast<int>(c.width));
    EXPECT_EQ(call_named("GetDIBits").header.biHeight, -static_cast<int>(c.height));
  }
}

TEST_F(AppIcon, AnImageWithoutAlphaTakesItsTransparencyFromTheMask) {
  // Every colour pixel has alpha 0, which sends the load to the mask; given as blue 1, green 2,
  // red x, each pixel comes back with red x and blue 1.
  fake::icons().color = [](int x, int) { return std::array<std::uint8_t, 4>{1, 2, static_cast<std::uint8_t>(x), 0}; };
  fake::icons().mask = [](int x, int y) { return x < 10 || y == 31; };
  const auto icon = boru::read_app_icon();
  ASSERT_TRUE(icon) << icon.error();
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const auto at = static_cast<std::size_t>(y * 32 + x) * 4;
      // A set mask bit makes the pixel transparent and a clear one opaque, so (3, 5) gets 0 and
      // (10, 5) gets 255.
      EXPECT_EQ(icon->rgba[at + 3], x < 10 || y == 31 ? 0 : 255) << x << "," << y;
      EXPECT_EQ(icon->rgba[at], x);
      EXPECT_EQ(icon->rgba[at + 2], 1);
    }
  }
  // The mask is read as the colour image was.
  const auto& mask_read = call_named("GetDIBits", 2);
  EXPECT_NE(mask_read.handle, call_named("GetDIBits", 1).handle);
  EXPECT_EQ(mask_read.header.biHeight, -32);
  expect_all_released();
}

TEST_F(AppIcon, AnyAlphaKeepsTheImagesOwnTransparency) {
  fake::icons().color = [](int x, int y) {
    return std::array<std::uint8_t, 4>{0, 0, 0, static_cast<std::uint8_t>(x == 3 && y == 4 ? 1 : 0)};
  };
  fake::icons().mask = [](int, int) { return false; };
  const auto icon = boru::read_app_icon();
  ASSERT_TRUE(icon) << icon.error();
  // A single pixel with alpha 1 keeps the image's own alpha: index (4 * 32 + 3) * 4 + 3 = 515
  // holds 1, and pixel (0, 0) stays at 0 even though its mask bit is clear, because the mask is
  // never read.
  EXPECT_EQ(icon->rgba[(4 * 32 + 3) * 4 + 3], 1);
  EXPECT_EQ(icon->rgba[3], 0);
  EXPECT_EQ(std::ranges::count(fake::call_names(), "GetDIBits"), 1);
}

TEST_F(AppIcon, AFailedStepGivesItsTextAndReleasesWhatWasObtained) {
  struct Case {
    std::string function;
    int occurrence;
    DWORD last_error;
    std::string text;
  };
  // Win32 failures read as the system message plus the last error as an HRESULT, so
  // ERROR_INVALID_HANDLE (6) shows as 0x80070006; GetDIBits is judged instead by the number of
  // scan lines it copied.
  const Case cases[] = {
      {"LoadImageW", 1, ERROR_RESOURCE_TYPE_NOT_FOUND,
       "The specified resource type cannot be found in the image file. (0x80070715)"},
      {"GetIconInfo", 1, ERROR_INVALID_HANDLE, "The handle is invalid. (0x80070006)"},
      {"CreateCompatibleDC", 1, ERROR_NOT_ENOUGH_MEMORY,
       "Not enough memory resources are available to process this command. (0x80070008)"},
      {"GetDIBits", 1, ERROR_INVALID_PARAMETER, "GetDIBits copied 0 of 32 scan lines"},
  };
  for (const auto& c : cases) {
    fake::reset();
    fake::fail(c.function, c.last_error, c.occurrence);
    const auto icon = boru::read_app_icon();
    ASSERT_FALSE(icon) << c.function;
    EXPECT_EQ(icon.error(), c.text);
    expect_all_released();
    // A failed LoadImageW leaves nothing to release, so it is the last call; after any later
    // failure, the icon is destroyed last.
    EXPECT_EQ(fake::call_names().back(), c.function == "LoadImageW" ? "LoadImageW" : "DestroyIcon");
  }
}

TEST_F(AppIcon, AShortReadFailsWithTheNumberOfScanLines) {
  // A read of 31 of 32 lines still fails; only a full read counts.
  fake::icons().rows_copied = 31;
  const auto icon = boru::read_app_icon();
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error(), "GetDIBits copied 31 of 32 scan lines");
  expect_all_released();
}

TEST_F(AppIcon, AFailedMaskReadFailsTheLoad) {
  // Alpha 0 everywhere forces the second GetDIBits, the mask read, which is the call made to fail.
  fake::icons().color = [](int, int) { return std::array<std::uint8_t, 4>{9, 9, 9, 0}; };
  fake::fail("GetDIBits", ERROR_INVALID_PARAMETER, 2);
  const auto icon = boru::read_app_icon();
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error(), "GetDIBits copied 0 of 32 scan lines");
  expect_all_released();
}

TEST_F(AppIcon, AMonochromeIconIsRefused) {
  fake::icons().monochrome = true;
  const auto icon = boru::read_app_icon();
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error(), "monochrome icons are not supported");
  // A monochrome icon has no colour bitmap, so only one object is deleted, and no DC is made
  // before the icon is destroyed.
  EXPECT_THAT(fake::call_names(),
              ElementsAreArray({"GetSystemMetrics", "GetSystemMetrics", "GetModuleHandleW", "LoadImageW", "GetIconInfo",
                                "DeleteObject", "DestroyIcon"}));
}

TEST_F(AppIcon, AFailedLoadIsNoIcon) {
  fake::fail("LoadImageW", ERROR_RESOURCE_NAME_NOT_FOUND);
  // load_app_icon keeps no error text: a failed load is simply no icon.
  EXPECT_FALSE(boru::load_app_icon());
  fake::reset();
  const auto icon = boru::load_app_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
}

}  // namespace
