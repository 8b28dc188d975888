// Slows down guessing. A key (an account's e-mail, a client address) may fail
// a few times freely; after that each further failure makes it wait longer
// before the next try is even looked at (doubling up to a ceiling), and tries
// during the wait are answered 429 with Retry-After. A key that has not failed
// for a while is forgotten. Time comes from a clock the tests can set.
//
//   if (auto wait = limits.sign_in_account.wait_ms(email)) return too_many(wait);
//   ok ? limits.sign_in_account.succeeded(email) : limits.sign_in_account.failed(email);
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pellam {

// Milliseconds on a steady clock.
using Clock = std::function<int64_t()>;
int64_t steady_ms();

class Throttle {
 public:
  struct Rule {
    int free_failures;         // failures before any wait
    int64_t first_wait_ms;     // the wait after the first failure past those
    int64_t max_wait_ms;       // the wait never grows past this
    int64_t forget_after_ms;   // a key that has not failed for this long starts afresh
  };
  explicit Throttle(Rule rule) : rule_(rule) {}

  // Milliseconds until `key` may try again; 0 when it may try now.
  int64_t wait_ms(const std::string& key);
  void failed(const std::string& key);
  void succeeded(const std::string& key);
  void set_clock(Clock clock);

 private:
  struct Entry {
    int failures = 0;
    int64_t last_failure = 0;
    int64_t until = 0;
  };
  int64_t now() const { return clock_ ? clock_() : steady_ms(); }
  void prune(int64_t now);

  // Keys are kept for at most this many distinct accounts or addresses; past
  // it the ones no longer waiting are dropped first.
  static constexpr size_t kMaxKeys = 20000;
  Rule rule_;
  Clock clock_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

// The server's throttles, shared by every request.
struct Limits {
  // Sign-in: per account, and per client address across accounts (so that
  // trying one password on many accounts is slowed too).
  Throttle sign_in_account{{5, 1000, 15 * 60 * 1000, 60 * 60 * 1000}};
  Throttle sign_in_address{{20, 1000, 15 * 60 * 1000, 60 * 60 * 1000}};
  // Reset messages: every request counts, so an address gets three messages
  // and then waits a minute for the next, doubling.
  Throttle reset_account{{2, 60 * 1000, 60 * 60 * 1000, 60 * 60 * 1000}};

  void set_clock(const Clock& clock) {
    sign_in_account.set_clock(clock);
    sign_in_address.set_clock(clock);
    reset_account.set_clock(clock);
  }
};

}  // namespace pellam
