// boru_asset_gen FOLDER OUTPUT DEPFILE
// Writes the asset table of FOLDER as a C++ source, and a depfile naming every file and folder
// read, so that any change in the folder makes the build run it again.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "asset_generator.h"
#include "asset_source_writer.h"

namespace {

namespace fs = std::filesystem;

std::string escaped_for_depfile(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// Gives false when the file cannot be opened or a write fails, because a failed stream stays
// failed through flush.
bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out.flush());
}

// Writes a single rule in which OUTPUT depends on every input, each input on a continued line, so
// a change to any of them reruns the tool.
std::string depfile_text(const std::string& output, const boru::GeneratedAssets& assets) {
  std::string text = escaped_for_depfile(output) + ":";
  for (const fs::path& input : assets.inputs) text += " \\\n  " + escaped_for_depfile(input.string());
  return text + "\n";
}

// Totals the original and compressed sizes over all entries.
void print_summary(const boru::GeneratedAssets& assets) {
  std::size_t before = 0, after = 0;
  for (const auto& entry : assets.entries) {
    before += entry.original_size;
    after += entry.compressed.size();
  }
  std::printf("asset table: %zu files, %zu bytes -> %zu bytes compressed, %zu displacement pairs\n",
              assets.entries.size(), before, after, assets.displacements.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FOLDER OUTPUT DEPFILE\n", argv[0]);
    return 2;
  }
  const auto assets = boru::generate_asset_table(argv[1]);
  if (!assets) {
    std::fprintf(stderr, "boru_asset_gen: %s\n", assets.error().c_str());
    return 1;
  }
  // The source is written first, and the depfile only after it succeeds. A failure of either write
  // reports the OUTPUT name.
  if (!write_text(argv[2], boru::write_asset_source(*assets)) || !write_text(argv[3], depfile_text(argv[2], *assets))) {
    std::fprintf(stderr, "boru_asset_gen: cannot write %s\n", argv[2]);
    return 1;
  }
  print_summary(*assets);
  return 0;
}
