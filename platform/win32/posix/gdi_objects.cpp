/*
 * Holds icons, bitmaps and memory device contexts in one table behind one lock, with keys from a
 * single counter, so no two objects of any kind share a handle. LoadImageW registers an icon, and
 * GetIconInfo copies its mask and colour image out as new bitmaps. GetDIBits reads those bitmaps'
 * rows through a memory DC, and DeleteObject, DeleteDC and DestroyIcon each erase one kind of
 * entry. live_gdi_objects counts what is left.
 */
#include "posix/gdi_objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "posix/last_error.h"

namespace win32::posix {
namespace {

struct Icon {
  std::optional<Bitmap> color;
  Bitmap mask;
};

struct GdiTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, Icon> icons;
  std::unordered_map<std::uintptr_t, Bitmap> bitmaps;
  std::unordered_set<std::uintptr_t> dcs;
  // One counter serves all three containers, so a handle of one kind is never found in another
  // kind's map.
  std::uintptr_t next = 0x40000;
};

GdiTable& table() {
  static GdiTable instance;
  return instance;
}

template <typename Handle>
Handle handle_of(std::uintptr_t key) {
  return reinterpret_cast<Handle>(key);
}

template <typename Handle>
std::uintptr_t key_of(Handle handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// Caller holds the table's lock.
HBITMAP add_bitmap(GdiTable& t, Bitmap bitmap) {
  // icon_info calls this while already holding the table's lock, which is why it does not lock the
  // non-recursive mutex again.
  const auto key = t.next++;
  t.bitmaps.emplace(key, std::move(bitmap));
  return handle_of<HBITMAP>(key);
}

template <typename Select>
BOOL erase_handle(Select container_of, std::uintptr_t key) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  return container_of(t).erase(key) == 1 ? TRUE : fail_with<BOOL>(ERROR_INVALID_HANDLE, FALSE);
}

bool is_readable_request(const BITMAPINFOHEADER& header, UINT usage) {
  // Only the layout that read_bitmap_rows copies directly is accepted: four bytes a pixel with no
  // palette, a positive width, and a nonzero height whose sign picks the row order. A larger
  // header size is accepted too.
  return header.biSize >= sizeof(BITMAPINFOHEADER) && header.biPlanes == 1 && header.biBitCount == 32 &&
      header.biCompression == BI_RGB && usage == DIB_RGB_COLORS && header.biWidth > 0 && header.biHeight != 0;
}

}  // namespace

HICON register_icon(std::optional<Bitmap> color, Bitmap mask) {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto key = t.next++;
  t.icons.emplace(key, Icon{std::move(color), std::move(mask)});
  return handle_of<HICON>(key);
}

Bitmap mask_of(const Bitmap& color) {
  // The mask starts all zero, so each pixel is black; a pixel with alpha 0 gets its blue, green
  // and red set to 0xFF and turns white. For example, colour bytes 10 20 30 00 give FF FF FF 00 in
  // the mask.
  Bitmap mask{color.width, color.height, std::vector<std::uint8_t>(color.bgra.size(), 0)};
  // The bound i + 3 < size skips a trailing partial pixel instead of reading past the end.
  for (std::size_t i = 0; i + 3 < color.bgra.size(); i += 4) {
    if (color.bgra[i + 3] == 0) std::fill_n(mask.bgra.begin() + static_cast<std::ptrdiff_t>(i), 3, 0xFF);
  }
  return mask;
}

BOOL icon_info(HICON icon, PICONINFO info) {
  if (info == nullptr) return fail_with<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  auto& t = table();
  std::lock_guard lock(t.mutex);
  // The lookup and both copies happen under one lock, so the icon cannot be destroyed in between.
  // The hotspot is the mask's centre, 16,16 for a 32 by 32 icon, and a monochrome icon gets a null
  // hbmColor.
  const auto it = t.icons.find(key_of(icon));
  if (it == t.icons.end()) return fail_with<BOOL>(ERROR_INVALID_HANDLE, FALSE);
  // As the system does, the caller gets bitmaps of its own to delete.
  *info = ICONINFO{.fIcon = TRUE,
                   .xHotspot = static_cast<DWORD>(it->second.mask.width / 2),
                   .yHotspot = static_cast<DWORD>(it->second.mask.height / 2),
                   .hbmMask = add_bitmap(t, it->second.mask),
                   .hbmColor = it->second.color ? add_bitmap(t, *it->second.color) : nullptr};
  return TRUE;
}

HDC create_memory_dc() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto key = t.next++;
  t.dcs.insert(key);
  return handle_of<HDC>(key);
}

// Copies rows of the stored top-down bitmap into the caller's buffer, each output row biWidth * 4
// bytes apart. The rows available are the lesser of |biHeight| and the bitmap's height; start,
// lines and row_limit narrow the count further. Returns the number of rows copied, or 0 when start
// is past them.
int read_bitmap_rows(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage,
                     UINT row_limit) {
  if (info == nullptr || bits == nullptr || !is_readable_request(info->bmiHeader, usage))
    return fail_with<int>(ERROR_INVALID_PARAMETER, 0);
  auto& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.bitmaps.find(key_of(bitmap));
  if (!t.dcs.contains(key_of(dc)) || it == t.bitmaps.end()) return fail_with<int>(ERROR_INVALID_HANDLE, 0);
  const Bitmap& source = it->second;
  const auto& header = info->bmiHeader;
  const bool top_down = header.biHeight < 0;
  // For example, a biHeight of -40 read from a 32-row bitmap gives 32 rows.
  const auto rows =
      static_cast<UINT>(std::min<long long>(std::abs(static_cast<long long>(header.biHeight)), source.height));
  if (start >= rows) return 0;
  const UINT count = std::min({lines, rows - start, row_limit});
  const auto row_bytes = static_cast<std::size_t>(header.biWidth) * 4;
  // A request wider than the bitmap copies only the bitmap's width and leaves the rest of each
  // output row as it was; a narrower request copies just its own width.
  const auto copy_bytes = static_cast<std::size_t>(std::min<LONG>(header.biWidth, source.width)) * 4;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (UINT i = 0; i < count; ++i) {
    // Scan line `start + i` counts from the bottom in a bottom-up read.
    const UINT line = start + i;
    const UINT source_row = top_down ? line : rows - 1 - line;
    std::memcpy(out + i * row_bytes, source.bgra.data() + source_row * static_cast<std::size_t>(source.width) * 4,
                copy_bytes);
  }
  return static_cast<int>(count);
}

BOOL delete_memory_dc(HDC dc) {
  return erase_handle(
      [](GdiTable & t) -> auto& { return t.dcs; }, key_of(dc));
}

BOOL delete_bitmap(HGDIOBJ object) {
  return erase_handle(
      [](GdiTable & t) -> auto& { return t.bitmaps; }, key_of(object));
}

BOOL destroy_icon(HICON icon) {
  return erase_handle(
      [](GdiTable & t) -> auto& { return t.icons; }, key_of(icon));
}

// Counts what remains in all three containers; a load, info, read and delete sequence that frees
// everything it made leaves the count where it started.
std::size_t live_gdi_objects() {
  auto& t = table();
  std::lock_guard lock(t.mutex);
  return t.icons.size() + t.bitmaps.size() + t.dcs.size();
}

}  // namespace win32::posix
