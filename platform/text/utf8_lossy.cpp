#include <text/utf8_lossy.h>

#include <cstdint>

namespace utf8 {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at the start of `s`, or of its maximal invalid prefix as a
// negative number (at least one byte).
int scan_sequence(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  int length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    if (at >= s.size()) return -i;
    const std::uint8_t b = byte(at);
    if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return -i;
  }
  return length;
}

}  // namespace

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Runs of well-formed sequences are copied whole: most pages have no invalid byte at all.
  std::size_t run = 0;
  while (run < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[run]) < 0x80) {
      ++run;
      continue;
    }
    const int n = scan_sequence(bytes.substr(run));
    if (n > 0) {
      run += static_cast<std::size_t>(n);
      continue;
    }
    out += bytes.substr(0, run);
    out += replacement;
    bytes.remove_prefix(run + static_cast<std::size_t>(-n));
    run = 0;
  }
  out += bytes;
  return out;
}

}  // namespace utf8
