/*
 * Keeps a failure count and a waiting time for each key, in a map guarded by one mutex. A caller
 * asks for the wait before a try and reports the outcome after it; success erases the key, failure
 * may lengthen its wait.
 */
#include "throttle.h"

#include <algorithm>
#include <chrono>

namespace pellam {

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Throttle::set_clock(Clock clock) {
  std::lock_guard lock(mu_);
  clock_ = std::move(clock);
}

int64_t Throttle::wait_ms(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  return std::max<int64_t>(0, it->second.until - now());
}

void Throttle::failed(const std::string& key) {
  std::lock_guard lock(mu_);
  int64_t t = now();
  if (entries_.size() >= kMaxKeys && !entries_.count(key)) prune(t);
  auto& e = entries_[key];
  // Old failures are forgotten here, at the next failure, not by a timer.
  if (e.failures > 0 && t - e.last_failure > rule_.forget_after_ms) e = Entry{};
  ++e.failures;
  e.last_failure = t;
  int past = e.failures - rule_.free_failures;
  if (past <= 0) return;
  int64_t wait = rule_.first_wait_ms;
  // With 5 free failures, a first wait of 1000 and a ceiling of 900000, the 6th failure waits
  // 1000, the 7th 2000 and the 16th the ceiling. Stopping there also keeps the doubling from
  // overflowing.
  for (int i = 1; i < past && wait < rule_.max_wait_ms; ++i) wait *= 2;
  e.until = t + std::min(wait, rule_.max_wait_ms);
}

void Throttle::succeeded(const std::string& key) {
  std::lock_guard lock(mu_);
  entries_.erase(key);
}

// Called with the mutex already held, so it must not lock it again.
void Throttle::prune(int64_t t) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    bool stale = it->second.until <= t || t - it->second.last_failure > rule_.forget_after_ms;
    it = stale ? entries_.erase(it) : std::next(it);
  }
  // Every key is still waiting: the one whose wait ends first goes.
  if (entries_.size() >= kMaxKeys) {
    entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.until < b.second.until;
    }));
  }
}

}  // namespace pellam
