/*
 * Builds the shared fixture of the asset benchmarks once per process. It writes the synthetic web
 * client to a temporary folder, runs the asset generator on it, and points an AssetTable at the
 * generated data. synthetic_table() returns the same instance on every call, any set-up failure
 * exits with status 1, and the folder is removed at exit.
 */
#include "synthetic_table.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "support/synthetic_web_client.h"

namespace boru::bench {
namespace {

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "benchmark set-up failed: %s\n", why.c_str());
  std::exit(1);
}

SyntheticTable make() {
  SyntheticTable t;
  // The process id in the folder name keeps benchmark programs running at the same time out of
  // each other's folders.
  t.folder = std::filesystem::temp_directory_path() / ("boru-bench-" + std::to_string(::getpid()));
  // Clears anything left under that name before writing.
  std::filesystem::remove_all(t.folder);
  if (auto written = synthetic::write_web_client(t.folder); !written) fail(written.error());
  auto assets = generate_asset_table(t.folder);
  if (!assets) fail(assets.error());
  t.assets = std::move(*assets);
  t.views = entry_views(t.assets);
  // Built only after `assets` has been moved into `t`, from its displacements, the entry views and
  // its hash key.
  t.table = {t.assets.displacements, t.views, t.assets.hash_key};
  std::atexit([] { std::filesystem::remove_all(synthetic_table().folder); });
  return t;
}

}  // namespace

const SyntheticTable& synthetic_table() {
  // A function-local static: made on the first call, then shared by every later call.
  static const SyntheticTable table = make();
  return table;
}

}  // namespace boru::bench
