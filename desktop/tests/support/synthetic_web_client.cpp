/*
 * Writes a fixed synthetic web folder of pages, navigation payloads, scripts, style sheets, fonts,
 * an image and a manifest. Text files are a fixed head followed by filler words and joints drawn
 * from a seeded generator; fonts are a fixed head followed by seeded random bytes. A file's seed,
 * head and size therefore fix its bytes, and spread varies sizes by index around a mean. Writer
 * creates folders as needed and records the first failure, after which further puts do nothing;
 * write_web_client reports that error once at the end.
 */
#include "support/synthetic_web_client.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace boru::synthetic {
namespace {

namespace fs = std::filesystem;

// A small deterministic generator, so every run writes the same folder.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // Unsigned arithmetic wraps modulo 2^64, so the state is always well defined; the shift keeps
    // the upper 31 bits.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_ >> 33;
  }
  // n must not be zero.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

const std::vector<std::string>& vocabulary() {
  // Built once on first use from seed 7, so every caller sees the same 150 words.
  static const std::vector<std::string> words = [] {
    Random random(7);
    std::vector<std::string> list;
    for (int i = 0; i < 150; ++i) {
      std::string word;
      // below(9) gives 0 to 8, so words are 2 to 10 letters long.
      const std::size_t length = 2 + random.below(9);
      for (std::size_t c = 0; c < length; ++c) word += static_cast<char>('a' + random.below(26));
      list.push_back(std::move(word));
    }
    return list;
  }();
  return words;
}

std::string text_of_size(std::size_t size, std::uint64_t seed, std::string_view head) {
  Random random(seed);
  std::string text(head);
  static constexpr std::string_view joints[] = {" ", " ", " ", ".", "(", ");\n", "=", ", ", "{", "}\n"};
  // Appends until the text reaches at least `size`, then trims: the last word may be cut, and a
  // head longer than `size` is cut too.
  while (text.size() < size) {
    text += vocabulary()[random.below(vocabulary().size())];
    text += joints[random.below(std::size(joints))];
  }
  text.resize(size);
  return text;
}

std::string font_of_size(std::size_t size, std::uint64_t seed) {
  Random random(seed);
  // The length is given explicitly because the literal holds NUL bytes, which would end a plain C
  // string early.
  std::string bytes("wOF2\x00\x01\x00\x00", 8);
  while (bytes.size() < size) bytes += static_cast<char>(random.next() & 0xff);
  return bytes;
}

// Sizes spread from half to one and a half times the mean.
std::size_t spread(std::size_t mean, std::size_t i) { return mean / 2 + mean * ((i * 37) % 100) / 100; }

struct Writer {
  const fs::path& folder;
  std::string error;

  void put(const std::string& asset_path, const std::string& bytes) {
    // After a failure later puts are skipped, so `error` names the first file that could not be
    // written.
    if (!error.empty()) return;
    const fs::path path = folder / asset_path;
    std::error_code ec;
    // Folder errors are ignored here; a missing folder shows up as a failed write below.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // flush returns the stream, whose state also reflects a failed open or write.
    if (!out.flush()) error = "cannot write " + path.string();
  }
};

std::string page_folder(std::size_t i) {
  // Example: page 20 goes under "section-3/page-20/".
  return "section-" + std::to_string(i % 17) + "/page-" + std::to_string(i) + "/";
}

}  // namespace

std::expected<void, std::string> write_web_client(const fs::path& folder) {
  Writer w{folder, {}};
  constexpr std::string_view page_head = "<!DOCTYPE html><html lang=\"fa\" dir=\"rtl\"><head>";
  w.put("index.html", text_of_size(9000, 1, page_head));
  for (std::size_t i = 1; i < 238; ++i)
    w.put(page_folder(i) + "index.html", text_of_size(spread(9000, i), 100 + i, page_head));
  w.put("index.txt", text_of_size(5000, 2, "1:\"$Sreact.fragment\"\n"));
  for (std::size_t i = 1; i < 236; ++i)
    w.put(page_folder(i) + "index.txt", text_of_size(spread(5000, i), 400 + i, "1:I[\""));
  // This writes script_count - 1 numbered scripts, and the copy below makes script_count.
  for (std::size_t i = 0; i + 1 < script_count; ++i) {
    w.put("_app/chunks/chunk-" + std::to_string(i) + ".js", text_of_size(spread(24900, i), 700 + i, "\"use strict\";"));
  }
  // The real build carries two scripts with identical bytes.
  w.put("_app/chunks/chunk-copy.js", text_of_size(spread(24900, 0), 700, "\"use strict\";"));
  w.put("_app/css/app-0.css", text_of_size(100000, 3, ":root{"));
  w.put("_app/css/app-1.css", text_of_size(60000, 4, "body{"));
  for (std::size_t i = 0; i < 21; ++i)
    w.put("_app/media/font-" + std::to_string(i) + ".woff2", font_of_size(spread(18000, i), 900 + i));
  w.put("brand/boru.svg", text_of_size(2000, 5, "<svg xmlns=\"http://www.w3.org/2000/svg\">"));
  w.put("manifest.webmanifest", text_of_size(500, 6, "{\"name\":"));
  if (!w.error.empty()) return std::unexpected(w.error);
  return {};
}

}  // namespace boru::synthetic
