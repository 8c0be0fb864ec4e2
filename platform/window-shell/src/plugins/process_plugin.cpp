#include <limits>

#include <webshell/application.h>
#include <webshell/plugins.h>

#include "command_table.h"

namespace webshell {
namespace {

std::expected<int, std::string> exit_code(const CommandInvocation& invocation) {
  const auto* args = std::get_if<Json>(&invocation.body);
  if (!args || !args->is_object() || !args->contains("code")) return 0;
  const auto& code = (*args)["code"];
  if (!code.is_number_integer() || code.get<std::int64_t>() < std::numeric_limits<int>::min() ||
      code.get<std::int64_t>() > std::numeric_limits<int>::max())
    return std::unexpected("the exit code must be a whole number of 32 bits");
  return code.get<int>();
}

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() {
  std::map<std::string, PluginCommand, std::less<>> commands;
  commands["exit"] = [](const CommandInvocation& invocation, Application& app) -> std::expected<Json, std::string> {
    const auto code = exit_code(invocation);
    if (!code) return std::unexpected(code.error());
    app.exit(*code);
    return nullptr;
  };
  commands["restart"] = [](const CommandInvocation&, Application& app) -> std::expected<Json, std::string> {
    if (auto started = app.restart(); !started) return std::unexpected(started.error());
    return nullptr;
  };
  return std::make_unique<CommandTablePlugin>("process", std::move(commands));
}

}  // namespace webshell
