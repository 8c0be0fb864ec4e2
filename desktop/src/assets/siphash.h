#pragma once
// SipHash with its 128-bit output, the round counts as parameters. The asset table hashes its
// paths with SipHash-1-3; the round counts are parameters so the code path can be checked
// against the published SipHash-2-4 vectors.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "assets/byte_text.h"

namespace boru {

struct SipHash128 {
  std::uint64_t h1 = 0;  // the first output word
  std::uint64_t h2 = 0;  // the second output word
  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

namespace siphash_detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  constexpr void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  template <int Rounds>
  constexpr void rounds() {
    for (int i = 0; i < Rounds; ++i) round();
  }

  constexpr std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Little-endian word of up to 8 bytes starting at p.
constexpr std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  if (!std::is_constant_evaluated() && n == 8 && std::endian::native == std::endian::little) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{p[i]} << (8 * i);
  return w;
}

}  // namespace siphash_detail

// SipHash-C-D with the 128-bit finalisation, keys k0 and k1 as the two little-endian halves of the
// 16-byte key.
template <int C, int D>
constexpr SipHash128 siphash_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
  using siphash_detail::load_le;
  siphash_detail::State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL ^ 0xee, k0 ^ 0x6c7967656e657261ULL,
                          k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = data.size() & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = load_le(data.data() + i, 8);
    s.v3 ^= m;
    s.rounds<C>();
    s.v0 ^= m;
  }
  const std::uint64_t last =
      (std::uint64_t{data.size() & 0xff} << 56) | load_le(data.data() + whole, data.size() - whole);
  s.v3 ^= last;
  s.rounds<C>();
  s.v0 ^= last;

  s.v2 ^= 0xee;
  s.rounds<D>();
  const std::uint64_t h1 = s.fold();
  s.v1 ^= 0xdd;
  s.rounds<D>();
  return {h1, s.fold()};
}

inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view text) {
  return siphash_128<1, 3>(k0, k1, bytes_of(text));
}

}  // namespace boru
