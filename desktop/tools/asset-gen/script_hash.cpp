/*
 * Builds a content-security script source from OpenSSL's SHA-256 digest and EVP_EncodeBlock
 * Base64.
 */
#include "script_hash.h"

#include <array>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "assets/byte_text.h"

namespace boru {

std::string script_source_text(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(bytes.data(), bytes.size(), digest.data());
  // A 32-byte digest encodes to 4 * 11 = 44 characters. The extra byte holds the NUL that
  // EVP_EncodeBlock writes.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(text_of({base64.data(), static_cast<std::size_t>(length)})) + "'";
}

}  // namespace boru
