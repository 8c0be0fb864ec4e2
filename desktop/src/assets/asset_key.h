#pragma once

#include <string>
#include <string_view>

namespace boru {

// The stored form of a request path: "/" and its segments joined by "/". Both "/" and "\"
// separate; empty and "." segments are dropped, ".." stays as it is. No segments give "/".
std::string asset_key_for(std::string_view path);

}  // namespace boru
