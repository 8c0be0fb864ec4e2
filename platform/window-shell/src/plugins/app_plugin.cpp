#include <webshell/application.h>
#include <webshell/config.h>
#include <webshell/plugins.h>

#include "command_table.h"

namespace webshell {
namespace {

template <typename Read>
PluginCommand from_context(Read read) {
  return [read](const CommandInvocation&, Application& app) -> std::expected<Json, std::string> {
    return Json(read(app.context()));
  };
}

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() {
  std::map<std::string, PluginCommand, std::less<>> commands;
  commands["name"] = from_context([](const ShellContext& c) { return c.package.name; });
  commands["version"] = from_context([](const ShellContext& c) { return to_string(c.package.version); });
  commands["identifier"] = from_context([](const ShellContext& c) { return c.config.identity.identifier; });
  // Not run from an installer package.
  commands["bundle_type"] = from_context([](const ShellContext&) { return nullptr; });
  commands["supports_multiple_windows"] = from_context([](const ShellContext&) { return true; });
  commands[std::string("webshell_version")] =
      from_context([](const ShellContext&) { return std::string(webshell_version); });
  return std::make_unique<CommandTablePlugin>("app", std::move(commands));
}

}  // namespace webshell
