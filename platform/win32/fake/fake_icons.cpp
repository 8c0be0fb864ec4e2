// The double's icon functions: scripted metrics and icon pixels, recorded calls, chosen failures
// and short reads; the objects themselves are the POSIX layer's.

#include <win32/fake.h>

#include "fake/script.h"
#include "posix/gdi_objects.h"
#include "posix/last_error.h"

namespace win32::fake {

// The icon part of the shared script that the functions below read.
IconScript& icons() { return script().icons; }

// The number of GDI objects the POSIX layer still holds, so a test can see whether every bitmap,
// DC and icon was released.
std::size_t live_icon_objects() { return win32::posix::live_gdi_objects(); }

}  // namespace win32::fake

namespace {

using win32::fake::Call;
using win32::fake::icons;
using win32::fake::record;
using win32::posix::Bitmap;

// A fixed module handle. It is nonzero, so it never equals the nullptr failure value.
HMODULE fake_module() { return reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x400000)); }

// Pixel bytes in BGRA order: blue from x and green from y, cut to 8 bits (x = 300 gives 44), with
// red 0x80 and alpha opaque.
std::array<std::uint8_t, 4> default_color(int x, int y) {
  return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x80, 0xFF};
}

// Fills rows top to bottom, 4 bytes per pixel, from the scripted color function or the default.
Bitmap scripted_color(int width, int height) {
  const auto& color = icons().color ? icons().color : std::function(default_color);
  Bitmap bitmap{width, height, {}};
  bitmap.bgra.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto pixel = color(x, y);
      bitmap.bgra.insert(bitmap.bgra.end(), pixel.begin(), pixel.end());
    }
  }
  return bitmap;
}

Bitmap scripted_mask(const Bitmap& color) {
  // Without a scripted mask, the mask is derived from the color bitmap by the POSIX layer. With
  // one, true gives a 0xFF pixel and false gives 0x00.
  if (!icons().mask) return win32::posix::mask_of(color);
  Bitmap mask{color.width, color.height, {}};
  for (int y = 0; y < color.height; ++y) {
    for (int x = 0; x < color.width; ++x) {
      const std::uint8_t level = icons().mask(x, y) ? 0xFF : 0x00;
      mask.bgra.insert(mask.bgra.end(), {level, level, level, 0});
    }
  }
  return mask;
}

std::optional<WORD> resource_number(LPCWSTR name) {
  const auto value = reinterpret_cast<ULONG_PTR>(name);
  // Follows the MAKEINTRESOURCE rule: a value with nothing above the low 16 bits is a resource
  // number. Anything else is taken as a string and records no number.
  if ((value >> 16) != 0) return std::nullopt;
  return static_cast<WORD>(value);
}

}  // namespace

extern "C" {

int GetSystemMetrics(int nIndex) {
  // Only SM_CXICON and SM_CYICON are answered from the script. Every other index, and every failed
  // call, gives 0.
  if (record(Call{.function = "GetSystemMetrics", .index = nIndex})) return 0;
  if (nIndex == SM_CXICON) return icons().metric_width;
  if (nIndex == SM_CYICON) return icons().metric_height;
  return 0;
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (record(Call{.function = "GetModuleHandleW",
                  .path = lpModuleName ? std::optional<win32::WString>(lpModuleName) : std::nullopt}))
    return nullptr;
  return fake_module();
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (record(Call{.function = "LoadImageW",
                  .module = hInst,
                  .resource = resource_number(name),
                  .type = type,
                  .load = fuLoad,
                  .width = cx,
                  .height = cy}))
    return nullptr;
  // The icon has the requested cx by cy size. The mask is built from the color bitmap even for a
  // monochrome icon, which then registers with no color bitmap at all.
  auto color = scripted_color(cx, cy);
  auto mask = scripted_mask(color);
  return win32::posix::register_icon(icons().monochrome ? std::nullopt : std::optional(std::move(color)),
                                     std::move(mask));
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  if (record(Call{.function = "GetIconInfo", .handle = hIcon})) return FALSE;
  return win32::posix::icon_info(hIcon, piconinfo);
}

HDC CreateCompatibleDC(HDC hdc) {
  if (record(Call{.function = "CreateCompatibleDC", .handle = hdc})) return nullptr;
  return win32::posix::create_memory_dc();
}

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
  // Keeps a copy of the caller's header, or a zeroed header when lpbmi is null.
  if (record(Call{.function = "GetDIBits",
                  .handle = hbm,
                  .dc = hdc,
                  .start = start,
                  .lines = cLines,
                  .usage = usage,
                  .header = lpbmi ? lpbmi->bmiHeader : BITMAPINFOHEADER{}}))
    return 0;
  // rows_copied lets a script make the copy return fewer rows than asked. Without it, all cLines
  // rows are requested.
  return win32::posix::read_bitmap_rows(hdc, hbm, start, cLines, lpvBits, lpbmi, usage,
                                        icons().rows_copied.value_or(cLines));
}

BOOL DeleteDC(HDC hdc) {
  if (record(Call{.function = "DeleteDC", .handle = hdc})) return FALSE;
  return win32::posix::delete_memory_dc(hdc);
}

BOOL DeleteObject(HGDIOBJ ho) {
  // Objects are freed by the POSIX layer only when the script lets the call through, so a failed
  // delete leaves the object live in live_icon_objects.
  if (record(Call{.function = "DeleteObject", .handle = ho})) return FALSE;
  return win32::posix::delete_bitmap(ho);
}

BOOL DestroyIcon(HICON hIcon) {
  if (record(Call{.function = "DestroyIcon", .handle = hIcon})) return FALSE;
  return win32::posix::destroy_icon(hIcon);
}

}  // extern "C"
