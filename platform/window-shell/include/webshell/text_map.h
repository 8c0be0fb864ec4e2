#pragma once
// A map from text keys in the byte order of the keys, whose insert hands back what it replaced.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace webshell {

template <typename Value>
class TextMap {
 public:
  using Items = std::map<std::string, Value, std::less<>>;

  // Takes `key` and `value`; returns the value held before under `key`, or nothing.
  std::optional<Value> insert(std::string key, Value value) {
    auto [at, added] = items_.try_emplace(std::move(key), std::move(value));
    if (added) return std::nullopt;
    return std::exchange(at->second, std::move(value));
  }

  const Value* find(std::string_view key) const {
    const auto found = items_.find(key);
    return found == items_.end() ? nullptr : &found->second;
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  typename Items::const_iterator begin() const { return items_.begin(); }
  typename Items::const_iterator end() const { return items_.end(); }

 private:
  Items items_;
};

}  // namespace webshell
