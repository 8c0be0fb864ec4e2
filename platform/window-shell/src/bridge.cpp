#include <webshell/bridge.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <expected>

#include <webshell/config.h>

namespace webshell {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";
constexpr std::string_view asset_origin = "boru://localhost";

struct Call {
  Json command;
  Json args;
};

// The members are moved, not copied, out of the parsed text: copying a deeply nested value
// recurses once per level and would overflow the stack.
std::expected<Call, std::string> parse_call(std::string_view text) {
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string("the call is not valid JSON: ") + error.what());
  }
  if (!json.is_object()) return std::unexpected(std::string("the call must be a JSON object"));
  Call call{nullptr, Json::object()};
  if (const auto command = json.find("cmd"); command != json.end()) call.command = std::move(*command);
  if (const auto args = json.find("args"); args != json.end()) call.args = std::move(*args);
  if (!call.command.is_string()) return std::unexpected(std::string("the command name of a call must be a string"));
  return call;
}

Json not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// The call rule's check: a local page's application calls pass freely unless the permissions
// check those too; every other call needs a grant, the channel fetch aside.
bool permitted(const CommandPermissions& permissions, std::string_view key, bool plugin_call,
               const CommandInvocation& invocation, const CallOrigin& origin) {
  if (!plugin_call && !permissions.checks_app_commands && origin.local) return true;
  return key == channel_fetch_command ||
         !resolve_command_access(permissions, key, invocation.window_label, invocation.webview_label, origin).empty();
}

}  // namespace

CallOrigin call_origin(std::string_view page_uri) {
  const auto rest = page_uri.substr(std::min(page_uri.size(), asset_origin.size()));
  // The host ends where the path, the query or the fragment begins.
  const bool local = page_uri.starts_with(asset_origin) && (rest.empty() || std::string_view("/?#").contains(rest.front()));
  return {local, std::string(page_uri)};
}

Bridge::Bridge(std::string invoke_key, std::span<const std::unique_ptr<Plugin>> plugins, CommandHandler& handler,
               Application& app)
    : invoke_key_(std::move(invoke_key)), plugins_(plugins), handler_(handler), app_(app) {}

void Bridge::dispatch(std::string_view invoke_key, std::string_view call_text, std::string_view page_uri,
                      const std::string& window_label, CommandReply reply) {
  if (invoke_key != invoke_key_) {
    std::fputs("webshell: dropped a command call whose invoke key is wrong\n", stderr);
    return;
  }
  auto call = parse_call(call_text);
  if (!call) {
    reply.reject(call.error());
    return;
  }
  auto name = call->command.get<std::string>();
  CommandInvocation invocation{name, std::move(call->args), std::move(reply), window_label, window_label, {}};
  const bool plugin_call = name.starts_with(plugin_prefix);
  if (!permitted(app_.context().permissions.commands, name, plugin_call, invocation, call_origin(page_uri))) {
    invocation.reply.reject("Command " + name + " not allowed by ACL");
    return;
  }
  if (plugin_call) return dispatch_plugin(name, std::move(invocation));
  // The handler disposes of an invocation that it does not handle; keep the page's reply here.
  auto page_reply = std::make_shared<CommandReply>(std::move(invocation.reply));
  invocation.reply = CommandReply([page_reply](bool ok, Json value) {
    ok ? page_reply->resolve(std::move(value)) : page_reply->reject(std::move(value));
  });
  if (!handler_.handle_command(std::move(invocation)) && !page_reply->sent()) page_reply->reject(not_found(name));
}

void Bridge::dispatch_plugin(std::string_view key, CommandInvocation invocation) {
  const auto path = key.substr(plugin_prefix.size());
  const auto bar = path.find('|');
  const auto plugin_name = path.substr(0, bar);
  auto command = bar == std::string_view::npos ? std::string_view() : path.substr(bar + 1);
  command = command.substr(0, command.find('|'));
  for (const auto& plugin : plugins_)
    if (plugin->name() == plugin_name && plugin->handle(command, invocation, app_)) return;
  invocation.reply.reject(not_found(command));
}

}  // namespace webshell

