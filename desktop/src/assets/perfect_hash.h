#pragma once
// The perfect-hash function of the asset table, shared by the lookup and by the generator that
// places every entry where the lookup will look for it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/siphash.h"

namespace boru {

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// A path's hash split into the bucket selector and the two words that the displacement mixes.
struct PathHash {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

inline PathHash hash_path(std::uint64_t hash_key, std::string_view path) {
  const SipHash128 h = siphash13_128(0, hash_key, path);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)};
}

constexpr std::size_t bucket_of(const PathHash& hash, std::size_t pair_count) { return hash.g % pair_count; }

// The slot a displacement pair sends a path to; the arithmetic wraps on 32 bits.
constexpr std::size_t displaced_index(const PathHash& hash, Displacement d, std::size_t entry_count) {
  const std::uint32_t mixed = d.d2 + hash.f1 * d.d1 + hash.f2;
  return mixed % entry_count;
}

}  // namespace boru
