#pragma once
// One window of the application with its web view, made from its WindowSettings.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include <webshell/application.h>
#include <webshell/assets.h>
#include <webshell/window_settings.h>

namespace webshell::gtk {

class ShellWindow final : public Window {
 public:
  // Called with the relay's message text for each call through the bridge.
  using CallSink = std::function<void(std::string_view message, WebKitScriptMessageReply*, JSCValue* message_value)>;

  // A start page of the application is loaded from the asset origin `assets`.
  ShellWindow(const WindowSettings& settings, const AssetOrigin& assets, WebKitWebContext* context,
              std::string_view invoke_key, CallSink sink, std::function<void()> on_destroyed);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  void show();

  std::string label() const override { return label_; }
  std::string title() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;
  bool is_visible() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  PhysicalPosition inner_position() const override;
  PhysicalPosition outer_position() const override;
  double scale_factor() const override;
  PhysicalSize webview_size() const override;
  PhysicalPosition webview_position() const override;

 private:
  static gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
  GdkWindowState state() const;
  PhysicalSize physical(int width, int height) const;

  std::string label_;
  bool visible_;
  CallSink sink_;
  std::function<void()> on_destroyed_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace webshell::gtk
