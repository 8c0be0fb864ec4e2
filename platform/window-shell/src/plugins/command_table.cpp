#include "command_table.h"

#include <webshell/application.h>

namespace webshell {

const Window* target_window(const CommandInvocation& invocation, const Application& app) {
  const auto* args = std::get_if<Json>(&invocation.body);
  if (args && args->is_object()) {
    const auto label = args->find("label");
    if (label != args->end() && label->is_string()) return app.window(label->get<std::string>());
  }
  return app.window(invocation.window_label);
}

Json to_json(PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }
Json to_json(PhysicalPosition position) { return {{"x", position.x}, {"y", position.y}}; }

}  // namespace webshell
