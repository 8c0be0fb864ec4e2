// The run of the application on GTK and WebKitGTK.

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <webshell/builder.h>

#include "asset_scheme.h"
#include "bridge.h"
#include "shell_window.h"
#include "web_context.h"

// Handed to posix_spawn, so the restarted program gets this process's environment.
extern char** environ;

namespace webshell::gtk {
namespace {

// Answers the page's promise with {"ok", "value"} as JSON text, which the relay unpacks.
CommandReply page_reply(WebKitScriptMessageReply* reply, JSCValue* message) {
  // Holds a reference to the reply and to the message's JavaScript context. It is shared by the
  // copies of the sink and released only when the last one, and so the CommandReply, is gone.
  struct Channel {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~Channel() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  auto channel = std::make_shared<Channel>(webkit_script_message_reply_ref(reply),
                                           JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))));
  return CommandReply([channel](bool ok, Json value) {
    // The replace handler swaps invalid UTF-8 in strings for a replacement character instead of
    // throwing.
    const auto text =
        Json{{"ok", ok}, {"value", std::move(value)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
    auto* js = jsc_value_new_string(channel->context, text.c_str());
    webkit_script_message_reply_return_value(channel->reply, js);
    g_object_unref(js);
  });
}

// The text of `text` up to its first line break, which is taken off with it.
std::string_view next_line(std::string_view& text) {
  // find gives npos when there is no break, so the whole rest becomes the line and the text is
  // left empty. For example, "k\npage\n{}" yields "k" and leaves "page\n{}".
  const auto cut = std::min(text.find('\n'), text.size());
  const auto line = text.substr(0, cut);
  text.remove_prefix(std::min(cut + 1, text.size()));
  return line;
}

// The default icon of every window; an image whose pixels do not fill its size is left out.
void set_default_icon(const IconImage& icon) {
  // The RGBA bytes must number exactly width × height × 4; a 2×3 icon needs 24 bytes, or no
  // default icon is set.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  auto* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  // 8 bits per channel with alpha, rows packed, so the rowstride is width × 4.
  auto* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                           static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

class GtkApplication final : public Application {
 public:
  // bridge_ is declared after invoke_key_, plugins_ and handler_, so it is built from members
  // already moved in. Reordering the fields would hand it moved-from values.
  GtkApplication(ShellContext context, std::string invoke_key, std::vector<std::unique_ptr<Plugin>> plugins,
                 std::unique_ptr<CommandHandler> handler)
      : context_(std::move(context)),
        invoke_key_(std::move(invoke_key)),
        plugins_(std::move(plugins)),
        handler_(std::move(handler)),
        bridge_(invoke_key_, plugins_, *handler_, *this) {}

  // Each plug-in is set up first, with its configured settings or null JSON when it is unlisted,
  // and the first refusal fails the build. The provider's prepare runs only after every window
  // exists, and before any window is shown.
  std::expected<void, std::string> build() {
    for (const auto& plugin : plugins_) {
      const auto entry = context_.config.plugins.find(std::string(plugin->name()));
      const Json settings = entry == context_.config.plugins.end() ? Json() : entry->second;
      if (auto ready = plugin->setup(settings); !ready)
        return std::unexpected("plug-in " + std::string(plugin->name()) + ": " + ready.error());
    }
    if (!context_.assets || !context_.asset_handler) return std::unexpected(std::string("the context has no assets"));
    const auto& origin = context_.config.asset_origin;
    if (origin.scheme.empty() || origin.host.empty())
      return std::unexpected(std::string("the configuration names no asset origin"));
    if (context_.app_icon) set_default_icon(*context_.app_icon);
    // The context must exist before the scheme is registered on it and before the windows take it.
    web_context_ = make_web_context(context_.config.identity.identifier);
    const auto& policy = context_.config.security.contentSecurityPolicy;
    register_asset_scheme(web_context_, origin.scheme, *context_.assets, context_.asset_handler,
                          policy ? std::optional<std::string_view>(*policy) : std::nullopt);
    for (const auto& settings : context_.config.windows)
      if (settings.create) open_window(settings);
    if (windows_.empty()) return std::unexpected(std::string("the configuration creates no window"));
    context_.assets->prepare(*this);
    for (auto& window : windows_) window->show();
    return {};
  }

  // The loop ends only through exit(). Windows are then destroyed and stdio flushed, and _exit
  // skips static destructors and atexit handlers, so the process ends with status_.
  [[noreturn]] void run_loop() {
    gtk_main();
    windows_.clear();
    std::fflush(nullptr);
    _exit(status_);
  }

  const ShellContext& context() const override { return context_; }

  std::vector<const Window*> windows() const override {
    std::vector<const Window*> list;
    for (const auto& window : windows_) list.push_back(window.get());
    return list;
  }

  const Window* window(std::string_view label) const override {
    for (const auto& window : windows_)
      if (window->label() == label) return window.get();
    return nullptr;
  }

  void exit(int status) override {
    status_ = status;
    gtk_main_quit();
  }

  std::expected<void, std::string> restart() override {
    std::error_code error;
    // Gives the running executable's path. The child gets only that path as its argument, and this
    // process's environment.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("cannot find this program's executable: " + error.message());
    char* const argv[] = {const_cast<char*>(self.c_str()), nullptr};
    pid_t child = 0;
    if (const int failed = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ))
      return std::unexpected("cannot start " + self.string() + ": " + std::strerror(failed));
    // Reached only after a successful spawn, so this loop quits only once the new process has
    // started.
    exit(0);
    return {};
  }

 private:
  void open_window(const WindowSettings& settings) {
    // The label is copied into the sink, so each call is dispatched with the label of the window
    // whose view made it.
    auto sink = [this, label = settings.label](std::string_view message, WebKitScriptMessageReply* reply,
                                               JSCValue* value) {
      // The relay sends the invoke key, its document's address and the call's JSON text, a line
      // break after each of the first two. The address is the relay's own reading: the page's
      // scripts cannot reach it, and it names the document that made the call even while the view
      // is already loading another.
      const auto key = next_line(message);
      const auto page = next_line(message);
      bridge_.dispatch(key, message, page, label, page_reply(reply, value));
    };
    windows_.push_back(
        std::make_unique<ShellWindow>(settings, context_.config.asset_origin, web_context_, invoke_key_, sink, [this] {
          // Counts destroyed windows. When the count reaches the number of windows built, the loop
          // ends with status 0; with two windows, that is on the second close.
          if (++closed_ == windows_.size()) exit(0);
        }));
  }

  ShellContext context_;
  std::string invoke_key_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unique_ptr<CommandHandler> handler_;
  Bridge bridge_;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  std::size_t closed_ = 0;
  int status_ = 0;
};

}  // namespace
}  // namespace webshell::gtk

namespace webshell {

// Fails before any GTK call when no invoke key could be made, and fails when GTK cannot open a
// display.
std::expected<void, std::string> Builder::run(ShellContext context) && {
  if (!invoke_key_) return std::unexpected("no invoke key: " + invoke_key_.error());
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("no display could be opened"));
  // Lives until the process ends inside its loop.
  auto* app =
      new gtk::GtkApplication(std::move(context), std::move(*invoke_key_), std::move(plugins_), std::move(handler_));
  // A failed build deletes the application, destroying any windows it had opened, and hands back
  // the reason.
  if (auto built = app->build(); !built) {
    delete app;
    return built;
  }
  app->run_loop();
}

}  // namespace webshell
