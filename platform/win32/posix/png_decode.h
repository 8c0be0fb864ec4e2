#pragma once
// PNG images of icon resources, decoded into the system's bitmap form.

#include <optional>
#include <span>

#include "posix/gdi_objects.h"

namespace win32::posix {

// The PNG image decoded and scaled to `width` x `height`; nullopt when it is no PNG image.
std::optional<Bitmap> decode_png_scaled(std::span<const unsigned char> png, int width, int height);

}  // namespace win32::posix
