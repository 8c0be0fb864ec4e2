#pragma once
// The start-up of the shell: assemble the window shell, build the configuration on a thread of
// its own, and run until the application quits. Every start-up failure ends the process with
// status 101 and a message on standard error.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <webshell/config.h>

#include "assets/asset_table.h"

namespace boru {

inline constexpr int startup_failure_status = 101;

struct ContextThreadSettings {
  std::string_view name;
  std::string_view description;
  std::size_t stack_size = 0;
};

using ContextBody = std::expected<webshell::ShellContext, std::string> (*)(AssetBundle bundle);

// The program's entry.
void app_entry();
// Does not return while the application runs: the process ends inside the window shell's run.
void run_shell();
// The context thread's body: the configuration builder over `bundle`.
std::expected<webshell::ShellContext, std::string> context_thread_body(AssetBundle bundle);

ContextThreadSettings context_thread_settings();
// Runs `body` once on a thread made with `settings`, with `bundle` moved in, and takes its
// context back through the join; ends the process with status 101 when the thread cannot be made,
// cannot be joined or its body fails.
webshell::ShellContext build_context_on_thread(const ContextThreadSettings& settings, AssetBundle bundle,
                                               ContextBody body);

}  // namespace boru
