// The demo and scale data generator. Everything it writes is invented by a
// fixed-seed generator, so two runs on the same day produce the same office.
#pragma once

#include <optional>
#include <string>

#include "db.h"

namespace pellam {

struct SeedSpec {
  enum Kind { Demo, Scale } kind = Demo;
  int cases = 0;         // for Scale
  int constituents = 0;  // for Scale; 0 means cases / 5 (at least 50)
  // Tracked keywords of the scale office; the office's usual few when unset.
  std::optional<int> keywords = std::nullopt;
};

inline constexpr int kMaxScaleKeywords = 1000;

// "demo" or "scale:cases=N" with optional ",constituents=M" and
// ",keywords=K" (K from 0 to 1000; keys in any order, each once); nullopt
// with `error` set otherwise.
std::optional<SeedSpec> parse_seed(const std::string& text, std::string& error);

// Fills an empty database; returns false (and writes nothing) when it already
// holds accounts. Progress lines go to stderr.
bool seed_database(Database& db, const SeedSpec& spec, const std::string& demo_password,
                   const std::string& data_dir);

}  // namespace pellam
