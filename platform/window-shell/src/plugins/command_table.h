#pragma once
// A plug-in whose commands are a fixed table of functions that answer or fail.

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <webshell/application.h>
#include <webshell/plugin.h>

namespace webshell {

using PluginCommand = std::function<std::expected<Json, std::string>(const CommandInvocation&, Application&)>;

class CommandTablePlugin : public Plugin {
 public:
  CommandTablePlugin(std::string name, std::map<std::string, PluginCommand, std::less<>> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}

  std::string_view name() const override { return name_; }
  std::expected<void, std::string> setup(const Json&) override { return {}; }
  bool handle(std::string_view command, CommandInvocation& invocation, Application& app) override {
    const auto found = commands_.find(command);
    if (found == commands_.end()) return false;
    auto result = found->second(invocation, app);
    result ? invocation.reply.resolve(std::move(*result)) : invocation.reply.reject(std::move(result.error()));
    return true;
  }

 private:
  std::string name_;
  std::map<std::string, PluginCommand, std::less<>> commands_;
};

// The window that a call names with its argument "label", or else the window it came from.
const Window* target_window(const CommandInvocation& invocation, const Application& app);

// A command that answers `query` of the target window, or fails with `missing` without one.
template <typename Query>
PluginCommand window_query(Query query, std::string missing = "window not found") {
  return [query, missing](const CommandInvocation& invocation, Application& app) -> std::expected<Json, std::string> {
    const Window* window = target_window(invocation, app);
    if (!window) return std::unexpected(missing);
    return Json(query(*window));
  };
}

Json to_json(PhysicalSize size);
Json to_json(PhysicalPosition position);

}  // namespace webshell
