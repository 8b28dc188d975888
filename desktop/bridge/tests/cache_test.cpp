/*
 * Exercises the recency-ordered cache, its key hash and the locked wrapper around them in-process,
 * with no network. Where expiry or failure matters, time comes from a fake clock moved by hand, so
 * thirty seconds pass without sleeping. The wrapper's tests follow the order a caller needs:
 * lookup hands out a generation, the answer is fetched, and store gives that generation back, so a
 * clear in between makes the store refuse. The last test has four threads share one cache and
 * checks its state after they are joined.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "cache.h"

namespace pellam::bridge {
namespace {

using namespace std::chrono_literals;

// The function from fn() captures this, so the FakeClock must stay in place and outlive the cache
// using it; tests declare it first. Setting fail makes readings throw, which raises an exception
// inside a cache call.
struct FakeClock {
  std::chrono::steady_clock::time_point t{std::chrono::hours(1)};
  bool fail = false;
  CacheClock fn() {
    return [this] {
      if (fail) throw std::runtime_error("clock failed");
      return t;
    };
  }
};

SharedResponse answer(std::string body) {
  return std::make_shared<const ApiResponse>(ApiResponse{200, "OK", {}, std::move(body)});
}

void check_invariants(const Lru& lru) {
  EXPECT_EQ(lru.recency().size(), lru.size());
  EXPECT_LE(lru.size(), Lru::kCapacity);
}

TEST(Lru, ExpiresThirtySecondsAfterInsertion) {
  // The limit is exclusive: 29999 ms still hits, exactly 30 s misses.
  const std::pair<std::chrono::milliseconds, bool> cases[] = {
      {0ms, true}, {29s, true}, {29999ms, true}, {30s, false}, {31s, false}};
  for (const auto& [age, fresh] : cases) {
    SCOPED_TRACE(age.count());
    FakeClock clock;
    Lru lru(clock.fn());
    lru.insert("GET /a", answer("x"));
    clock.t += age;
    EXPECT_EQ(lru.get("GET /a") != nullptr, fresh);
    EXPECT_EQ(lru.size(), fresh ? 1u : 0u);  // an expired entry is dropped on access
    check_invariants(lru);
  }
}

TEST(Lru, ReadsDoNotExtendLifeButReinsertionDoes) {
  FakeClock clock;
  Lru lru(clock.fn());
  lru.insert("k", answer("1"));
  // Hits at 10 s and 20 s; if a read renewed the entry, the one at 30 s would hit too.
  for (int i = 0; i < 2; ++i) {
    clock.t += 10s;
    EXPECT_TRUE(lru.get("k"));
  }
  clock.t += 10s;  // 30 s after insertion
  EXPECT_FALSE(lru.get("k"));

  lru.insert("k", answer("1"));
  clock.t += 20s;
  // Restarts the life: the read below comes 40 s after the first insert but 20 s after this one.
  lru.insert("k", answer("2"));
  clock.t += 20s;
  ASSERT_TRUE(lru.get("k"));
  EXPECT_EQ(lru.get("k")->body, "2");
}

TEST(Lru, EvictsLeastRecentlyReadOrStoredEvenWhenOthersExpired) {
  FakeClock clock;
  Lru lru(clock.fn());
  lru.insert("expired", answer(""));
  clock.t += 31s;
  // k1 to k199 plus the expired entry make 200, so k200 has to push one out.
  for (int i = 1; i < 200; ++i) lru.insert("k" + std::to_string(i), answer(""));
  // "expired" is the oldest and goes first although it was never read again.
  lru.insert("k200", answer(""));
  EXPECT_EQ(lru.size(), 200u);
  // Searched in the list because get() returns null for an expired entry, evicted or not.
  EXPECT_EQ(std::find(lru.recency().begin(), lru.recency().end(), "expired"), lru.recency().end());

  // Reading k1 makes k2 the least recent.
  EXPECT_TRUE(lru.get("k1"));
  lru.insert("k201", answer(""));
  EXPECT_TRUE(lru.get("k1"));
  EXPECT_FALSE(lru.get("k2"));
  EXPECT_TRUE(lru.get("k3"));
  // Re-storing k3 moved it back as well; k4 is next.
  lru.insert("k3", answer("again"));
  lru.insert("k202", answer(""));
  EXPECT_FALSE(lru.get("k4"));
  EXPECT_TRUE(lru.get("k5"));
  check_invariants(lru);
  // The back is the most recent end, and k5 was read last.
  EXPECT_EQ(lru.recency().back(), "k5");
}

TEST(Lru, KeysDifferingInQueryOrderAreDistinct) {
  Lru lru;
  lru.insert("GET /a?x=1&y=2", answer("xy"));
  lru.insert("GET /a?y=2&x=1", answer("yx"));
  EXPECT_EQ(lru.get("GET /a?x=1&y=2")->body, "xy");
  EXPECT_EQ(lru.get("GET /a?y=2&x=1")->body, "yx");
  lru.remove("GET /a?x=1&y=2");
  lru.remove("absent");
  EXPECT_EQ(lru.size(), 1u);
  check_invariants(lru);
}

TEST(SeededHash, DependsOnEveryByte) {
  SeededHash h;
  EXPECT_EQ(h("GET /api/me"), SeededHash{}("GET /api/me"));
  EXPECT_NE(h("GET /api/me"), h("GET /api/mf"));
  // Differs only in the last of 16 bytes; the pair above does so at 11.
  EXPECT_NE(h("GET /api/me12345"), h("GET /api/me12346"));
  // The explicit length keeps the NUL, which would otherwise end the string and make both sides
  // empty.
  EXPECT_NE(h(""), h(std::string_view("\0", 1)));
}

TEST(ResponseCache, EmptyingStopsAnswersAlreadyInFlightFromBeingStored) {
  ResponseCache cache;
  auto before = cache.lookup("GET /case/1");
  ASSERT_TRUE(before.ok);
  EXPECT_FALSE(before.response);
  cache.clear();  // a save happened while the GET was on the network
  EXPECT_FALSE(cache.store("GET /case/1", answer("stale"), before.generation));
  EXPECT_FALSE(cache.lookup("GET /case/1").response);

  auto after = cache.lookup("GET /case/1");
  EXPECT_TRUE(cache.store("GET /case/1", answer("fresh"), after.generation));
  EXPECT_EQ(cache.lookup("GET /case/1").response->body, "fresh");
}

TEST(ResponseCache, FailureUnderTheLockLeavesItEmptyAndUsable) {
  FakeClock clock;
  ResponseCache cache(clock.fn());
  auto g = cache.lookup("a").generation;
  ASSERT_TRUE(cache.store("a", answer("1"), g));
  // Storing leaves the generation unchanged, so g still counts after the first store.
  ASSERT_TRUE(cache.store("b", answer("2"), g));

  clock.fail = true;
  // The throw is caught inside lookup, and the entry for b goes too although only a was asked for.
  auto failed = cache.lookup("a");
  EXPECT_FALSE(failed.ok);
  clock.fail = false;
  EXPECT_EQ(cache.size(), 0u);
  auto again = cache.lookup("a");
  EXPECT_TRUE(again.ok);
  EXPECT_TRUE(cache.store("a", answer("3"), again.generation));
  EXPECT_EQ(cache.lookup("a").response->body, "3");

  clock.fail = true;
  EXPECT_FALSE(cache.store("c", answer("4"), cache.generation()));
  clock.fail = false;
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.with_lru([](Lru&) { throw std::bad_alloc(); }));
  EXPECT_TRUE(cache.with_lru([](Lru& lru) { lru.insert("d", answer("5")); }));
  EXPECT_EQ(cache.size(), 1u);
}

TEST(ResponseCache, ConcurrentUseKeepsInvariants) {
  ResponseCache cache;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 500; ++i) {
        std::string key = "GET /k" + std::to_string((i * 7 + t) % 260);
        auto l = cache.lookup(key);
        // The store may be refused when another thread clears in between, so its result is not
        // checked.
        if (!l.response) cache.store(key, answer(key), l.generation);
        if (i % 97 == t) cache.clear();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(cache.with_lru([](Lru& lru) {
    EXPECT_EQ(lru.recency().size(), lru.size());
    EXPECT_LE(lru.size(), Lru::kCapacity);
    // A copy, because get() reorders the list being walked.
    const std::deque<std::string> keys = lru.recency();
    for (const auto& k : keys) EXPECT_EQ(lru.get(k)->body, k);
  }));
}

}  // namespace
}  // namespace pellam::bridge
