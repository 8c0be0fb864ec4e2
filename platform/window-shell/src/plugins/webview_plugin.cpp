#include <webshell/application.h>
#include <webshell/plugins.h>

#include "command_table.h"

namespace webshell {

std::unique_ptr<Plugin> make_webview_plugin() {
  std::map<std::string, PluginCommand, std::less<>> commands;
  // Each window has one web view, under the window's label.
  commands["get_all_webviews"] = [](const CommandInvocation&, Application& app) -> std::expected<Json, std::string> {
    Json views = Json::array();
    for (const Window* window : app.windows())
      views.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
    return views;
  };
  commands["webview_size"] =
      window_query([](const Window& w) { return to_json(w.webview_size()); }, "webview not found");
  commands["webview_position"] =
      window_query([](const Window& w) { return to_json(w.webview_position()); }, "webview not found");
  return std::make_unique<CommandTablePlugin>("webview", std::move(commands));
}

}  // namespace webshell
