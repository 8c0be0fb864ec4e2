/*
 * Loads the executable's icon resource at the system's standard icon size and reads its colour
 * bitmap as 32-bit, top-down pixels. When that bitmap has no alpha, each pixel's opacity comes
 * from the icon's mask instead. The bytes are then reordered from blue-green-red-alpha to
 * red-green-blue-alpha. IconHandles owns every handle obtained along the way, so each early error
 * return still releases them. load_app_icon keeps the icon and drops the error text.
 */
#include "app_icon.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <win32/win32.h>

#include "printing/windows_error.h"

namespace boru {
namespace {

using Pixels = std::vector<std::uint8_t>;

// GetSystemMetrics returns 0 when it fails. Any non-positive value falls back to 32 pixels.
int icon_metric(int index) {
  const int value = GetSystemMetrics(index);
  return value > 0 ? value : 32;
}

// Must be called straight after the failing Windows call, before another call changes the last
// error.
std::unexpected<std::string> last_error() { return std::unexpected(WindowsError::from_last_error().text()); }

// What the icon load has obtained, released in full whichever way it ends.
struct IconHandles {
  HICON icon = nullptr;
  ICONINFO info{};
  HDC dc = nullptr;

  IconHandles() = default;
  IconHandles(const IconHandles&) = delete;
  IconHandles& operator=(const IconHandles&) = delete;
  // Releases only what was obtained, so a load that stopped early is handled too. The bitmaps are
  // the ones GetIconInfo made.
  ~IconHandles() {
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    if (dc != nullptr) DeleteDC(dc);
    if (icon != nullptr) DestroyIcon(icon);
  }
};

// The bitmap's 32-bit pixels at `width` x `height`, rows from the top.
std::expected<Pixels, std::string> read_pixels(HDC dc, HBITMAP bitmap, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks GetDIBits for rows from the top down.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Four bytes per pixel. For example, 32 x 32 gives 4096 bytes.
  Pixels pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const auto rows = static_cast<UINT>(height);
  const int copied = GetDIBits(dc, bitmap, 0, rows, pixels.data(), &info, DIB_RGB_COLORS);
  // Fewer rows than asked for counts as a failure, as does a negative result.
  if (copied < 0 || static_cast<UINT>(copied) < rows) {
    return std::unexpected("GetDIBits copied " + std::to_string(copied) + " of " + std::to_string(height) +
                           " scan lines");
  }
  return pixels;
}

// True when every fourth byte, the alpha, is zero: a colour bitmap without transparency. An empty
// buffer also counts as having none.
bool has_no_alpha(const Pixels& pixels) {
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 0) return false;
  }
  return true;
}

// Opaque where the mask is clear, transparent where it is set.
void apply_mask(Pixels& pixels, const Pixels& mask) {
  // The mask is read at the same size and offsets. A zero byte there gives 255 (opaque), and any
  // other byte gives 0.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) pixels[i + 3] = mask[i] == 0 ? 255 : 0;
}

void bgra_to_rgba(Pixels& pixels) {
  // Swaps bytes 0 and 2 of each pixel: B,G,R,A becomes R,G,B,A.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

}  // namespace

std::expected<webshell::IconImage, std::string> read_app_icon() {
  const int width = icon_metric(SM_CXICON);
  const int height = icon_metric(SM_CYICON);
  IconHandles handles;
  handles.icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(app_icon_resource),
                                               IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
  if (handles.icon == nullptr) return last_error();
  if (!GetIconInfo(handles.icon, &handles.info)) return last_error();
  // An icon with only a mask has no colour bitmap to read.
  if (handles.info.hbmColor == nullptr) return std::unexpected("monochrome icons are not supported");
  handles.dc = CreateCompatibleDC(nullptr);
  if (handles.dc == nullptr) return last_error();
  auto pixels = read_pixels(handles.dc, handles.info.hbmColor, width, height);
  if (!pixels) return std::unexpected(std::move(pixels.error()));
  // The mask is read only when the colour bitmap carries no alpha of its own.
  if (has_no_alpha(*pixels)) {
    const auto mask = read_pixels(handles.dc, handles.info.hbmMask, width, height);
    if (!mask) return std::unexpected(mask.error());
    apply_mask(*pixels, *mask);
  }
  bgra_to_rgba(*pixels);
  return webshell::IconImage{std::move(*pixels), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

std::optional<webshell::IconImage> load_app_icon() {
  auto icon = read_app_icon();
  if (!icon) return std::nullopt;
  return std::move(*icon);
}

}  // namespace boru
