// Writes the web folder of the serving benchmark: the synthetic web client, and "files.js" naming
// every one of its files for the page to fetch, with the port the page reports to.
// Usage: bench_asset_serving_web FOLDER REPORT_PORT

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/synthetic_web_client.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER REPORT_PORT\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  fs::remove_all(folder);
  if (auto written = boru::synthetic::write_web_client(folder); !written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  std::ofstream out(folder / "files.js", std::ios::trunc);
  out << "const reportPort = " << argv[2] << ";\nconst files = [\n";
  for (const std::string& file : files) out << "  \"" << file << "\",\n";
  out << "];\n";
  return out.flush() ? 0 : 1;
}
