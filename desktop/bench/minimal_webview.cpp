// The smallest GTK + WebKitGTK program that shows a web folder's index page from memory: the
// baseline of the start-up benchmark. Usage: minimal_webview FOLDER

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, std::string> files;

const char* content_type(const std::string& path) {
  const std::map<std::string, const char*> types = {{".html", "text/html"}, {".js", "text/javascript"},
                                                    {".css", "text/css"},   {".svg", "image/svg+xml"},
                                                    {".woff2", "font/woff2"}, {".txt", "text/plain"}};
  const auto found = types.find(std::filesystem::path(path).extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path.back() == '/') path += "index.html";
  auto found = files.find(path);
  if (found == files.end()) found = files.find("/index.html");
  auto* stream = g_memory_input_stream_new_from_data(found->second.data(), static_cast<gssize>(found->second.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(found->second.size()), content_type(found->first));
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::string("/").append(std::filesystem::relative(entry.path(), argv[1]).generic_string())] = bytes.str();
  }
  gtk_init(nullptr, nullptr);
  auto* context = webkit_web_context_get_default();
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "boru");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "boru");
  webkit_web_context_register_uri_scheme(context, "boru", serve, nullptr, nullptr);
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(window, 1366, 820);
  gtk_window_maximize(window);
  auto* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "boru://localhost/index.html");
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_main();
  return 0;
}
