/*
 * Answers one request of the local asset scheme. The URI is cut down to a path, which is then
 * tried against the provider as several candidate keys. HTML pages are decoded as text, and when
 * the request carries a policy they are rewritten with a policy element and also given a matching
 * header. The content type comes from the final body and the request path. Nothing here keeps
 * state between calls except the two lazily built address strings.
 */
#include "assets/asset_serving.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_key.h"
#include "assets/asset_origin.h"
#include "assets/byte_text.h"
#include "assets/content_security.h"
#include "assets/content_type.h"
#include <text/utf8_lossy.h>

namespace boru {
namespace {

constexpr std::string_view root_page = "index.html";

// The addresses of the asset origin begin with "<scheme>://<host>".
const std::string& scheme_prefix() {
  // A function-local static is built once, on the first call, and its initialisation is
  // thread-safe under C++ rules, so concurrent workers share one string.
  static const std::string prefix = std::string(asset_scheme) + "://" + std::string(asset_host);
  return prefix;
}

// The origin's HTTP form, "http://<scheme>.<host>", which the answers allow.
const std::string& http_origin() {
  static const std::string origin = "http://" + std::string(asset_scheme) + "." + std::string(asset_host);
  return origin;
}

// Returns -1 for any non-hex character, which the decoder uses as its guard.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XY" becomes its byte; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the "%". So "a%20b" becomes "a b", while a trailing "%2" or "%zz"
    // is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Steps from the scheme's address to the path the candidates are made from.
std::string request_path_of(std::string_view uri) {
  // find_first_of gives npos when there is no query or fragment, and the min then keeps the whole
  // URI.
  uri = uri.substr(0, std::min(uri.find_first_of("?#"), uri.size()));
  // A URI outside the asset origin yields an empty path, which falls through to the root page
  // below.
  std::string_view path = uri.starts_with(scheme_prefix()) ? uri.substr(scheme_prefix().size()) : "";
  // Drops one trailing slash, so "dir/" is tried as "dir", "dir.html", "dir/index.html" and then
  // the root page.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = utf8::to_utf8_lossy(percent_decode(path));
  // An empty path, as for the bare origin, is served as the root page.
  if (decoded.empty()) return std::string(root_page);
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

struct Served {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

std::optional<Served> fetch_first_candidate(const webshell::AssetProvider& provider, const std::string& path) {
  // A missed candidate would be reported as a debug diagnostic; no log sink is installed.
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html", std::string(root_page)};
  for (const std::string& candidate : candidates) {
    std::string key = asset_key_for(candidate);
    // The first key the provider has wins. Its key is returned so the caller can tell, for
    // example, that "about" was answered by "about.html".
    if (auto bytes = provider.fetch_asset(key)) return Served{std::move(key), std::move(*bytes)};
  }
  return std::nullopt;
}

std::vector<std::uint8_t> to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

webshell::AssetResponse serve_asset_request(const webshell::AssetRequest& request,
                                            const webshell::AssetProvider& provider) {
  const std::string path = request_path_of(request.uri);
  std::optional<Served> served = fetch_first_candidate(provider, path);
  if (!served) {
    return {500,
            {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", http_origin()}},
            to_bytes("asset not found: " + path)};
  }
  // Whether a body is a page depends on the matched key, not on the request path.
  std::vector<std::uint8_t> body = std::move(served->bytes);
  std::optional<std::string> policy;
  if (served->key.ends_with(".html")) {
    std::string page = utf8::to_utf8_lossy(text_of(body));
    // Without a configured policy the page only passes through the lossy UTF-8 conversion, and no
    // header is added.
    if (request.content_security_policy) {
      policy = page_policy(*request.content_security_policy, provider.script_hashes_for_page(served->key));
      page = with_policy_element(page, *policy);
    }
    body = to_bytes(page);
  }
  // Uses the request path, not the key. For "about" served from "about.html", sniffing the page or
  // the extensionless fallback yields "text/html".
  std::string type(content_type_for(body, path));
  webshell::AssetResponse response{
      200, {{"Access-Control-Allow-Origin", http_origin()}, {"Content-Type", std::move(type)}}, std::move(body)};
  // The header carries the same policy text that was placed in the page's meta element.
  if (policy) response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
  return response;
}

}  // namespace boru
