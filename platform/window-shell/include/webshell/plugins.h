#pragma once
// The window shell's built-in plug-ins, set up and called on the main thread.

#include <memory>
#include <string_view>

#include <webshell/plugin.h>

namespace webshell {

inline constexpr std::string_view webshell_version = "0.1.0";

// "process": `exit` with the status given as "code" (0 when absent), `restart`.
std::unique_ptr<Plugin> make_process_plugin();
// "updater": `check`, `download`, `download_and_install`, `install`, set up from the "updater"
// plug-in settings {"endpoints": [...], "pubkey": "..."}. It never asks anything of its own
// accord; with no endpoints its commands fail.
std::unique_ptr<Plugin> make_updater_plugin();

// The core plug-ins that every application has: "app", "window", "webview".
std::unique_ptr<Plugin> make_app_plugin();
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_webview_plugin();

}  // namespace webshell
