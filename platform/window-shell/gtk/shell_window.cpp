/*
 * Builds one top-level GTK window holding a WebKit view. The constructor injects the page script
 * into the page's own world and the relay into the bridge world, and registers the reply-capable
 * message handler in that world alone. It then loads the start page and connects the window's
 * destroy signal. Each script message is turned into text and passed, with its reply, to the
 * window's call sink. After GTK destroys the window, its window and view pointers are null, and
 * the queries then return empty or default values.
 */
#include "shell_window.h"

#include <cmath>

#include "bridge_scripts.h"

namespace webshell::gtk {
namespace {

// Logical sizes are rounded to the nearest pixel: 799.5 becomes 800 and 799.4 becomes 799.
int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

std::string start_uri(const StartPage& page, const AssetOrigin& assets) {
  // An external page's value is used as its address unchanged.
  if (page.kind == StartPage::Kind::External) return page.value;
  // One leading slash is dropped, so "/index.html" and "index.html" both give
  // "<scheme>://<host>/index.html".
  const auto path = page.value.starts_with('/') ? page.value.substr(1) : page.value;
  return assets.scheme + "://" + assets.host + "/" + path;
}

// Into every top frame: an allow-list cannot name every address of the asset origin (it needs a
// path, so misses "<scheme>://<host>?x"), so the host judges each call's page instead.
void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  // A null world puts the script in the page's own world; otherwise it goes into the named
  // isolated world. Both are injected at document start.
  auto* script = world
      ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
      : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager keeps its own reference, so the local one is dropped.
  webkit_user_script_unref(script);
}

// The message's text with its length, so that a NUL inside it does not end it.
std::string message_text(JSCValue* message) {
  // A message that is not a string gives empty text.
  if (!jsc_value_is_string(message)) return {};
  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text = data ? std::string(data, size) : std::string();
  g_bytes_unref(bytes);
  return text;
}

void apply_geometry(GtkWindow* window, const WindowSettings& s) {
  gtk_window_set_default_size(window, pixels(s.width), pixels(s.height));
  GdkGeometry geometry{};
  int hints = 0;
  // A minimum is set when either bound is given, the missing one taking 0. A maximum is set when
  // either is given, the missing one taking G_MAXINT so that it does not limit that side.
  if (s.minWidth || s.minHeight) {
    geometry.min_width = pixels(s.minWidth.value_or(0));
    geometry.min_height = pixels(s.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (s.maxWidth || s.maxHeight) {
    geometry.max_width = s.maxWidth ? pixels(*s.maxWidth) : G_MAXINT;
    geometry.max_height = s.maxHeight ? pixels(*s.maxHeight) : G_MAXINT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  // Centering wins over an explicit position, which is used only when both x and y are given.
  if (s.center)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  else if (s.x && s.y)
    gtk_window_move(window, pixels(*s.x), pixels(*s.y));
}

void apply_window_flags(GtkWindow* window, const WindowSettings& s) {
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_resizable(window, s.resizable);
  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_deletable(window, s.closable);
  gtk_window_set_accept_focus(window, s.focusable);
  gtk_window_set_focus_on_map(window, s.focus);
  gtk_window_set_keep_above(window, s.alwaysOnTop);
  gtk_window_set_keep_below(window, s.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, s.skipTaskbar);
  if (s.maximized) gtk_window_maximize(window);
  if (s.fullscreen) gtk_window_fullscreen(window);
}

WebKitSettings* view_settings(const WindowSettings& s) {
  auto* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !s.javascriptDisabled);
  webkit_settings_set_enable_developer_extras(settings, s.devtools.value_or(false));
  if (s.userAgent) webkit_settings_set_user_agent(settings, s.userAgent->c_str());
  return settings;
}

}  // namespace

ShellWindow::ShellWindow(const WindowSettings& settings, const AssetOrigin& assets, WebKitWebContext* context,
                         std::string_view invoke_key, CallSink sink, std::function<void()> on_destroyed)
    : label_(settings.label),
      visible_(settings.visible),
      sink_(std::move(sink)),
      on_destroyed_(std::move(on_destroyed)) {
  // Both scripts and the handler are put on this manager before the view is created with it.
  auto* manager = webkit_user_content_manager_new();
  add_script(manager, page_bridge_script(), nullptr);
  add_script(manager, relay_script(invoke_key), bridge_world.data());
  // The signal detail names the handler, so only messages sent to bridge_handler reach on_call.
  g_signal_connect(manager, ("script-message-with-reply-received::" + std::string(bridge_handler)).c_str(),
                   G_CALLBACK(on_call), this);
  // Registered in bridge_world only, so the page's own world cannot post to it; only scripts in
  // that world, such as the relay, can.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler.data(),
                                                                         bridge_world.data());
  auto* web_settings = view_settings(settings);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                                       "settings", web_settings, nullptr));
  // The view holds its own references to the settings and the manager, so the local ones are
  // dropped.
  g_object_unref(web_settings);
  g_object_unref(manager);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_geometry(window_, settings);
  apply_window_flags(window_, settings);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // The pointers are cleared before the owner is told, so later queries and the destructor see the
  // window as gone.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* w = static_cast<ShellWindow*>(self);
                     w->window_ = nullptr;
                     w->view_ = nullptr;
                     w->on_destroyed_();
                   }),
                   this);
  webkit_web_view_load_uri(view_, start_uri(settings.url, assets).c_str());
}

ShellWindow::~ShellWindow() {
  // A window GTK has already destroyed needs nothing more. Otherwise the handlers are disconnected
  // first, so that destroying the window does not call on_destroyed_ while this object is being
  // torn down.
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void ShellWindow::show() {
  // The view is shown even when the window stays hidden, so it is ready whenever the window is
  // shown later.
  gtk_widget_show(GTK_WIDGET(view_));
  if (visible_) gtk_widget_show(GTK_WIDGET(window_));
}

gboolean ShellWindow::on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer self) {
  static_cast<ShellWindow*>(self)->sink_(message_text(message), reply, message);
  // TRUE marks the message as handled; the answer goes back later through the reply object the
  // sink took.
  return TRUE;
}

GdkWindowState ShellWindow::state() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  // A window that is destroyed or not realized gives an empty state, so every state query then
  // returns false.
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

PhysicalSize ShellWindow::physical(int width, int height) const {
  // GTK's scale factor is an integer: an 800×600 window at scale 2 gives 1600×1200.
  const auto scale = static_cast<int>(scale_factor());
  return {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
}

std::string ShellWindow::title() const {
  const char* title = window_ ? gtk_window_get_title(window_) : nullptr;
  return title ? title : "";
}
bool ShellWindow::is_maximized() const { return state() & GDK_WINDOW_STATE_MAXIMIZED; }
bool ShellWindow::is_minimized() const { return state() & GDK_WINDOW_STATE_ICONIFIED; }
bool ShellWindow::is_fullscreen() const { return state() & GDK_WINDOW_STATE_FULLSCREEN; }
bool ShellWindow::is_focused() const { return window_ && gtk_window_is_active(window_); }
bool ShellWindow::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool ShellWindow::is_decorated() const { return window_ && gtk_window_get_decorated(window_); }
bool ShellWindow::is_resizable() const { return window_ && gtk_window_get_resizable(window_); }

PhysicalSize ShellWindow::inner_size() const {
  if (!window_) return {};
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  return physical(width, height);
}

PhysicalSize ShellWindow::outer_size() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (!gdk) return {};
  GdkRectangle frame{};
  // The frame extents include the window manager's decorations, which gtk_window_get_size in
  // inner_size leaves out.
  gdk_window_get_frame_extents(gdk, &frame);
  return physical(frame.width, frame.height);
}

PhysicalPosition ShellWindow::inner_position() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (!gdk) return {};
  int x = 0, y = 0;
  // The origin is in root-window coordinates, so it is the content's position on the screen.
  gdk_window_get_origin(gdk, &x, &y);
  const auto scale = static_cast<int>(scale_factor());
  return {x * scale, y * scale};
}

PhysicalPosition ShellWindow::outer_position() const {
  GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (!gdk) return {};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  const auto scale = static_cast<int>(scale_factor());
  return {frame.x * scale, frame.y * scale};
}

// Falls back to 1.0 once the window is destroyed, so the size and position conversions stay
// unscaled.
double ShellWindow::scale_factor() const { return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0; }

PhysicalSize ShellWindow::webview_size() const {
  if (!view_) return {};
  return physical(gtk_widget_get_allocated_width(GTK_WIDGET(view_)),
                  gtk_widget_get_allocated_height(GTK_WIDGET(view_)));
}

PhysicalPosition ShellWindow::webview_position() const {
  if (!view_) return {};
  GtkAllocation allocation{};
  // The allocation is relative to the window, which matches webview_position's promise of a
  // position within the content.
  gtk_widget_get_allocation(GTK_WIDGET(view_), &allocation);
  const auto scale = static_cast<int>(scale_factor());
  return {allocation.x * scale, allocation.y * scale};
}

}  // namespace webshell::gtk
