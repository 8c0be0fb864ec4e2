/*
 * Tests the asset lookup and fetch path. find_asset_entry finds an entry by its path in an
 * AssetTable built from displacement pairs. fetch_asset decodes that entry's compressed stream
 * into new bytes each time it is called. BundleAssetProvider gives listings and per-page hash
 * lists from an AssetBundle. Every table here has a single displacement pair, so the tests check
 * path comparison and decoding rather than slot search. Decoding failures of any kind must read as
 * misses, the same as an unknown path.
 */
#include "assets/asset_table.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asset_compression.h"
#include "assets/asset_provider.h"
#include "assets/byte_text.h"

namespace boru {
namespace {

// Runs the same compressor that produces real asset streams and unwraps the result, so a failed
// compression throws and stops the test.
Bytes compressed(std::string_view text) { return compress_asset(bytes_of(text)).value(); }

// With one slot every pair places its path at index 0, so a table of one entry needs no search.
constexpr Displacement one_pair[] = {{0, 0}};

// The members are declared in this order so each one is built before anything that refers to it.
// The entry views the stream member, and the table holds a one-element span over the entry, so the
// object must stay where it was constructed.
struct OneEntryTable {
  Bytes stream;
  AssetEntry entry;
  AssetTable table;

  OneEntryTable(std::string_view path, Bytes bytes)
      : stream(std::move(bytes)), entry{path, stream}, table{one_pair, {&entry, 1}, 0x1234} {}
};

// A hit needs the exact bytes. Different case, a dropped character, a trailing or missing slash,
// and the empty path all miss, even though each of them lands in the one slot and reaches the
// comparison.
TEST(FindAssetEntry, ComparesWholePathsByteForByte) {
  const OneEntryTable t("/pos/index.html", compressed("page"));
  EXPECT_EQ(find_asset_entry(t.table, "/pos/index.html"), &t.entry);
  for (std::string_view miss : {"/POS/index.html", "/pos/index.htm", "/pos/index.html/", "pos/index.html", ""}) {
    EXPECT_EQ(find_asset_entry(t.table, miss), nullptr) << miss;
  }
}

// Tables with no pairs must answer null without indexing anything. The second call shows that
// find_asset_entry also accepts a PageHashMap.
TEST(FindAssetEntry, TablesWithoutPairsHoldNothing) {
  EXPECT_EQ(find_asset_entry(AssetTable{}, "/index.html"), nullptr);
  EXPECT_EQ(find_asset_entry(PageHashMap{{}, {}, 0xE207DE9EB6020399ULL}, "/index.html"), nullptr);
}

// 20000 lines cycling through 97 numbers compress very well. Fetching twice checks that one decode
// leaves nothing behind that changes the next, and a path not in the table still misses.
TEST(FetchAsset, DecodesTheWholeStreamEveryTime) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + "\n";
  const OneEntryTable t("/big.txt", compressed(text));
  ASSERT_LT(t.stream.size() * 20, text.size());  // so the output buffer has to grow many times
  for (int round = 0; round < 2; ++round) {
    const auto bytes = fetch_asset(t.table, "/big.txt");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), text);
  }
  EXPECT_FALSE(fetch_asset(t.table, "/other.txt"));
}

// An empty file must come back as a present but empty value, which is different from the empty
// result that marks a miss.
TEST(FetchAsset, EmptyFileDecodesToNoBytes) {
  const OneEntryTable t("/empty.js", compressed(""));
  const auto bytes = fetch_asset(t.table, "/empty.js");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->empty());
}

// Each case starts from the stream of a known-good page. A stream that does not decode, ends
// early, or has anything after its end must turn into a miss rather than partial bytes.
TEST(FetchAsset, CorruptStreamsAreMisses) {
  const Bytes good = compressed("<!DOCTYPE html><html><body>root page</body></html>");
  // Copies the good stream, lets the given lambda change the copy, and returns it, so every case
  // starts from the unchanged original.
  const auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const struct {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"no bytes", {}},
      {"not Brotli", Bytes(bytes_of("plain text").begin(), bytes_of("plain text").end())},
      {"all ones", Bytes(64, 0xFF)},
      {"cut in half", with([](Bytes& b) { b.resize(b.size() / 2); })},
      {"last byte missing", with([](Bytes& b) { b.pop_back(); })},
      {"bytes after the end", with([](Bytes& b) { b.push_back(0); })},
      {"a second stream after the end", with([&](Bytes& b) { b.insert(b.end(), good.begin(), good.end()); })},
  };
  for (const auto& c : cases) {
    const OneEntryTable t("/index.html", c.stream);
    EXPECT_FALSE(fetch_asset(t.table, "/index.html")) << c.what;
  }
}

// The entries are out of path order ("/b.txt" before "/a.txt"). The listing keeps table order, and
// its views point at the same path and stream memory as the entries.
TEST(BundleAssetProvider, ListsEntriesInTableOrderWithoutCopying) {
  const Bytes a = compressed("a"), b = compressed("b");
  const AssetEntry entries[] = {{"/b.txt", b}, {"/a.txt", a}};
  const Displacement pairs[] = {{0, 0}};
  // The bundle is the asset table, then the global hash list, then the page-hash map; both hash
  // parts are empty here.
  const BundleAssetProvider provider(AssetBundle{{pairs, entries, 1}, {}, {}});
  const auto listing = provider.list_assets();
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].path.data(), entries[0].asset_path.data());
  EXPECT_EQ(listing[0].compressed.data(), b.data());
  EXPECT_EQ(listing[1].path, "/a.txt");
  EXPECT_EQ(listing[1].compressed.size(), a.size());
}

// script_hashes_for_page always starts with the global hashes. It appends a page's own hashes only
// when the page map holds that exact path, so "/index.html" gets just the two global ones.
TEST(BundleAssetProvider, PageHashesFollowTheGlobalList) {
  const ScriptHash global[] = {{ScriptHash::Kind::Script, "'sha256-A'"}, {ScriptHash::Kind::Script, "'sha256-B'"}};
  const ScriptHash extra[] = {{ScriptHash::Kind::Style, "'sha256-C'"}};
  const PageHashEntry page{"/pos/index.html", extra};
  const Bytes stream = compressed("x");
  const AssetEntry file{"/pos/index.html", stream};
  const auto texts = [](const std::vector<ScriptHash>& hashes) {
    std::vector<std::string_view> out;
    for (const ScriptHash& h : hashes) out.push_back(h.source_text);
    return out;
  };

  // A page map with no pairs adds nothing, so the result is exactly the global list.
  const BundleAssetProvider without_pages(AssetBundle{{one_pair, {&file, 1}, 9}, global, {{}, {}, 9}});
  EXPECT_EQ(texts(without_pages.script_hashes_for_page("/pos/index.html")),
            (std::vector<std::string_view>{"'sha256-A'", "'sha256-B'"}));

  const BundleAssetProvider with_page(AssetBundle{{one_pair, {&file, 1}, 9}, global, {one_pair, {&page, 1}, 9}});
  const auto hashes = with_page.script_hashes_for_page("/pos/index.html");
  EXPECT_EQ(texts(hashes), (std::vector<std::string_view>{"'sha256-A'", "'sha256-B'", "'sha256-C'"}));
  // The appended hash keeps its Style kind, so later policy building can send it to a different
  // directive from the script hashes.
  EXPECT_EQ(hashes.back().source_kind, ScriptHash::Kind::Style);
  EXPECT_EQ(with_page.script_hashes_for_page("/index.html").size(), 2u);
}

}  // namespace
}  // namespace boru
