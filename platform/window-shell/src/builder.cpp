/*
 * Builder starts with the core app, window and webview plug-ins and a handler that takes no
 * command; plugin appends after them and command_handler replaces the handler.
 */
#include <webshell/builder.h>

#include <webshell/plugins.h>

#include "invoke_key.h"

namespace webshell {
namespace {

class NoCommands final : public CommandHandler {
 public:
  // Declining every call makes the bridge reject it as not found.
  bool handle_command(CommandInvocation) override { return false; }
};

}  // namespace

Builder::Builder() : invoke_key_(make_invoke_key()), handler_(std::make_unique<NoCommands>()) {
  plugins_.push_back(make_app_plugin());
  plugins_.push_back(make_window_plugin());
  plugins_.push_back(make_webview_plugin());
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::command_handler(std::unique_ptr<CommandHandler> handler) {
  handler_ = std::move(handler);
  return *this;
}

}  // namespace webshell
