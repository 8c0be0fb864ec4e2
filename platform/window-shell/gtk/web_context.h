#pragma once
// The web context that every web view of the application shares.

#include <webkit2/webkit2.h>

#include <string_view>

namespace webshell::gtk {

// Its profile is in $XDG_DATA_HOME (or ~/.local/share) + "/" + `identifier`; its languages are
// the user's interface languages.
WebKitWebContext* make_web_context(std::string_view identifier);

}  // namespace webshell::gtk
