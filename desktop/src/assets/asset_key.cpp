/*
 * Normalises request paths into the keys under which embedded assets are stored.
 */
#include "assets/asset_key.h"

#include <algorithm>

namespace boru {

std::string asset_key_for(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  // `<=` keeps the segment after the last separator: with none left, `end` is the size and `start`
  // goes past it. "a//./b\\c" gives "/a/b/c"; an empty path gives an empty key, which then becomes
  // "/".
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  if (key.empty()) key.push_back('/');
  return key;
}

}  // namespace boru
