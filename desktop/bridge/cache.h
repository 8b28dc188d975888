// The GET response cache: `Lru` (200 entries, 30 s from insertion, recency
// order for eviction) and `ResponseCache`, the one mutex around it plus a
// generation counter that every emptying advances.
//
//   ResponseCache cache;
//   auto lookup = cache.lookup("GET /api/me");
//   if (!lookup.response) { ...fetch...; cache.store("GET /api/me", response, lookup.generation); }
//
// The generation closes a race the plain cache would have: a GET that was
// already in flight when a change emptied the cache must not store its
// (older) answer afterwards.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "wire.h"

namespace pellam::bridge {

using CacheClock = std::function<std::chrono::steady_clock::time_point()>;

// SipHash-1-3 over the key with a per-process random seed, so that the keys a
// page chooses cannot be lined up into one bucket.
struct SeededHash {
  SeededHash();
  std::size_t operator()(std::string_view key) const;
  std::uint64_t k0, k1;
};

class Lru {
 public:
  static constexpr std::size_t kCapacity = 200;
  static constexpr std::chrono::seconds kLifetime{30};

  explicit Lru(CacheClock clock = {});

  // The fresh entry (which becomes the most recently used), or null. An
  // expired entry is removed.
  SharedResponse get(const std::string& key);
  // Stores with a new expiry of now + 30 s, evicting least recently used
  // entries first while 200 or more are held.
  void insert(std::string key, SharedResponse response);
  void remove(const std::string& key);
  void clear() noexcept;
  std::size_t size() const noexcept { return entries_.size(); }
  // Recency order, least recent first (for tests and invariants).
  const std::deque<std::string>& recency() const noexcept { return recency_; }

 private:
  struct Cached {
    SharedResponse response;
    std::chrono::steady_clock::time_point expiry;
  };
  struct Hash {
    using is_transparent = void;
    SeededHash hash;
    std::size_t operator()(std::string_view k) const { return hash(k); }
  };
  std::chrono::steady_clock::time_point now() const;

  CacheClock clock_;
  std::deque<std::string> recency_;
  std::unordered_map<std::string, Cached, Hash, std::equal_to<>> entries_;
};

class ResponseCache {
 public:
  explicit ResponseCache(CacheClock clock = {});

  struct Lookup {
    bool ok = true;                // false when the lookup itself failed
    SharedResponse response;       // null on a miss
    std::uint64_t generation = 0;  // pass to store() after a miss
  };
  Lookup lookup(const std::string& key);
  // Stores only when no emptying happened since `generation` was read.
  // Returns whether it stored.
  bool store(std::string key, SharedResponse response, std::uint64_t generation);
  // Empties the cache and advances the generation.
  void clear() noexcept;

  std::uint64_t generation();
  std::size_t size();

  // Test hook: runs `f` on the Lru under the lock with the same failure
  // handling as the real operations.
  bool with_lru(const std::function<void(Lru&)>& f);

 private:
  std::mutex mutex_;
  Lru lru_;
  std::uint64_t generation_ = 0;
};

}  // namespace pellam::bridge
