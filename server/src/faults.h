// Fault modes for client tests: chosen routes answer 404 or 500 or drop the
// connection, answers are delayed, or a share of requests fails.
//
// A rule is KIND:ARG, ARG optionally followed by @PATTERN for latency and fail:
//   404:PATTERN   500:PATTERN   drop:PATTERN   latency:MS[@PATTERN]   fail:RATE[@PATTERN]
// PATTERN is an optional method and a path glob ('*' = any run), e.g.
// "PATCH /api/crm/cases/*" or "/api/crm/inbox/views". fail:RATE answers that
// share (0..1) of matching requests with a 500 or a dropped connection.
#pragma once

#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pellam {

struct FaultRule {
  enum Kind { NotFound, ServerError, Drop, Latency, Fail } kind;
  std::string method;  // "" = any
  std::string glob;    // "" = any path
  double amount = 0;   // milliseconds or rate
  std::string text;    // as given
};

// Parses one rule; nullopt with `error` set when it is malformed.
std::optional<FaultRule> parse_fault(const std::string& spec, std::string& error);

struct FaultAction {
  int latency_ms = 0;
  int status = 0;  // 404 or 500 to answer, 0 = none
  bool drop = false;
};

class Faults {
 public:
  void set(std::vector<FaultRule> rules);
  std::vector<std::string> list() const;
  FaultAction decide(const std::string& method, const std::string& path);

 private:
  mutable std::mutex mu_;
  std::vector<FaultRule> rules_;
  std::mt19937_64 rng_{20240601};
};

}  // namespace pellam
