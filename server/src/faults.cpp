/*
 * Turns rule text into FaultRule values and decides which faults apply to a request. parse_fault
 * splits off the kind and leaves the pattern to parse_pattern; set replaces the whole list, and
 * decide folds the matching rules into one FaultAction. One mutex covers both the list and the
 * random generator, so these calls may come from different threads.
 */
#include "faults.h"

#include "text.h"

namespace pellam {

namespace {
// A single word is a path if it starts with '/' or '*', else a method: "patch" gives PATCH on any
// path. Empty text leaves both fields empty, which matches every request.
void parse_pattern(const std::string& p, FaultRule& r) {
  auto t = trim(p);
  auto sp = t.find(' ');
  if (sp != std::string::npos) {
    r.method = t.substr(0, sp);
    r.glob = trim(t.substr(sp + 1));
  } else if (!t.empty() && t[0] != '/' && t[0] != '*') {
    r.method = t;
  } else {
    r.glob = t;
  }
  // decide compares methods exactly, so the rule's is stored in upper case.
  for (auto& c : r.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
}  // namespace

std::optional<FaultRule> parse_fault(const std::string& spec, std::string& error) {
  auto colon = spec.find(':');
  if (colon == std::string::npos) {
    error = "fault '" + spec + "' is not KIND:ARG";
    return std::nullopt;
  }
  auto kind = spec.substr(0, colon);
  auto arg = spec.substr(colon + 1);
  FaultRule r{};
  r.text = spec;
  if (kind == "404" || kind == "500" || kind == "drop") {
    r.kind = kind == "404" ? FaultRule::NotFound : kind == "500" ? FaultRule::ServerError : FaultRule::Drop;
    parse_pattern(arg, r);
    return r;
  }
  if (kind == "latency" || kind == "fail") {
    r.kind = kind == "latency" ? FaultRule::Latency : FaultRule::Fail;
    auto at = arg.find('@');
    auto num = arg.substr(0, at);
    try {
      size_t used = 0;
      r.amount = std::stod(num, &used);
      // stod stops at the first character it cannot use, so "5x" would pass as 5 without this
      // check.
      if (used != num.size()) throw std::invalid_argument(num);
    } catch (...) {
      error = "fault '" + spec + "' needs a number after '" + kind + ":'";
      return std::nullopt;
    }
    if ((r.kind == FaultRule::Fail && (r.amount < 0 || r.amount > 1)) ||
        (r.kind == FaultRule::Latency && (r.amount < 0 || r.amount > 600000))) {
      error = "fault '" + spec + "' is out of range";
      return std::nullopt;
    }
    if (at != std::string::npos) parse_pattern(arg.substr(at + 1), r);
    return r;
  }
  error = "unknown fault kind '" + kind + "' (404, 500, drop, latency, fail)";
  return std::nullopt;
}

void Faults::set(std::vector<FaultRule> rules) {
  std::lock_guard lock(mu_);
  rules_ = std::move(rules);
}

std::vector<std::string> Faults::list() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (auto& r : rules_) out.push_back(r.text);
  return out;
}

// Latencies add up, while the first rule to set a status or a drop wins: latency:200, 404:/a and
// 500:/a together answer /a with 404 after 200 ms.
FaultAction Faults::decide(const std::string& method, const std::string& path) {
  std::lock_guard lock(mu_);
  FaultAction a;
  for (auto& r : rules_) {
    if (!r.method.empty() && r.method != method) continue;
    if (!r.glob.empty() && !glob_match(r.glob, path)) continue;
    switch (r.kind) {
      case FaultRule::Latency: a.latency_ms += static_cast<int>(r.amount); break;
      case FaultRule::NotFound: if (!a.status && !a.drop) a.status = 404; break;
      case FaultRule::ServerError: if (!a.status && !a.drop) a.status = 500; break;
      case FaultRule::Drop: if (!a.status) a.drop = true; break;
      case FaultRule::Fail:
        // The draw lies in [0, 1), so rate 0 never fires.
        if (!a.status && !a.drop && std::uniform_real_distribution<double>(0, 1)(rng_) < r.amount) {
          if (rng_() % 2) a.status = 500; else a.drop = true;
        }
        break;
    }
  }
  return a;
}

}  // namespace pellam
