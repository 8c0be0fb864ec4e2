#pragma once
// The application builder: defaults, plug-ins, the application's command handler, and the run.

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <webshell/command.h>
#include <webshell/config.h>
#include <webshell/plugin.h>

namespace webshell {

class Builder {
 public:
  // Defaults: a command handler that handles nothing, the core plug-ins ("app", "window",
  // "webview") and a fresh invoke key.
  Builder();

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  // Receives every call of a local page whose name does not begin with "plugin:".
  Builder& command_handler(std::unique_ptr<CommandHandler> handler);

  // The key, or why none could be made (the run then fails).
  const std::expected<std::string, std::string>& invoke_key() const { return invoke_key_; }

  // Builds the application from `context` and runs its event loop; the process ends with the
  // loop's status. Returns only when the application cannot be built or run, with the reason.
  std::expected<void, std::string> run(ShellContext context) &&;

 private:
  std::expected<std::string, std::string> invoke_key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<CommandHandler> handler_;
};

}  // namespace webshell
