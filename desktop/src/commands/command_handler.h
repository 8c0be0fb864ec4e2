#pragma once
// The application's handler of the page's native commands. It holds no state: every command
// opens and closes what it uses within the one call.
// Threads: called on the main thread; the window waits while a command runs.

#include <webshell/command.h>

namespace boru {

class CommandHandler final : public webshell::CommandHandler {
 public:
  // True for a command of the application, after exactly one reply; false, with no reply, for
  // any other name (the bridge then answers "Command NAME not found").
  bool handle_command(webshell::CommandInvocation invocation) override;
  // The same, for a caller that gives up the handler with the call.
  bool handle_command_once(webshell::CommandInvocation invocation) &&;
};

}  // namespace boru
