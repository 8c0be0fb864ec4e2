#pragma once
// The invoke key: a random text that every call of the page's bridge must carry.

#include <expected>
#include <string>

namespace webshell {

// 16 bytes from the system's random generator, as 20 Z85 characters; or the system's error text.
std::expected<std::string, std::string> make_invoke_key();

}  // namespace webshell
