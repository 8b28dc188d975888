/*
 * Keeps GET answers in a hash map, with a deque of the same keys for eviction order, and hashes
 * keys with a seeded function. Every `ResponseCache` method holds the mutex while it works on the
 * `Lru`, which has no locking of its own. A caller takes the generation from `lookup`, fetches,
 * then hands it back to `store`, which refuses it if the cache was emptied meanwhile. When an
 * operation throws, the wrapper empties both containers and advances the generation, so they
 * cannot disagree.
 */
#include "cache.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace pellam::bridge {
namespace {

// `b` must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
};

std::uint64_t random_u64() {
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

}  // namespace

// Each instance copies the same seed, so equal keys hash alike in every map of the process.
SeededHash::SeededHash() {
  // One seed per process, drawn on first use.
  static const std::pair<std::uint64_t, std::uint64_t> seed{random_u64(), random_u64()};
  k0 = seed.first;
  k1 = seed.second;
}

std::size_t SeededHash::operator()(std::string_view key) const {
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t n = key.size();
  std::size_t blocks = n / 8;
  for (std::size_t i = 0; i < blocks; ++i) {
    std::uint64_t m;
    std::memcpy(&m, p + i * 8, 8);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The last word holds the length in its top byte and the 0 to 7 leftover bytes below. An 11-byte
  // key gives one full block, then bytes 8 to 10 in bits 0 to 23 and 11 in bits 56 to 63.
  std::uint64_t last = static_cast<std::uint64_t>(n) << 56;
  for (std::size_t i = 0; i < n % 8; ++i) last |= static_cast<std::uint64_t>(p[blocks * 8 + i]) << (8 * i);
  s.v3 ^= last;
  s.round();
  s.v0 ^= last;
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return static_cast<std::size_t>(s.v0 ^ s.v1 ^ s.v2 ^ s.v3);
}

Lru::Lru(CacheClock clock) : clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point Lru::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

SharedResponse Lru::get(const std::string& key) {
  if (entries_.empty()) return nullptr;
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  // An entry exactly 30 s old already counts as expired.
  if (now() >= it->second.expiry) {
    remove(key);
    return nullptr;
  }
  SharedResponse found = it->second.response;
  auto pos = std::find(recency_.begin(), recency_.end(), key);
  if (pos != recency_.end()) {
    // Rotate rather than erase + push_back: the key string moves instead of
    // being copied.
    std::rotate(pos, pos + 1, recency_.end());
  } else {
    recency_.push_back(key);
  }
  return found;
}

void Lru::insert(std::string key, SharedResponse response) {
  // Read the clock first: if it fails nothing has changed yet.
  auto expiry = now() + kLifetime;
  // Removing the old entry first keeps the key from appearing twice in `recency_`, and replacing a
  // key in a full cache evicts no other.
  if (entries_.count(key)) remove(key);
  while (entries_.size() >= kCapacity) {
    if (recency_.empty()) break;
    // The map goes first, since `front()` is the key being erased.
    entries_.erase(recency_.front());
    recency_.pop_front();
  }
  // Copied here, before `key` is moved into the map; the catch below takes it back out.
  recency_.push_back(key);
  try {
    entries_.insert_or_assign(std::move(key), Cached{std::move(response), expiry});
  } catch (...) {
    recency_.pop_back();
    throw;
  }
}

// `key` must not refer to the map's own key string, which is destroyed before the deque is
// searched.
void Lru::remove(const std::string& key) {
  entries_.erase(key);
  auto pos = std::find(recency_.begin(), recency_.end(), key);
  if (pos != recency_.end()) recency_.erase(pos);
}

void Lru::clear() noexcept {
  entries_.clear();
  recency_.clear();
}

ResponseCache::ResponseCache(CacheClock clock) : lru_(std::move(clock)) {}

ResponseCache::Lookup ResponseCache::lookup(const std::string& key) {
  std::lock_guard lock(mutex_);
  Lookup out;
  out.generation = generation_;
  try {
    out.response = lru_.get(key);
  } catch (...) {
    // No operation may leave the cache half-changed: drop it all and carry on.
    lru_.clear();
    out.generation = ++generation_;
    out.ok = false;
  }
  return out;
}

bool ResponseCache::store(std::string key, SharedResponse response, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  // If `lookup` gave 4 and a `clear` made it 5, a store with 4 is dropped.
  if (generation != generation_) return false;
  try {
    lru_.insert(std::move(key), std::move(response));
    return true;
  } catch (...) {
    lru_.clear();
    ++generation_;
    return false;
  }
}

void ResponseCache::clear() noexcept {
  std::lock_guard lock(mutex_);
  lru_.clear();
  ++generation_;
}

std::uint64_t ResponseCache::generation() {
  std::lock_guard lock(mutex_);
  return generation_;
}

// Includes expired entries that no `get` has removed yet.
std::size_t ResponseCache::size() {
  std::lock_guard lock(mutex_);
  return lru_.size();
}

// `f` must not call back into this cache: the mutex is not recursive.
bool ResponseCache::with_lru(const std::function<void(Lru&)>& f) {
  std::lock_guard lock(mutex_);
  try {
    f(lru_);
    return true;
  } catch (...) {
    lru_.clear();
    ++generation_;
    return false;
  }
}

}  // namespace pellam::bridge
