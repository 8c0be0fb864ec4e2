#pragma once
// A built-in plug-in of the window shell: commands that the page calls as
// "plugin:<name>|<command>".
// Threads: a plug-in is set up and called on the main thread.

#include <expected>
#include <string>
#include <string_view>

#include <webshell/command.h>

namespace webshell {

class Application;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once while the application is built, with the plug-in's entry of the configuration's
  // plug-in settings (null when it has none).
  virtual std::expected<void, std::string> setup(const Json& settings) = 0;
  // True when `command` is one of the plug-in's commands and a reply has been sent; false, with
  // no reply sent, otherwise.
  virtual bool handle(std::string_view command, CommandInvocation& invocation, Application& app) = 0;
};

}  // namespace webshell
