#pragma once
// The default window icon, read from the executable's icon resource.

#include <expected>
#include <optional>
#include <string>

#include <webshell/config.h>

namespace boru {

// The number of the executable's icon group.
inline constexpr unsigned short app_icon_resource = 32512;

// Icon resource `app_icon_resource` at the system's standard icon size, as red, green, blue and
// alpha rows from the top; the error's text when any step fails.
std::expected<webshell::IconImage, std::string> read_app_icon();

// read_app_icon() with a failure turned into no icon: the window shell then keeps its own. The
// failure would be a warning through the window shell's logging, which has no sink here.
std::optional<webshell::IconImage> load_app_icon();

}  // namespace boru
