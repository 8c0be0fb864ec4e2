/*
 * Routes a command invocation by name to one of three runners. Each runner returns either a JSON
 * result or an error text. send_reply turns that into a resolved or rejected reply. Argument
 * failures, print failures, scale failures and printer-listing failures all become the rejection
 * text. An unknown name returns false and leaves the reply untouched.
 */
#include "commands/command_handler.h"

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "commands/command_args.h"
#include "commands/print_raw.h"
#include "printing/printers.h"
#include "scale/scale.h"

namespace boru {
namespace {

using webshell::Json;
using Outcome = std::expected<Json, std::string>;

Outcome run_print_raw(std::string_view name, const webshell::CommandBody& body) {
  const auto args = read_print_raw_args(name, body);
  if (!args) return std::unexpected(args.error());
  const auto printed = print_raw(*args);
  if (!printed) return std::unexpected(printed.error());
  // A successful print resolves with JSON null.
  return Json(nullptr);
}

Outcome run_read_scale(std::string_view name, const webshell::CommandBody& body) {
  const auto args = read_scale_args(name, body);
  if (!args) return std::unexpected(args.error());
  auto line = read_scale_line(args->port, args->baud);
  if (!line) return std::unexpected(std::move(line.error()));
  // The scale's line is resolved as a JSON string.
  return Json(std::move(*line));
}

Outcome run_list_printers() {
  const auto printers = enumerate_printers();
  // The listing failure is passed on as its text.
  if (!printers) return std::unexpected(printers.error().text());
  Json list = Json::array();
  for (const PrinterInfo& printer : *printers) serialize_printer_info(printer, list);
  return list;
}

void send_reply(webshell::CommandReply& reply, Outcome outcome) {
  if (outcome) {
    reply.resolve(std::move(*outcome));
  } else {
    // The rejection value is the message as a JSON string.
    reply.reject(Json(std::move(outcome.error())));
  }
}

}  // namespace

bool CommandHandler::handle_command(webshell::CommandInvocation invocation) {
  const std::string_view name = invocation.name;
  if (name == "print_raw") {
    send_reply(invocation.reply, run_print_raw(name, invocation.body));
  } else if (name == "read_scale") {
    send_reply(invocation.reply, run_read_scale(name, invocation.body));
  } else if (name == "list_printers") {
    send_reply(invocation.reply, run_list_printers());
  } else {
    // Unknown names are declined, and no reply is sent for them.
    return false;
  }
  return true;
}

// Callable only on an rvalue handler; it forwards the invocation to handle_command.
bool CommandHandler::handle_command_once(webshell::CommandInvocation invocation) && {
  return handle_command(std::move(invocation));
}

}  // namespace boru
