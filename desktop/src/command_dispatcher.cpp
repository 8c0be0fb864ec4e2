/*
 * The handler here claims no command: handle_command answers false for every invocation.
 */
#include "command_dispatcher.h"

namespace boru {

bool CommandHandler::handle_command(webshell::CommandInvocation) { return false; }

}  // namespace boru
