/*
 * Checks z85_encode and z85_decode on a known vector, on round trips and on malformed input. Also
 * checks that each Builder makes a distinct twenty-character invoke key that decodes to bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include <webshell/builder.h>

#include "z85.h"

namespace {

using webshell::z85_decode;
using webshell::z85_encode;

TEST(Z85, EncodesTheReferenceVector) {
  const std::array<std::uint8_t, 8> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

TEST(Z85, RoundTripsEdgeBytes) {
  const std::vector<std::vector<std::uint8_t>> cases = {
      {}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFD, 0xFC, 0xFB}};
  for (const auto& bytes : cases) {
    const auto text = z85_encode(bytes);
    ASSERT_TRUE(text);
    // Every four bytes become five characters, so 8 bytes give 10 and an empty input gives an
    // empty text.
    EXPECT_EQ(text->size(), bytes.size() / 4 * 5);
    EXPECT_EQ(z85_decode(*text), bytes);
  }
  // Four 0xFF bytes, the largest group, encode to this text; raising its last digit gives the
  // too-large text refused below.
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
}

TEST(Z85, RefusesMalformedInput) {
  EXPECT_FALSE(z85_encode(std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(z85_decode("Hello1"));  // not a multiple of five
  EXPECT_FALSE(z85_decode("Hel lo"));  // blank is no digit
  EXPECT_FALSE(z85_decode("%nSc1"));   // above 2^32 - 1
}

TEST(InvokeKey, EachBuilderHasItsOwnTwentyCharacterKey) {
  const webshell::Builder first;
  const webshell::Builder second;
  ASSERT_TRUE(first.invoke_key());
  ASSERT_TRUE(second.invoke_key());
  EXPECT_NE(*first.invoke_key(), *second.invoke_key());
  for (const auto& key : {*first.invoke_key(), *second.invoke_key()}) {
    EXPECT_EQ(key.size(), 20u);
    const auto bytes = z85_decode(key);
    ASSERT_TRUE(bytes);
    // Twenty characters are four groups of five, which decode to 16 bytes.
    EXPECT_EQ(bytes->size(), 16u);
  }
}

}  // namespace
