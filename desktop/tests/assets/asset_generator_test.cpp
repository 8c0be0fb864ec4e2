/*
 * Tests the asset generator: the script hash text, the perfect-hash layout, and the generated
 * table. The table is read back through find_asset_entry and decode_brotli_stream, which checks
 * paths, bytes, file kinds and the sorted script hashes against a synthetic web folder.
 */
#include "asset_generator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "assets/asset_provider.h"
#include "asset_source_writer.h"
#include "assets/brotli_decode.h"
#include "assets/byte_text.h"
#include "perfect_hash_builder.h"
#include "script_hash.h"
#include "support/synthetic_web_client.h"

namespace boru {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder {
 public:
  // The folder name depends only on the process id, so a stale folder left by an earlier run with
  // the same id is removed first.
  TempFolder() : path_(fs::temp_directory_path() / ("boru-assets-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ScriptSourceText, IsTheQuotedBase64OfTheSha256Digest) {
  const std::string text = script_source_text(bytes_of("abc"));
  EXPECT_EQ(text, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(script_source_text({}), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // 8 characters of quote and prefix, 44 of Base64 for a 32-byte digest, and a closing quote: 53.
  EXPECT_EQ(text.size(), 53u);
}

TEST(BuildPerfectHash, EveryKeyHasASlotOfItsOwn) {
  // Sizes around multiples of five test the bucket count (n + 4) / 5: 5 gives 1, 6 gives 2, 11
  // gives 3, and 0 gives none.
  for (std::size_t n : {0u, 1u, 2u, 5u, 6u, 11u, 64u, 333u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/k/" + std::to_string(i * 7919) + ".js");
    const PerfectHashLayout layout = build_perfect_hash(keys);
    EXPECT_EQ(layout.displacements.size(), (n + 4) / 5) << n;
    ASSERT_EQ(layout.slot_owner.size(), n);
    // Each slot's owner key, hashed and displaced through its bucket, must land back on that slot,
    // so the lookup reaches every key at a distinct place.
    for (std::size_t slot = 0; slot < n; ++slot) {
      const PathHash hash = hash_path(layout.hash_key, keys[layout.slot_owner[slot]]);
      const Displacement pair = layout.displacements[bucket_of(hash, layout.displacements.size())];
      EXPECT_EQ(displaced_index(hash, pair, n), slot) << n;
    }
  }
}

TEST(GenerateAssetTable, RefusesAMissingFolder) {
  const auto result = generate_asset_table("/nonexistent/boru-web");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("/nonexistent/boru-web"), std::string::npos);
}

// Serving's last fallback is the root page: a table without it would answer every request with 500.
TEST(GenerateAssetTable, RefusesAFolderWithoutTheRootPage) {
  const TempFolder folder;
  fs::create_directories(folder.path() / "pos");
  std::ofstream(folder.path() / "pos" / "index.html") << "<!doctype html>";
  std::ofstream(folder.path() / "app.js") << "let a;";
  const auto result = generate_asset_table(folder.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the web folder " + folder.path().string() + " has no root page /index.html");
}

TEST(GenerateAssetTable, SameFolderGivesTheSameSource) {
  const auto first = generate_asset_table(BORU_ASSET_FIXTURE);
  const auto second = generate_asset_table(BORU_ASSET_FIXTURE);
  ASSERT_TRUE(first && second);
  // Generation must be deterministic: the written source text is compared byte for byte.
  EXPECT_EQ(write_asset_source(*first), write_asset_source(*second));
}

// A folder of the real build's shape through the generator and back through the lookup.
TEST(GenerateAssetTable, RoundTripOfTheRealBuildShape) {
  const TempFolder folder;
  ASSERT_TRUE(synthetic::write_web_client(folder.path()));
  const auto assets = generate_asset_table(folder.path());
  ASSERT_TRUE(assets) << assets.error();

  ASSERT_EQ(assets->entries.size(), synthetic::file_count);
  // The kinds below add to 781 files, and (781 + 4) / 5 = 157 buckets.
  EXPECT_EQ(assets->displacements.size(), 157u);
  const std::vector<AssetEntry> views = entry_views(*assets);
  const AssetTable table{assets->displacements, views, assets->hash_key};

  std::map<std::string, int> kinds;
  std::size_t total = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const std::string& path = assets->entries[i].asset_path;
    // The lookup must return the very element at index i, so entries are stored in slot order.
    EXPECT_EQ(find_asset_entry(table, path), &views[i]) << path;
    const auto bytes = decode_brotli_stream(views[i].compressed);
    ASSERT_TRUE(bytes) << path;
    // substr(1) drops the leading slash to give the path inside the folder.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), read_text(folder.path() / path.substr(1))) << path;
    total += bytes->size();
    kinds[path.substr(path.rfind('.'))] += 1;
  }
  EXPECT_EQ(
      kinds,
      (std::map<std::string, int>{
          {".css", 2}, {".html", 238}, {".js", 282}, {".svg", 1}, {".txt", 236}, {".webmanifest", 1}, {".woff2", 21}}));
  EXPECT_NEAR(static_cast<double>(total), 10.8e6, 0.3e6);
  EXPECT_TRUE(find_asset_entry(table, "/index.html"));
  // The lookup is case sensitive.
  EXPECT_FALSE(find_asset_entry(table, "/INDEX.html"));

  const auto& hashes = assets->script_hashes;
  ASSERT_EQ(hashes.size(), synthetic::script_count);
  EXPECT_TRUE(std::is_sorted(hashes.begin(), hashes.end()));
  // The list keeps duplicates: 282 hashes, 281 of them distinct.
  EXPECT_EQ(std::set<std::string>(hashes.begin(), hashes.end()).size(), 281u);  // one pair of equal scripts
  for (const std::string& h : hashes) EXPECT_EQ(h.size(), 53u);

  std::vector<ScriptHash> script_hashes;
  for (const std::string& h : hashes) script_hashes.push_back({ScriptHash::Kind::Script, h});
  const BundleAssetProvider provider(AssetBundle{table, script_hashes, {{}, {}, assets->hash_key}});
  const auto for_page = provider.script_hashes_for_page("/index.html");
  // The root page gets every script hash, in the sorted list's order.
  ASSERT_EQ(for_page.size(), 282u);
  for (std::size_t i = 0; i < for_page.size(); ++i) EXPECT_EQ(for_page[i].source_text, hashes[i]);
}

}  // namespace
}  // namespace boru
