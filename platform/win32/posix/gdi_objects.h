#pragma once
// Icons, bitmaps and memory device contexts as the icon functions see them, shared by the POSIX
// layer and the test double. Handles are table keys, so a stale or made-up handle is refused.

#include <cstdint>
#include <optional>
#include <vector>

#include <win32/win32.h>

namespace win32::posix {

// 32-bit pixels in the system's byte order (blue, green, red, alpha), rows from the top.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra{};
};

// An icon from its colour image (nullopt for a monochrome icon) and its mask, whose pixels are
// black where the icon is opaque and white where it is transparent.
HICON register_icon(std::optional<Bitmap> color, Bitmap mask);
// The mask of a colour image: set where its alpha is 0.
Bitmap mask_of(const Bitmap& color);

BOOL icon_info(HICON icon, PICONINFO info);
HDC create_memory_dc();
// GetDIBits for 32-bit BI_RGB reads; copies at most `row_limit` rows.
int read_bitmap_rows(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage,
                     UINT row_limit);
BOOL delete_memory_dc(HDC dc);
BOOL delete_bitmap(HGDIOBJ object);
BOOL destroy_icon(HICON icon);

// How many icons, bitmaps and device contexts exist, for the tests' leak checks.
std::size_t live_gdi_objects();

}  // namespace win32::posix
