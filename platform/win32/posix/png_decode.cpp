/*
 * Decodes PNG bytes with a gdk-pixbuf loader, adds alpha, scales bilinearly to the asked size and
 * copies the pixels into a packed BGRA Bitmap; each pixbuf is released once the next stage holds
 * its result, and any failure gives nullopt.
 */
#include "posix/png_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace win32::posix {

std::optional<Bitmap> decode_png_scaled(std::span<const unsigned char> png, int width, int height) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return std::nullopt;
  const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) != 0;
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != 0;
  GdkPixbuf* decoded = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  // add_alpha returns a new 4-channel pixbuf even from RGB input, which the 4-byte reads below
  // rely on.
  GdkPixbuf* rgba = decoded ? gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0) : nullptr;
  g_object_unref(loader);
  if (rgba == nullptr) return std::nullopt;
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(rgba, width, height, GDK_INTERP_BILINEAR);
  g_object_unref(rgba);
  if (scaled == nullptr) return std::nullopt;
  Bitmap bitmap{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  const guchar* pixels = gdk_pixbuf_read_pixels(scaled);
  // Source rows may be padded, so they step by rowstride.
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(scaled));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const guchar* in = pixels + y * stride + x * 4;
      std::uint8_t* out = bitmap.bgra.data() + (y * static_cast<std::size_t>(width) + x) * 4;
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  g_object_unref(scaled);
  return bitmap;
}

}  // namespace win32::posix
