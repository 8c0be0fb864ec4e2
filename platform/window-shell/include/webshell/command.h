#pragma once
// One call of an application command as the command bridge hands it over, and the handler
// interface the application installs.
// Threads: the handler is called on the main thread, one call at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace webshell {

// Ordered, so that objects keep the key order in which they were written.
using Json = nlohmann::ordered_json;

// The body of a call: JSON arguments, or raw bytes.
using CommandBody = std::variant<Json, std::vector<std::uint8_t>>;

// A one-shot channel back to the page's promise. Exactly one of resolve or reject takes effect;
// later calls are ignored. Move-only.
class CommandReply {
 public:
  using Sink = std::function<void(bool ok, Json value)>;

  CommandReply() = default;
  explicit CommandReply(Sink sink) : sink_(std::move(sink)) {}
  CommandReply(CommandReply&&) noexcept = default;
  CommandReply& operator=(CommandReply&&) noexcept = default;
  CommandReply(const CommandReply&) = delete;
  CommandReply& operator=(const CommandReply&) = delete;

  void resolve(Json value) { send(true, std::move(value)); }
  void reject(Json value) { send(false, std::move(value)); }
  bool sent() const { return !sink_; }

 private:
  void send(bool ok, Json value) {
    if (!sink_) return;
    auto sink = std::exchange(sink_, nullptr);
    sink(ok, std::move(value));
  }
  Sink sink_;
};

// The bridge's own command by which a page collects the data of a streamed reply; it needs no
// grant.
inline constexpr std::string_view channel_fetch_command = "plugin:channel|fetch";

struct CommandGrant;

struct CommandInvocation {
  std::string name;
  CommandBody body;
  CommandReply reply;
  std::string window_label;
  std::string webview_label;
  std::vector<std::pair<std::string, std::string>> headers;
  // The grants that permitted the call, in their stored order: a plug-in reads its scopes through
  // them. Empty for an application call that passed without a check. They belong to the
  // permission set, which outlives every call.
  std::vector<const CommandGrant*> grants;
};

class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // True when the name is a command of the application and a reply has been sent; false when it
  // is not (no reply has been sent and the invocation has been disposed of).
  virtual bool handle_command(CommandInvocation invocation) = 0;
};

}  // namespace webshell
