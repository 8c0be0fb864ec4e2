/*
 * Parses numeric socket address text into a sockaddr_storage of the family it names. Text starting
 * with '[' is read as "[ipv6]:port": it is split at the first "]:" and the host goes to inet_pton.
 * Anything else is read as IPv4 "a.b.c.d:port": it is split at the first ':' and each part is
 * checked by hand. Both forms read the port with the same decimal reader, bounded to 65535, and
 * the result is copied into the storage with its exact length.
 */
#include "printing/socket_address.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace boru {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number of at most `max`, digits only: no sign, no blanks.
std::optional<std::uint32_t> parse_decimal(std::string_view text, std::uint32_t max) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // The bound is checked after each digit, so the value stays at most max*10+9 and cannot wrap:
    // for max 65535, "70000" stops at 70000 on its fifth digit.
    if (value > max) return std::nullopt;
  }
  return value;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  const auto port = parse_decimal(text, 65535);
  if (!port) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

// Four dotted decimal parts from 0 to 255. A part with a leading zero is refused: other readers
// take it as octal, so it names no one address.
std::optional<in_addr> parse_ipv4(std::string_view text) {
  std::array<std::uint8_t, 4> octets{};
  for (std::size_t i = 0; i < octets.size(); ++i) {
    // The last part runs to the end of the text, so "1.2.3.4.5" leaves "4.5" as the last part and
    // fails on its dot.
    const std::size_t dot = i + 1 < octets.size() ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view part = text.substr(0, dot);
    if (part.size() > 3 || (part.size() > 1 && part.front() == '0')) return std::nullopt;
    const auto octet = parse_decimal(part, 255);
    if (!octet) return std::nullopt;
    octets[i] = static_cast<std::uint8_t>(*octet);
    // The min keeps remove_prefix inside the text when the last part ends at its end.
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  in_addr address{};
  std::memcpy(&address.s_addr, octets.data(), octets.size());
  return address;
}

std::optional<in6_addr> parse_ipv6(std::string_view text) {
  in6_addr address{};
  // The system reads the text up to a NUL: one inside would leave the rest unread.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1) return std::nullopt;
  return address;
}

template <class Address>
SocketAddress to_socket_address(const Address& address) {
  // Both sockaddr_in and sockaddr_in6 fit, and the length is the exact struct size, which connect
  // takes as the address length.
  static_assert(sizeof address <= sizeof(sockaddr_storage));
  SocketAddress out;
  std::memcpy(&out.storage, &address, sizeof address);
  out.length = sizeof address;
  return out;
}

std::optional<SocketAddress> parse_v4(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto host = parse_ipv4(text.substr(0, colon));
  const auto port = parse_port(text.substr(colon + 1));
  if (!host || !port) return std::nullopt;
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(*port);
  v4.sin_addr = *host;
  return to_socket_address(v4);
}

// `text` begins with '['.
std::optional<SocketAddress> parse_v6(std::string_view text) {
  // An IPv6 host holds ':' itself, so the split is at "]:"; "[::1]" with no port fails, and
  // "[]:80" gives an empty host that inet_pton refuses.
  const std::size_t close = text.find("]:");
  if (close == std::string_view::npos) return std::nullopt;
  const auto host = parse_ipv6(text.substr(1, close - 1));
  const auto port = parse_port(text.substr(close + 2));
  if (!host || !port) return std::nullopt;
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(*port);
  v6.sin6_addr = *host;
  return to_socket_address(v6);
}

}  // namespace

std::expected<SocketAddress, std::string> parse_socket_address(std::string_view text) {
  const auto address = !text.empty() && text.front() == '[' ? parse_v6(text) : parse_v4(text);
  if (!address) return std::unexpected(std::string("invalid socket address syntax"));
  return *address;
}

}  // namespace boru
