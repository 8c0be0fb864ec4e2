// The smallest GTK + WebKitGTK program that shows a web folder's index page: the baseline of the
// start-up and serving benchmarks. It answers its scheme synchronously on the main thread, from
// memory (the folder read at start), or with --from-disk by reading each requested file then.
// Usage: minimal_webview [--from-disk] FOLDER

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

// Set once in main before gtk_main, then only read by `serve`.
std::filesystem::path folder;
bool from_disk = false;
// Keyed "/relative/path", exactly as request paths arrive. It is filled only when not reading from
// disk.
std::map<std::string, std::string> files;

// Matched on the last extension only. For example, "/f/a.woff2" gives "font/woff2", and "/README"
// or "/a.tar.gz" gives "application/octet-stream".
const char* content_type(const std::string& path) {
  const std::map<std::string, const char*> types = {{".html", "text/html"},   {".js", "text/javascript"},
                                                    {".css", "text/css"},     {".svg", "image/svg+xml"},
                                                    {".woff2", "font/woff2"}, {".txt", "text/plain"}};
  const auto found = types.find(std::filesystem::path(path).extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

// The whole file as bytes, or nothing when it cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bytes under `path` ("/a/b.js"), or nothing.
std::optional<std::string> find(const std::string& path) {
  // From disk, a path containing ".." anywhere gets nothing. substr(1) drops the leading '/' so
  // the join stays under `folder`. In memory, the key must match exactly.
  if (from_disk) return path.find("..") == std::string::npos ? read_file(folder / path.substr(1)) : std::nullopt;
  const auto found = files.find(path);
  if (found == files.end()) return std::nullopt;
  return found->second;
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // A directory request gets its index page: "/" becomes "/index.html" and "/docs/" becomes
  // "/docs/index.html".
  if (path.empty() || path.back() == '/') path += "index.html";
  auto body = find(path);
  // An unknown path is answered with the root index page. `path` is reassigned, so the content
  // type below follows the page actually served, which is "text/html".
  if (!body) body = find(path = "/index.html");
  // g_bytes_new copies the bytes, so the stream does not depend on `body` after this function
  // returns.
  auto* bytes = g_bytes_new(body->data(), body->size());
  auto* stream = g_memory_input_stream_new_from_bytes(bytes);
  auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The content type is given both as a header and as the response's own type.
  soup_message_headers_append(headers, "Content-Type", content_type(path));
  webkit_uri_scheme_response_set_content_type(response, content_type(path));
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only this function's references, after the request has been finished with the
  // response.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  // Accepts "--from-disk FOLDER" or just "FOLDER". Any other argument count returns 2. The folder
  // is always the last argument.
  from_disk = argc == 3 && std::string(argv[1]) == "--from-disk";
  if (argc != 2 && !from_disk) return 2;
  folder = argv[argc - 1];
  if (!from_disk) {
    // In memory mode the whole tree is read before the window opens. A file that cannot be read is
    // stored empty rather than left out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      files[std::string("/").append(std::filesystem::relative(entry.path(), folder).generic_string())] =
          read_file(entry.path()).value_or("");
    }
  }
  gtk_init(nullptr, nullptr);
  auto* context = webkit_web_context_get_default();
  auto* security = webkit_web_context_get_security_manager(context);
  // The scheme is registered as secure and CORS-enabled before the first load, and served through
  // `serve`.
  webkit_security_manager_register_uri_scheme_as_secure(security, "boru");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "boru");
  webkit_web_context_register_uri_scheme(context, "boru", serve, nullptr, nullptr);
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(window, 1366, 820);
  gtk_window_maximize(window);
  auto* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends gtk_main, and with it the program.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "boru://localhost/index.html");
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_main();
  return 0;
}
