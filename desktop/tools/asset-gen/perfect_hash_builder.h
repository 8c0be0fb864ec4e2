#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "assets/perfect_hash.h"

namespace boru {

struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;  // ceil(n / 5) pairs
  std::vector<std::size_t> slot_owner;      // for each slot, the index of the key placed there
};

// A hash key and displacement pairs under which every key lands in a slot of its own. Keys must
// be distinct. The same keys always give the same layout.
PerfectHashLayout build_perfect_hash(std::span<const std::string> keys);

}  // namespace boru
