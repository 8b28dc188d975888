// The demo and scale data generator. Everything it writes is invented by a
// fixed-seed generator, so two runs on the same day produce the same office.
#pragma once

#include <optional>
#include <string>

#include "db.h"

namespace pellam {

struct SeedSpec {
  enum Kind { Demo, Scale } kind = Demo;
  int cases = 0;  // for Scale
};

// "demo" or "scale:cases=N"; nullopt with `error` set otherwise.
std::optional<SeedSpec> parse_seed(const std::string& text, std::string& error);

// Fills an empty database; returns false (and writes nothing) when it already
// holds accounts. Progress lines go to stderr.
bool seed_database(Database& db, const SeedSpec& spec, const std::string& demo_password,
                   const std::string& data_dir);

}  // namespace pellam
