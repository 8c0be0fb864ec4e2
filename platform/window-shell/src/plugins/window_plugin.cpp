#include <webshell/application.h>
#include <webshell/plugins.h>

#include "command_table.h"

namespace webshell {

std::unique_ptr<Plugin> make_window_plugin() {
  std::map<std::string, PluginCommand, std::less<>> commands;
  commands["title"] = window_query([](const Window& w) { return w.title(); });
  commands["is_maximized"] = window_query([](const Window& w) { return w.is_maximized(); });
  commands["is_minimized"] = window_query([](const Window& w) { return w.is_minimized(); });
  commands["is_fullscreen"] = window_query([](const Window& w) { return w.is_fullscreen(); });
  commands["is_focused"] = window_query([](const Window& w) { return w.is_focused(); });
  commands["is_visible"] = window_query([](const Window& w) { return w.is_visible(); });
  commands["is_decorated"] = window_query([](const Window& w) { return w.is_decorated(); });
  commands["is_resizable"] = window_query([](const Window& w) { return w.is_resizable(); });
  commands["inner_size"] = window_query([](const Window& w) { return to_json(w.inner_size()); });
  commands["outer_size"] = window_query([](const Window& w) { return to_json(w.outer_size()); });
  commands["inner_position"] = window_query([](const Window& w) { return to_json(w.inner_position()); });
  commands["outer_position"] = window_query([](const Window& w) { return to_json(w.outer_position()); });
  commands["scale_factor"] = window_query([](const Window& w) { return w.scale_factor(); });
  commands["get_all_windows"] = [](const CommandInvocation&, Application& app) -> std::expected<Json, std::string> {
    Json labels = Json::array();
    for (const Window* window : app.windows()) labels.push_back(window->label());
    return labels;
  };
  return std::make_unique<CommandTablePlugin>("window", std::move(commands));
}

}  // namespace webshell
