#include "asset_scheme.h"

#include <strings.h>

#include <memory>
#include <vector>

#include "bridge_scripts.h"

namespace webshell::gtk {
namespace {

struct Server {
  const AssetProvider* provider;
  AssetRequestHandler handler;
};

struct Job {
  Server server;
  AssetRequest request;
};

void serve_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto* job = static_cast<const Job*>(data);
  auto* response = new AssetResponse(job->server.handler(job->request, *job->server.provider));
  g_task_return_pointer(task, response, [](gpointer p) { delete static_cast<AssetResponse*>(p); });
}

// The body's own buffer, handed to the web view without a copy: it is freed with the last
// reference to the bytes.
GBytes* bytes_taking(std::vector<std::uint8_t>&& body) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
}

void finish_on_main(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  std::unique_ptr<AssetResponse> response(
      static_cast<AssetResponse*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  auto* bytes = bytes_taking(std::move(response->body));
  auto* stream = g_memory_input_stream_new_from_bytes(bytes);
  auto* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response->status), nullptr);
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // fetch() sees the type only from the headers, the view only from the content type.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) webkit_uri_scheme_response_set_content_type(reply, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(request);
}

void start_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* job = new Job{*static_cast<const Server*>(data), AssetRequest{webkit_uri_scheme_request_get_uri(request)}};
  GTask* task = g_task_new(nullptr, nullptr, finish_on_main, g_object_ref(request));
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<Job*>(p); });
  g_task_run_in_thread(task, serve_on_worker);
  g_object_unref(task);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetProvider& provider, AssetRequestHandler handler) {
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme.data());
  webkit_web_context_register_uri_scheme(context, asset_scheme.data(), start_request, new Server{&provider, handler},
                                         [](gpointer p) { delete static_cast<Server*>(p); });
}

}  // namespace webshell::gtk
