/*
 * Builds a minimal perfect hash by hash and displace. For a given key, every path is hashed and
 * sorted into ceil(n/5) buckets, and the buckets are placed largest first. Each bucket takes the
 * first displacement pair that sends all of its keys into free, distinct slots. If any bucket
 * finds no such pair, the whole layout is dropped and the next key of the SplitMix64 sequence from
 * state 0 is tried, so the same keys always give the same layout. Placement keeps the slot owners
 * across the buckets of one attempt.
 */
#include "perfect_hash_builder.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace boru {
namespace {

// For example, 12 keys give (12 + 4) / 5 = 3 buckets and 3 pairs.
constexpr std::size_t keys_per_pair = 5;
// Marks a slot that no key owns yet. It can never equal a real key index.
constexpr std::size_t free_slot = static_cast<std::size_t>(-1);

// Successive hash keys to try: the SplitMix64 sequence, so the search is reproducible.
std::uint64_t next_hash_key(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

class Placement {
 public:
  explicit Placement(std::span<const PathHash> hashes)
      : hashes_(hashes), owner_(hashes.size(), free_slot), marks_(hashes.size(), 0) {}

  // Finds the first pair, in (d1, d2) order, that puts every key of the bucket into a free slot of
  // its own, and places them there.
  std::optional<Displacement> place(std::span<const std::size_t> bucket) {
    // Tries every one of the n*n pairs before giving up on the current hash key.
    const std::uint32_t n = static_cast<std::uint32_t>(hashes_.size());
    for (std::uint32_t d1 = 0; d1 < n; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n; ++d2) {
        if (fits(bucket, {d1, d2})) {
          for (std::size_t key : bucket) owner_[slot(key, {d1, d2})] = key;
          return Displacement{d1, d2};
        }
      }
    }
    return std::nullopt;
  }

  std::vector<std::size_t> take_owners() { return std::move(owner_); }

 private:
  std::size_t slot(std::size_t key, Displacement d) const { return displaced_index(hashes_[key], d, hashes_.size()); }

  // Marks from a generation counter catch two keys of the same bucket meeting in one slot, without
  // clearing an array for each try. mark_ rises on every call, so marks left by an earlier failed
  // try are stale.
  bool fits(std::span<const std::size_t> bucket, Displacement d) {
    ++mark_;
    for (std::size_t key : bucket) {
      const std::size_t s = slot(key, d);
      if (owner_[s] != free_slot || marks_[s] == mark_) return false;
      marks_[s] = mark_;
    }
    return true;
  }

  std::span<const PathHash> hashes_;
  std::vector<std::size_t> owner_;
  std::vector<std::uint64_t> marks_;  // slots taken by the bucket being tried
  std::uint64_t mark_ = 0;
};

std::optional<PerfectHashLayout> layout_with_key(std::span<const std::string> keys, std::uint64_t hash_key) {
  const std::size_t pairs = (keys.size() + keys_per_pair - 1) / keys_per_pair;
  std::vector<PathHash> hashes;
  hashes.reserve(keys.size());
  for (const std::string& key : keys) hashes.push_back(hash_path(hash_key, key));

  std::vector<std::vector<std::size_t>> buckets(pairs);
  for (std::size_t k = 0; k < keys.size(); ++k) buckets[bucket_of(hashes[k], pairs)].push_back(k);
  std::vector<std::size_t> order(pairs);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The stable sort keeps buckets of equal size in index order, which keeps the search
  // reproducible.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  Placement placement(hashes);
  std::vector<Displacement> displacements(pairs);
  for (std::size_t b : order) {
    // With buckets sorted by falling size, the first empty bucket means every bucket after it is
    // empty too. Their pairs stay {0, 0}.
    if (buckets[b].empty()) break;
    const auto pair = placement.place(buckets[b]);
    if (!pair) return std::nullopt;
    displacements[b] = *pair;
  }
  return PerfectHashLayout{hash_key, std::move(displacements), placement.take_owners()};
}

}  // namespace

// Loops until some key places every bucket. With no keys there are 0 pairs, so the first key
// succeeds.
PerfectHashLayout build_perfect_hash(std::span<const std::string> keys) {
  std::uint64_t state = 0;
  for (;;) {
    if (auto layout = layout_with_key(keys, next_hash_key(state))) return std::move(*layout);
  }
}

}  // namespace boru
