/*
 * Compresses asset files with Brotli at the highest quality and largest window, either one at a
 * time or a whole list in parallel. compress_assets hands files to a pool of threads, largest
 * first, through a shared atomic index. It keeps each result at its file's own position and
 * returns all outputs in input order, or the first error in that order.
 */
#include "asset_compression.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

#include <brotli/encode.h>

namespace boru {

std::expected<Bytes, std::string> compress_asset(std::span<const std::uint8_t> bytes) {
  // The upper bound sizes the output buffer; zero means the input is too large.
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) return std::unexpected("file too large to compress");
  Bytes out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                             bytes.data(), &size, out.data())) {
    return std::unexpected("Brotli compression failed");
  }
  // `size` now holds the number of bytes actually written.
  out.resize(size);
  return out;
}

std::expected<std::vector<Bytes>, std::string> compress_assets(const std::vector<Bytes>& files) {
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Largest first, so the longest jobs start early instead of finishing last on one thread; the
  // stable sort keeps equal sizes in input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return files[a].size() > files[b].size(); });

  std::vector<std::expected<Bytes, std::string>> results(files.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // Each fetch_add claims one position, so each file is compressed exactly once.
    for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
      results[order[i]] = compress_asset(files[order[i]]);
    }
  };
  // hardware_concurrency may report 0, so the count is clamped to between 1 and the number of
  // files.
  const std::size_t workers =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(files.size(), 1));
  {
    std::vector<std::jthread> pool;
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    // The calling thread works too; the jthreads join as pool leaves scope, so every result is set
    // before it is read.
    work();
  }

  std::vector<Bytes> compressed;
  compressed.reserve(files.size());
  for (auto& result : results) {
    if (!result) return std::unexpected(result.error());
    compressed.push_back(std::move(*result));
  }
  return compressed;
}

}  // namespace boru
