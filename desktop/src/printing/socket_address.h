#pragma once
// Numeric socket addresses: "a.b.c.d:port" or "[ipv6]:port". Names are never looked up.

#include <expected>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace boru {

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  int family() const { return storage.ss_family; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Fails with "invalid socket address syntax" for anything but the two numeric forms.
std::expected<SocketAddress, std::string> parse_socket_address(std::string_view text);

}  // namespace boru
