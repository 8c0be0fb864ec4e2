#pragma once
// The origin of this program's pages. The configuration gives it to the window shell, and the
// asset serving reads request addresses by it.

#include <string_view>

namespace boru {

inline constexpr std::string_view asset_scheme = "boru";
inline constexpr std::string_view asset_host = "localhost";

}  // namespace boru
