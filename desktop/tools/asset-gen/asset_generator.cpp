/*
 * Turns a web folder into the asset table in one pass. list_files walks the folder, records every
 * folder it passes and sorts the files by asset path. require_root_page rejects a folder without
 * /index.html. Each file is then read whole, all files are compressed together, and the script
 * hashes of the .js files are collected. build_perfect_hash lays out the paths, and the entries
 * are emitted in slot order, so entries[s] is the file whose path lands in slot s. assets.inputs
 * gathers every folder and file touched, for the depfile.
 */
#include "asset_generator.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "perfect_hash_builder.h"
#include "script_hash.h"

namespace boru {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view root_page = "/index.html";

struct SourceFile {
  std::string asset_path;
  fs::path path;
};

// A size error leaves an empty buffer but still fails. The read must fill exactly the stated size
// and then meet end of file, so a file whose length differs from its stated size is refused rather
// than cut short or padded.
std::expected<Bytes, std::string> read_file(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(error ? 0 : size);
  if (error || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
      in.peek() != std::ifstream::traits_type::eof()) {
    return std::unexpected("cannot read " + path.string());
  }
  return bytes;
}

// For example, folder "web" and file "web/css/a.css" give "/css/a.css". The generic form uses '/'
// on every platform, and the u8 form keeps the bytes of non-ASCII names as they are.
std::string asset_path_of(const fs::path& folder, const fs::path& file) {
  const std::u8string relative = file.lexically_relative(folder).generic_u8string();
  std::string path = "/";
  path.append(relative.begin(), relative.end());
  return path;
}

// Every regular file under the folder, by asset path in byte order, and the folders passed on
// the way (a new file changes its folder).
std::expected<std::vector<SourceFile>, std::string> list_files(const fs::path& folder, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return std::unexpected("not a folder: " + folder.string());
  inputs.push_back(folder);
  std::vector<SourceFile> files;
  // Any error from stepping or from the type checks ends the loop and is reported just below, so a
  // partly listed folder never yields a table.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) {
      inputs.push_back(it->path());
    } else if (it->is_regular_file(error)) {
      files.push_back({asset_path_of(folder, it->path()), it->path()});
    }
  }
  if (error) return std::unexpected("cannot list " + folder.string() + ": " + error.message());
  // Sorting by asset path makes the key order, and with it the hash layout, independent of the
  // order the directory iterator returns.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.asset_path < b.asset_path; });
  return files;
}

// Serving falls back to the root page last, so a table without it could answer nothing.
std::expected<void, std::string> require_root_page(const fs::path& folder, const std::vector<SourceFile>& files) {
  const auto has_root = std::ranges::any_of(files, [](const SourceFile& file) { return file.asset_path == root_page; });
  if (has_root) return {};
  return std::unexpected("the web folder " + folder.string() + " has no root page " + std::string(root_page));
}

// contents[i] belongs to files[i]. Only paths ending in ".js" count, and the sort keeps the output
// the same from run to run.
std::vector<std::string> sorted_script_hashes(const std::vector<SourceFile>& files,
                                              const std::vector<Bytes>& contents) {
  std::vector<std::string> hashes;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].asset_path.ends_with(".js")) hashes.push_back(script_source_text(contents[i]));
  }
  std::sort(hashes.begin(), hashes.end());
  return hashes;
}

}  // namespace

std::expected<GeneratedAssets, std::string> generate_asset_table(const fs::path& folder) {
  GeneratedAssets assets;
  auto files = list_files(folder, assets.inputs);
  if (!files) return std::unexpected(files.error());
  if (auto root = require_root_page(folder, *files); !root) return std::unexpected(root.error());

  std::vector<Bytes> contents;
  std::vector<std::string> paths;
  for (const SourceFile& file : *files) {
    auto bytes = read_file(file.path);
    if (!bytes) return std::unexpected(bytes.error());
    contents.push_back(std::move(*bytes));
    paths.push_back(file.asset_path);
    assets.inputs.push_back(file.path);
  }

  // The result is parallel to contents: compressed[i] is the stream of files[i].
  auto compressed = compress_assets(contents);
  if (!compressed) return std::unexpected(compressed.error());
  assets.script_hashes = sorted_script_hashes(*files, contents);

  // slot_owner[s] indexes paths, contents and compressed. There are as many slots as keys and each
  // key takes a slot of its own, so every slot has exactly one owner.
  PerfectHashLayout layout = build_perfect_hash(paths);
  assets.hash_key = layout.hash_key;
  assets.displacements = std::move(layout.displacements);
  for (std::size_t owner : layout.slot_owner) {
    // Each owner appears once, so moving its compressed bytes out cannot empty an entry that is
    // still needed.
    assets.entries.push_back({paths[owner], std::move((*compressed)[owner]), contents[owner].size()});
  }
  return assets;
}

std::vector<AssetEntry> entry_views(const GeneratedAssets& assets) {
  std::vector<AssetEntry> views;
  views.reserve(assets.entries.size());
  for (const GeneratedEntry& entry : assets.entries) views.push_back({entry.asset_path, entry.compressed});
  return views;
}

}  // namespace boru
