#pragma once
// The page's side of the command bridge, in two scripts injected into every top frame:
// `shellBridge` in the page's own world, and a relay in an isolated world that alone can reach the
// host's message handler. Whether a page is the shell's own is judged by the host for each call.

#include <string>
#include <string_view>

namespace webshell::gtk {

inline constexpr std::string_view bridge_world = "webshell-bridge";
inline constexpr std::string_view bridge_handler = "webshell";

// The rejection of a call that no relay takes.
inline constexpr std::string_view no_relay_text = "the command bridge has no relay in this document";

std::string page_bridge_script();
std::string relay_script(std::string_view invoke_key);

}  // namespace webshell::gtk
