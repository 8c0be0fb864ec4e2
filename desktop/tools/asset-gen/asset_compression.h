#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace boru {

using Bytes = std::vector<std::uint8_t>;

// One Brotli stream of the bytes at the highest quality and the largest standard window.
std::expected<Bytes, std::string> compress_asset(std::span<const std::uint8_t> bytes);

// Every file compressed, in the files' order; the work is shared by one thread per core, the
// largest files first.
std::expected<std::vector<Bytes>, std::string> compress_assets(const std::vector<Bytes>& files);

}  // namespace boru
