#pragma once
// What the window shell needs of an application's embedded files: the provider it reads them
// through, and the request and response of its local asset scheme.
// Threads: each request is answered on one of the asset workers, several at once, so the handler
// and the provider's reads must be safe to run together; `prepare` runs on the main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webshell {

class Application;

// One content-security source of a page: which directive it belongs to and its text
// ('sha256-...', quotes included).
struct ScriptHash {
  enum class Kind : std::uint8_t { Script, Style };
  Kind source_kind = Kind::Script;
  std::string_view source_text;
};

// A listed asset: its path and its stored (compressed) bytes, both referring to constant data.
struct AssetListing {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Called once while the application is built, after its windows exist.
  virtual void prepare(Application& app) = 0;
  // The decoded bytes of the asset under `key`, or nothing when it is absent or does not decode.
  virtual std::optional<std::vector<std::uint8_t>> fetch_asset(std::string_view key) const = 0;
  virtual std::vector<AssetListing> list_assets() const = 0;
  virtual std::vector<ScriptHash> script_hashes_for_page(std::string_view key) const = 0;
};

// The origin of the application's pages, which the application names: the local asset scheme
// and the one host of its addresses ("<scheme>://<host>/path").
struct AssetOrigin {
  std::string scheme;
  std::string host;
};

// A request of the web view to the local asset scheme, its address in the scheme's form
// ("<scheme>://<host>/path?query#fragment"), with the configuration's content-security policy
// when it defines one (the text belongs to the configuration, which outlives every request).
struct AssetRequest {
  std::string uri;
  std::optional<std::string_view> content_security_policy = std::nullopt;
};

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers one request of the asset scheme from a provider; the application supplies it.
using AssetRequestHandler = AssetResponse (*)(const AssetRequest& request, const AssetProvider& provider);

}  // namespace webshell
