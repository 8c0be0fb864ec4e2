#pragma once
// A constant table from one kind of code to another, looked up by key.

#include <span>
#include <utility>

namespace win32::posix {

template <typename Key, typename Value>
constexpr Value lookup(std::span<const std::pair<Key, Value>> table, Key key, Value fallback) {
  for (const auto& [k, v] : table) {
    if (k == key) return v;
  }
  return fallback;
}

}  // namespace win32::posix
