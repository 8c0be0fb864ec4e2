/*
 * Tests serve_asset_request against the table compiled from the fixture folder and against
 * hand-made providers. A request's path is tried as several candidate keys in order, ending at the
 * root page. The tests check which file answers, its content type and headers, the policy written
 * into pages, the replacement of bytes that are not UTF-8, and the 500 answer when even the root
 * page cannot be fetched or decoded.
 */
#include "assets/asset_serving.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "asset_compression.h"
#include "assets/asset_provider.h"
#include "assets/byte_text.h"
#include "assets/embedded_assets.h"
#include "perfect_hash_builder.h"

namespace boru {
namespace {

// The table compiled from the fixture folder BORU_ASSET_FIXTURE.
BundleAssetProvider fixture_provider() { return BundleAssetProvider(embedded_asset_bundle()); }

std::string fixture_file(std::string_view asset_path) {
  std::ifstream in(std::filesystem::path(BORU_ASSET_FIXTURE) / asset_path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string body_of(const webshell::AssetResponse& response) { return {response.body.begin(), response.body.end()}; }

using Headers = std::vector<std::pair<std::string, std::string>>;

Headers served_headers(std::string type) {
  return {{"Access-Control-Allow-Origin", "http://boru.localhost"}, {"Content-Type", std::move(type)}};
}

struct Case {
  std::string uri;
  std::string served_file;  // fixture file whose bytes are the body
  std::string type;
};

void expect_served(const Case& c) {
  // The request is built from the URI alone, so no policy is configured and no policy header is
  // expected.
  const auto response = serve_asset_request({c.uri}, fixture_provider());
  EXPECT_EQ(response.status, 200) << c.uri;
  EXPECT_EQ(response.headers, served_headers(c.type)) << c.uri;
  EXPECT_EQ(body_of(response), fixture_file(c.served_file)) << c.uri;
}

// The compiled form of the table: every fixture file at the index its lookup computes.
TEST(EmbeddedAssets, EveryFileIsFoundAtItsOwnIndexWithItsBytes) {
  const AssetBundle bundle = embedded_asset_bundle();
  std::size_t files = 0;
  // Counts every regular file under the fixture folder, at any depth, to compare with the table's
  // entry count.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(BORU_ASSET_FIXTURE)) {
    files += entry.is_regular_file();
  }
  ASSERT_EQ(bundle.files.entries.size(), files);
  // Same bucket rule as the generator: one displacement per five files, rounded up.
  EXPECT_EQ(bundle.files.displacements.size(), (files + 4) / 5);
  for (const AssetEntry& entry : bundle.files.entries) {
    // Pointer equality: the lookup of each entry's own path gives that entry, not a copy.
    EXPECT_EQ(find_asset_entry(bundle.files, entry.asset_path), &entry) << entry.asset_path;
    const auto bytes = fetch_asset(bundle.files, entry.asset_path);
    ASSERT_TRUE(bytes) << entry.asset_path;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), fixture_file(entry.asset_path.substr(1)));
  }
  EXPECT_EQ(bundle.script_hashes.size(), 1u);  // app.js
}

// The configuration's policy reaches each page and its response, with the page's script hashes;
// other files are served as they are.
TEST(ServeAssetRequest, PutsAConfiguredPolicyIntoPagesAndTheirResponses) {
  const auto provider = fixture_provider();
  // at(0) throws if the root page has no script hash, which fails the test instead of reading past
  // the end.
  const std::string hash(provider.script_hashes_for_page("/index.html").at(0).source_text);
  // The configured policy gains script-src 'self' followed by the page's script hash.
  const std::string policy = "default-src 'self'; script-src 'self' " + hash;
  const auto page = serve_asset_request({"boru://localhost/", "default-src 'self'"}, provider);
  EXPECT_EQ(page.status, 200);
  Headers headers = served_headers("text/html");
  headers.emplace_back("Content-Security-Policy", policy);
  EXPECT_EQ(page.headers, headers);
  // The same policy is also written into the page as a meta element right after the doctype.
  EXPECT_EQ(body_of(page),
            R"(<!DOCTYPE html><meta http-equiv="Content-Security-Policy" content=")" + policy +
                R"("><html><body>root</body></html>)" + "\n");

  const auto script = serve_asset_request({"boru://localhost/app.js", "default-src 'self'"}, provider);
  // Files that are not pages get no policy header, even when a policy is configured.
  EXPECT_EQ(script.headers, served_headers("text/javascript"));
  EXPECT_EQ(body_of(script), fixture_file("app.js"));
}

TEST(ServeAssetRequest, AnswersFromTheCandidatesInOrder) {
  // Candidates are the path as it is, then with .html, then with /index.html. Query and fragment
  // are cut, %2F and %2f decode to slashes, repeated slashes collapse, and percent-encoded UTF-8
  // is decoded before lookup.
  const Case cases[] = {
      {"boru://localhost/", "index.html", "text/html"},
      {"boru://localhost", "index.html", "text/html"},
      {"boru://localhost/index.html", "index.html", "text/html"},
      {"boru://localhost/pos", "pos/index.html", "text/html"},
      {"boru://localhost/pos/", "pos/index.html", "text/html"},
      {"boru://localhost/pos/index", "pos/index.html", "text/html"},
      {"boru://localhost/pos/index.txt?_rsc=abc", "pos/index.txt", "text/plain"},
      {"boru://localhost/pos/index.txt#top", "pos/index.txt", "text/plain"},
      {"boru://localhost/pos%2Findex.html", "pos/index.html", "text/html"},
      {"boru://localhost/pos%2findex.txt", "pos/index.txt", "text/plain"},
      {"boru://localhost//pos//index.txt", "pos/index.txt", "text/plain"},
      {"boru://localhost/fa/%D8%B1%D8%A7%D9%87%D9%86%D9%85%D8%A7.txt", "fa/راهنما.txt", "text/plain"},
      {"boru://localhost/app.js", "app.js", "text/javascript"},
      {"boru://localhost/style.css", "style.css", "text/css"},
      {"boru://localhost/fonts/mark.woff2", "fonts/mark.woff2", "application/font-woff"},
      {"boru://localhost/brand/boru.svg", "brand/boru.svg", "image/svg+xml"},  // would sniff as HTML
      {"boru://localhost/manifest.webmanifest", "manifest.webmanifest", "text/html"},
      // Misses end at the root page, typed by sniffing its bytes under the request's path.
      {"boru://localhost/nothing.js", "index.html", "text/html"},
      {"boru://localhost/a/../index.html", "index.html", "text/html"},
      {"boru://localhost/pos/../pos/index.txt", "index.html", "text/html"},  // not normalised
      {"boru://localhost/POS/index.html", "index.html", "text/html"},
      {"boru://localhost/pos/index.txt/", "pos/index.txt", "text/plain"},
      // Another origin's form of the address gives the empty path.
      {"http://boru.localhost/pos/index.txt", "index.html", "text/html"},
      {"", "index.html", "text/html"},
  };
  // The manifest is expected as text/html, and "/pos/index.txt/" still reaches pos/index.txt
  // because the trailing slash is dropped.
  for (const Case& c : cases) expect_served(c);
}

TEST(ServeAssetRequest, PagesAreServedAsValidUtf8) {
  // broken.html holds bytes that are not UTF-8; they come out replaced in the body while the
  // status stays 200.
  const auto response = serve_asset_request({"boru://localhost/broken.html"}, fixture_provider());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body_of(response), "<html><body>caf\xEF\xBF\xBD \xEF\xBF\xBD</body></html>\n");
}

TEST(ServeAssetRequest, OddPathsAreAnsweredWithTheRootPage) {
  // Huge and slash-only paths, null bytes, overlong or invalid UTF-8, incomplete escapes, dot-dot
  // and backslash paths, an empty query or fragment, and a bare query with no scheme all fall
  // through to the root page.
  const std::string cases[] = {
      "boru://localhost/" + std::string(1 << 20, 'a'),
      "boru://localhost/" + std::string(4096, '/'),
      "boru://localhost/%00",
      "boru://localhost/index.html%00",
      "boru://localhost/%C0%AF%FF%FE",
      "boru://localhost/\xFF\xFE\xC3",
      "boru://localhost/%",
      "boru://localhost/%4",
      "boru://localhost/%zz",
      "boru://localhost/%2F%2F%2F",
      "boru://localhost/..%2F..%2F..%2Fetc%2Fpasswd",
      "boru://localhost/..\\..\\windows",
      std::string("boru://localhost/\0index.html", 28),
      "boru://localhost?",
      "boru://localhost#",
      "?x",
  };
  for (const std::string& uri : cases) {
    const auto response = serve_asset_request({uri}, fixture_provider());
    // Messages are cut to 60 characters so the case with 1 << 20 = 1,048,576 letters stays
    // readable.
    EXPECT_EQ(response.status, 200) << uri.substr(0, 60);
    EXPECT_EQ(body_of(response), fixture_file("index.html")) << uri.substr(0, 60);
  }
}

// A provider without a usable root page, so that every candidate misses.
class EmptyProvider final : public webshell::AssetProvider {
 public:
  void prepare(webshell::Application&) override {}
  std::optional<std::vector<std::uint8_t>> fetch_asset(std::string_view key) const override {
    // Records each key asked for, in order; keys is mutable because fetch_asset is const.
    keys.emplace_back(key);
    return std::nullopt;
  }
  std::vector<webshell::AssetListing> list_assets() const override { return {}; }
  std::vector<ScriptHash> script_hashes_for_page(std::string_view) const override { return {}; }
  mutable std::vector<std::string> keys;
};

TEST(ServeAssetRequest, FailsOnlyWhenEvenTheRootPageIsMissing) {
  const EmptyProvider provider;
  const auto response = serve_asset_request({"boru://localhost/pos/?q=1"}, provider);
  EXPECT_EQ(response.status, 500);
  // The error answer lists Content-Type before the origin header, the reverse of a success.
  EXPECT_EQ(response.headers,
            (Headers{{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "http://boru.localhost"}}));
  EXPECT_EQ(body_of(response), "asset not found: pos");
  // The query and trailing slash are gone before the candidates /pos, /pos.html and
  // /pos/index.html, and finally the root page. The error body names the path without its leading
  // slash.
  EXPECT_EQ(provider.keys, (std::vector<std::string>{"/pos", "/pos.html", "/pos/index.html", "/index.html"}));
}

// A table made in memory from (path, stream) pairs, placed by the generator's perfect hash.
struct MemoryTable {
  std::vector<std::string> paths;
  std::vector<Bytes> streams;
  PerfectHashLayout layout;
  std::vector<AssetEntry> entries;

  explicit MemoryTable(std::vector<std::pair<std::string, Bytes>> files) {
    for (auto& [path, stream] : files) {
      paths.push_back(path);
      streams.push_back(std::move(stream));
    }
    layout = build_perfect_hash(paths);
    // Entries go in slot order, the order the displacements expect, and only after paths and
    // streams are complete.
    for (std::size_t owner : layout.slot_owner) entries.push_back({paths[owner], streams[owner]});
  }
  BundleAssetProvider provider() const {
    return BundleAssetProvider(AssetBundle{{layout.displacements, entries, layout.hash_key}, {}, {}});
  }
};

// value() throws if compression fails, so a broken fixture fails the test at once.
Bytes compressed(std::string_view text) { return compress_asset(bytes_of(text)).value(); }

TEST(ServeAssetRequest, UndecodableStreamsAreMisses) {
  const Bytes corrupt = {0x1b, 0xff, 0xff, 0xff, 0x00};
  const MemoryTable table(
      {{"/index.html", compressed("<html>root</html>")}, {"/pos/index.html", corrupt}, {"/pos.html", corrupt}});
  const auto response = serve_asset_request({"boru://localhost/pos"}, table.provider());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body_of(response), "<html>root</html>");

  // With the root page itself undecodable, the same fall-through ends in 500.
  const MemoryTable broken_root({{"/index.html", corrupt}, {"/app.js", compressed("x")}});
  const auto failed = serve_asset_request({"boru://localhost/nothing.js"}, broken_root.provider());
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(body_of(failed), "asset not found: nothing.js");
}

TEST(ServeAssetRequest, EmptyPathFailsUnderTheRootPageName) {
  const EmptyProvider provider;
  // An empty path has no name of its own, so the error body names index.html.
  EXPECT_EQ(body_of(serve_asset_request({"boru://localhost/"}, provider)), "asset not found: index.html");
}

}  // namespace
}  // namespace boru
