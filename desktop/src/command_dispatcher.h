#pragma once
// The application's handler of the page's native commands.

#include <webshell/command.h>

namespace boru {

class CommandHandler final : public webshell::CommandHandler {
 public:
  bool handle_command(webshell::CommandInvocation invocation) override;
};

}  // namespace boru
