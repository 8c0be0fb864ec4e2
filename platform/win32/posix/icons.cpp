// The icon functions over the executable's compiled-in resources: an icon group's images are
// decoded and scaled to the requested size, as the system does with the group's best image.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include <win32/module_resources.h>

#include "posix/gdi_objects.h"
#include "posix/last_error.h"
#include "posix/png_decode.h"

namespace {

using win32::posix::Bitmap;
using win32::posix::fail_with;

// The module handle of the executable itself.
HMODULE own_module() {
  // Its address is distinct and never null, which is all this layer needs of a module handle;
  // LoadImageW compares hInst against it.
  static int marker;
  return reinterpret_cast<HMODULE>(&marker);
}

// One directory entry: its stated size and a view into the resource bytes, which must outlive it.
struct IconFileImage {
  int width;
  int height;
  std::span<const unsigned char> bytes;
};

// A little-endian read of count bytes starting at `at`; the caller has already checked that the
// range is inside the span.
std::uint32_t read_le(std::span<const unsigned char> bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// The images listed by an icon file's directory; empty when it is malformed.
std::vector<IconFileImage> images_of(std::span<const unsigned char> file) {
  constexpr std::size_t header_size = 6;
  constexpr std::size_t entry_size = 16;
  // The header is a reserved word of 0, a type of 1 for icons, and the image count.
  if (file.size() < header_size || read_le(file, 0, 2) != 0 || read_le(file, 2, 2) != 1) return {};
  const std::size_t count = read_le(file, 4, 2);
  // For example, 3 images need at least 6 + 48 = 54 bytes before any entry is read.
  if (file.size() < header_size + count * entry_size) return {};
  std::vector<IconFileImage> images;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = header_size + i * entry_size;
    const std::size_t size = read_le(file, entry + 8, 4);
    const std::size_t offset = read_le(file, entry + 12, 4);
    // Comparing size with the bytes remaining, rather than offset + size with the total, keeps the
    // sum from overflowing.
    if (offset > file.size() || size > file.size() - offset) return {};
    // A side of 0 stands for 256.
    const int width = file[entry] == 0 ? 256 : file[entry];
    const int height = file[entry + 1] == 0 ? 256 : file[entry + 1];
    images.push_back({width, height, file.subspan(offset, size)});
  }
  return images;
}

// The exact size, else the smallest image that covers it, else the largest.
std::optional<IconFileImage> best_image(const std::vector<IconFileImage>& images, int width, int height) {
  const auto covers = [&](const IconFileImage& image) { return image.width >= width && image.height >= height; };
  const auto by_width = [](const IconFileImage& a, const IconFileImage& b) { return a.width < b.width; };
  std::vector<IconFileImage> covering;
  for (const auto& image : images) {
    if (image.width == width && image.height == height) return image;
    if (covers(image)) covering.push_back(image);
  }
  // Only widths are compared. If 32x32 is asked of images of 16, 48 and 256, the 48 is chosen; if
  // 64x64 is asked of 16 and 48, none covers and the widest, 48, is scaled up.
  if (!covering.empty()) return *std::ranges::min_element(covering, by_width);
  if (images.empty()) return std::nullopt;
  return *std::ranges::max_element(images, by_width);
}

// A linear search of the compiled-in groups by numeric id; nullptr when none matches.
const win32::IconGroupResource* find_icon_group(WORD id) {
  const auto& resources = win32_module_resources;
  for (std::size_t i = 0; i < resources.icon_group_count; ++i) {
    if (resources.icon_groups[i].id == id) return &resources.icon_groups[i];
  }
  return nullptr;
}

// A resource named by number carries it in the low 16 bits of the pointer, as MAKEINTRESOURCE
// does; any higher bit means a string name.
bool is_integer_resource(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

}  // namespace

extern "C" {

// Any other metric reports 0.
int GetSystemMetrics(int nIndex) {
  // The standard icon at 96 dots per inch.
  return nIndex == SM_CXICON || nIndex == SM_CYICON ? 32 : 0;
}

// Only a null name, meaning the executable itself, is known; any named module fails.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  return lpModuleName == nullptr ? own_module() : fail_with<HMODULE>(ERROR_MOD_NOT_FOUND, nullptr);
}

HANDLE LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (hInst != own_module()) return fail_with<HANDLE>(ERROR_MOD_NOT_FOUND, nullptr);
  // Only numbered icon groups in default colour with non-negative sizes are served.
  if (type != IMAGE_ICON || fuLoad != LR_DEFAULTCOLOR || cx < 0 || cy < 0 || !is_integer_resource(name))
    return fail_with<HANDLE>(ERROR_NOT_SUPPORTED, nullptr);
  // A null address for the resource table means the executable carries none.
  if (&win32_module_resources == nullptr) return fail_with<HANDLE>(ERROR_RESOURCE_DATA_NOT_FOUND, nullptr);
  const auto* group = find_icon_group(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  if (group == nullptr) return fail_with<HANDLE>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  // With cx and cy of 0 every image covers, so the narrowest is chosen and then kept at its own
  // size below.
  const auto image = best_image(images_of({group->data, group->size}), cx, cy);
  if (!image) return fail_with<HANDLE>(ERROR_INVALID_DATA, nullptr);
  // A size of 0 asks for the image's own.
  const int width = cx == 0 ? image->width : cx;
  const int height = cy == 0 ? image->height : cy;
  auto color = win32::posix::decode_png_scaled(image->bytes, width, height);
  if (!color) return fail_with<HANDLE>(ERROR_INVALID_DATA, nullptr);
  // The mask is taken after scaling, from the decoded alpha, so it has the same size as the colour
  // image.
  auto mask = win32::posix::mask_of(*color);
  return win32::posix::register_icon(std::move(color), std::move(mask));
}

BOOL GetIconInfo(HICON hIcon, PICONINFO piconinfo) { return win32::posix::icon_info(hIcon, piconinfo); }

HDC CreateCompatibleDC(HDC) { return win32::posix::create_memory_dc(); }

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
  // row_limit is cLines, so only the request and the bitmap's height bound the copy.
  return win32::posix::read_bitmap_rows(hdc, hbm, start, cLines, lpvBits, lpbmi, usage, cLines);
}

BOOL DeleteDC(HDC hdc) { return win32::posix::delete_memory_dc(hdc); }

// Only bitmaps are removed here; an HDC or HICON value is not in the bitmaps map and fails with
// ERROR_INVALID_HANDLE.
BOOL DeleteObject(HGDIOBJ ho) { return win32::posix::delete_bitmap(ho); }

BOOL DestroyIcon(HICON hIcon) { return win32::posix::destroy_icon(hIcon); }

}  // extern "C"
