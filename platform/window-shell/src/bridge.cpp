#include "bridge.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <expected>

#include <text/ascii.h>
#include <webshell/config.h>
#include <webshell/json_text.h>

namespace webshell {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

struct Call {
  Json command;
  Json args;
};

// The members are moved, not copied, out of the parsed text: copying a deeply nested value
// recurses once per level and would overflow the stack.
std::expected<Call, std::string> parse_call(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::unexpected("the call is not valid JSON: " + parsed.error());
  Json& json = *parsed;
  if (!json.is_object()) return std::unexpected(std::string("the call must be a JSON object"));
  Call call{nullptr, Json::object()};
  if (const auto command = json.find("cmd"); command != json.end()) call.command = std::move(*command);
  if (const auto args = json.find("args"); args != json.end()) call.args = std::move(*args);
  if (!call.command.is_string()) return std::unexpected(std::string("the command name of a call must be a string"));
  return call;
}

// What decides an address's origin, read as the URL standard reads it: the scheme before the first
// ":", then after "//" the authority up to the first "/", "?" or "#": user info up to its last
// "@", the host (in brackets for an IPv6 address, whose colons are its own) and a port after ":".
struct OriginParts {
  std::string_view scheme;
  std::string_view host;
  std::string_view port;  // empty when absent or written empty: no port
};

std::optional<OriginParts> origin_parts(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || !address.substr(colon + 1).starts_with("//")) return std::nullopt;
  auto authority = address.substr(colon + 3);
  authority = authority.substr(0, std::min(authority.find_first_of("/?#"), authority.size()));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const auto host_end = authority.starts_with('[') ? std::min(authority.find(']'), authority.size() - 1) + 1
                                                   : std::min(authority.find(':'), authority.size());
  auto port = authority.substr(host_end);
  if (port.starts_with(':')) port.remove_prefix(1);
  return OriginParts{address.substr(0, colon), authority.substr(0, host_end), port};
}

Json not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

// The call rule's check: the grants that permit the call, or nothing when it is refused. A local
// page's application calls pass freely, with no grant, unless the permissions check those too;
// every other call needs a grant, the channel fetch aside.
std::optional<std::vector<const CommandGrant*>> permitting_grants(const CommandPermissions& permissions,
                                                                  std::string_view key, bool plugin_call,
                                                                  const CommandInvocation& invocation,
                                                                  const CallOrigin& origin) {
  if (!plugin_call && !permissions.checks_app_commands && origin.local) return std::vector<const CommandGrant*>{};
  auto grants = resolve_command_access(permissions, key, invocation.window_label, invocation.webview_label, origin);
  if (grants.empty() && key != channel_fetch_command) return std::nullopt;
  return grants;
}

}  // namespace

CallOrigin call_origin(std::string_view page_uri, const AssetOrigin& assets) {
  const auto parts = origin_parts(page_uri);
  const bool local = parts && ascii::equal_ignoring_case(parts->scheme, assets.scheme) &&
      ascii::equal_ignoring_case(parts->host, assets.host) && parts->port.empty();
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
  CommandInvocation invocation{name, std::move(call->args), std::move(reply), window_label, window_label, {}, {}};
  const bool plugin_call = name.starts_with(plugin_prefix);
  const auto& context = app_.context();
  auto grants = permitting_grants(context.permissions.commands, name, plugin_call, invocation,
                                  call_origin(page_uri, context.config.asset_origin));
  if (!grants) {
    invocation.reply.reject("Command " + name + " not allowed by ACL");
    return;
  }
  invocation.grants = std::move(*grants);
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
