#include "asset_scheme.h"

#include <strings.h>

#include <memory>
#include <vector>

#include "main_thread_queue.h"

namespace webshell::gtk {
namespace {

// Below four cores, polling for the answers would take the core that the workers and the web
// view need.
gint64 busy_poll_us() { return g_get_num_processors() >= 4 ? 1000 : 0; }

// One worker per core: the handler only computes, so more would only wait for a core.
struct Server {
  const AssetProvider* provider;
  AssetRequestHandler handler;
  std::optional<std::string_view> content_security_policy;
  MainThreadQueue answers{g_main_context_default(), busy_poll_us()};
  GThreadPool* workers = nullptr;
};

struct Job {
  WebKitURISchemeRequest* request;  // a reference of our own
  AssetRequest asset_request;
  AssetResponse response;
};

// The body's own buffer, handed to the web view without a copy: it is freed with the last
// reference to the bytes.
GBytes* bytes_taking(std::vector<std::uint8_t>&& body) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
}

void finish(std::unique_ptr<Job> job) {
  AssetResponse& response = job->response;
  auto* bytes = bytes_taking(std::move(response.body));
  auto* stream = g_memory_input_stream_new_from_bytes(bytes);
  auto* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    // fetch() sees the type only from the headers, the view only from the content type.
    if (strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(reply, value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(job->request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(job->request);
}

void serve_on_worker(gpointer data, gpointer server_data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  auto* server = static_cast<Server*>(server_data);
  job->response = server->handler(job->asset_request, *server->provider);
  server->answers.post([job = std::move(job)]() mutable { finish(std::move(job)); });
}

void start_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* server = static_cast<Server*>(data);
  auto* job = new Job{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                      AssetRequest{webkit_uri_scheme_request_get_uri(request), server->content_security_policy},
                      {}};
  server->answers.expect();
  g_thread_pool_push(server->workers, job, nullptr);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme, const AssetProvider& provider,
                           AssetRequestHandler handler, std::optional<std::string_view> content_security_policy) {
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  auto* server = new Server{&provider, handler, content_security_policy};
  server->workers =
      g_thread_pool_new(serve_on_worker, server, static_cast<gint>(g_get_num_processors()), TRUE, nullptr);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), start_request, server, [](gpointer p) {
    auto* owned = static_cast<Server*>(p);
    g_thread_pool_free(owned->workers, FALSE, TRUE);
    delete owned;
  });
}

}  // namespace webshell::gtk
