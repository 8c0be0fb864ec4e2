/*
 * Checks siphash_128 and siphash13_128 against three sources: published SipHash-2-4 vectors,
 * OpenSSL's SIPHASH MAC run with the same round counts, and fixed results for table-style keys.
 * Every result is compared as 16 bytes, so output_bytes and openssl_siphash must lay out the words
 * and the key the same little-endian way. Message lengths 0 to 70 cover every tail length from 0
 * to 7 bytes and several whole-word counts.
 */
#include "assets/siphash.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace boru {
namespace {

constexpr std::uint64_t reference_k0 = 0x0706050403020100ULL;  // key bytes 00 01 .. 0f
// Key bytes 08..0f, read little-endian, so byte 08 is the low byte of this word.
constexpr std::uint64_t reference_k1 = 0x0f0e0d0c0b0a0908ULL;

// Returns 0, 1, 2 and so on, wrapping at 256. This is the message form the published vectors use.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// The hash as the reference code writes it: the first word, then the second, each little-endian.
std::array<std::uint8_t, 16> output_bytes(const SipHash128& h) {
  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 8; ++i) {
    // Shifting by 8*i and then truncating takes byte i from the low end. So out[0] is the low byte
    // of h1 and out[8] is the low byte of h2.
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h.h1 >> (8 * i));
    out[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(h.h2 >> (8 * i));
  }
  return out;
}

// OpenSSL's own SipHash with chosen round counts, as an independent implementation.
std::array<std::uint8_t, 16> openssl_siphash(unsigned c, unsigned d, std::uint64_t k0, std::uint64_t k1,
                                             const std::vector<std::uint8_t>& message) {
  // Serialises the key the same way, so k0 = 0x0706050403020100 becomes key bytes 00 through 07.
  std::array<std::uint8_t, 16> key{};
  for (int i = 0; i < 8; ++i) {
    key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(k0 >> (8 * i));
    key[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(k1 >> (8 * i));
  }
  // The MAC and context are both freed before the result is checked, so no path through this
  // helper keeps them.
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  unsigned size = 16;
  // A size of 16 selects the 128-bit output. The C and D parameters set the compression and
  // finalisation rounds, so one helper covers both 1-3 and 2-4.
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_SIZE, &size),
                               OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c),
                               OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d), OSSL_PARAM_construct_end()};
  std::array<std::uint8_t, 16> out{};
  std::size_t written = 0;
  // The && chain stops at the first failing step. Any failure, or fewer than 16 bytes written,
  // fails the current test, and the zeroed array is still returned.
  const bool ok = EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
      EVP_MAC_update(ctx, message.data(), message.size()) == 1 &&
      EVP_MAC_final(ctx, out.data(), &written, out.size()) == 1;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  EXPECT_TRUE(ok && written == 16);
  return out;
}

struct PublishedVector {
  std::size_t length;
  std::array<std::uint8_t, 16> tag;
};

// The reference implementation's 128-bit SipHash-2-4 vectors (key 00..0f, message 00..len-1), at
// the lengths where the message-word and tail handling change.
constexpr PublishedVector sip24_vectors[] = {
    {0, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
    {1, {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45}},
    {7, {0xa1, 0xf1, 0xeb, 0xbe, 0xd8, 0xdb, 0xc1, 0x53, 0xc0, 0xb8, 0x4a, 0xa6, 0x1f, 0xf0, 0x82, 0x39}},
    {8, {0x3b, 0x62, 0xa9, 0xba, 0x62, 0x58, 0xf5, 0x61, 0x0f, 0x83, 0xe2, 0x64, 0xf3, 0x14, 0x97, 0xb4}},
    {15, {0x54, 0x93, 0xe9, 0x99, 0x33, 0xb0, 0xa8, 0x11, 0x7e, 0x08, 0xec, 0x0f, 0x97, 0xcf, 0xc3, 0xd9}},
    {16, {0x6e, 0xe2, 0xa4, 0xca, 0x67, 0xb0, 0x54, 0xbb, 0xfd, 0x33, 0x15, 0xbf, 0x85, 0x23, 0x05, 0x77}},
    {63, {0x51, 0x50, 0xd1, 0x77, 0x2f, 0x50, 0x83, 0x4a, 0x50, 0x3e, 0x06, 0x9a, 0x97, 0x3f, 0xbd, 0x7c}},
};

TEST(SipHash, TwoFourRoundsMatchThePublishedVectors) {
  for (const PublishedVector& v : sip24_vectors) {
    EXPECT_EQ(output_bytes(siphash_128<2, 4>(reference_k0, reference_k1, counting_bytes(v.length))), v.tag)
        << "length " << v.length;
  }
}

TEST(SipHash, AgreesWithOpenSSLForBothRoundCounts) {
  // The keys are the reference key, a zero first word with a fixed second word, all zeros, and all
  // ones. This sends both extreme bit patterns through key setup.
  const std::uint64_t keys[][2] = {{reference_k0, reference_k1}, {0, 0xE207DE9EB6020399ULL}, {0, 0}, {~0ULL, ~0ULL}};
  for (const auto& key : keys) {
    for (std::size_t length = 0; length <= 70; ++length) {
      std::vector<std::uint8_t> message = counting_bytes(length);
      // Maps each byte b to (b*151+7) mod 256; for example 1 becomes 158. Because 151 is odd this
      // is a one-to-one map on bytes, so messages vary but stay deterministic.
      for (auto& b : message) b = static_cast<std::uint8_t>(b * 151 + 7);
      EXPECT_EQ(output_bytes(siphash_128<1, 3>(key[0], key[1], message)),
                openssl_siphash(1, 3, key[0], key[1], message))
          << "SipHash-1-3, length " << length;
      EXPECT_EQ(output_bytes(siphash_128<2, 4>(key[0], key[1], message)),
                openssl_siphash(2, 4, key[0], key[1], message))
          << "SipHash-2-4, length " << length;
    }
  }
}

// Pins siphash13_128, which takes the path text directly, to fixed results for a key whose first
// word is zero. The empty path is included because its hash depends on the key alone.
TEST(SipHash, OneThreeRoundsOfPathsWithTheTableKeyForm) {
  struct Case {
    std::string_view path;
    SipHash128 expected;
  };
  constexpr std::uint64_t key = 0xE207DE9EB6020399ULL;
  const Case cases[] = {
      {"", {0x10FD2C74887D5117ULL, 0x5F63B105609DDB8DULL}},
      {"/index.html", {0x67E90F015BA0187FULL, 0x8E34B778BE836062ULL}},
      {"/pos/index.html", {0xC607E14E02EA8EA3ULL, 0xC21DDBD926C197D0ULL}},
  };
  for (const Case& c : cases) EXPECT_EQ(siphash13_128(0, key, c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace boru
