#pragma once
// The page's side of the command bridge, in two scripts: `shellBridge` in the page's own world,
// and a relay in an isolated world that alone can reach the host's message handler.

#include <string>
#include <string_view>

namespace webshell::gtk {

inline constexpr std::string_view bridge_world = "webshell-bridge";
inline constexpr std::string_view bridge_handler = "webshell";
inline constexpr std::string_view asset_scheme = "boru";

std::string page_bridge_script(std::string_view invoke_key);
std::string relay_script();

}  // namespace webshell::gtk
