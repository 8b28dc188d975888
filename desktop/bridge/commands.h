// The bridge commands the page may call: `api_request` and `clear_api_cache`.
//
// The shell's command channel hands every permitted call whose name satisfies
// `is_bridge_command` to `run_command`, together with the `ApiState` created
// once at start-up. The module knows nothing of GTK: completions may run on a
// network worker thread, and the caller moves them to wherever it needs them
// (the shell posts them to the GTK main loop; the headless tool waits on them).
//
//   auto state = pellam::bridge::make_api_state("http://127.0.0.1:8787");
//   pellam::bridge::run_command(state, "clear_api_cache", {}, [](auto outcome) {...});
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pellam::bridge {

// Result of one command: a JSON value for the page, or the message its promise
// rejects with.
struct CommandOutcome {
  bool ok = false;
  nlohmann::json value;  // set when ok
  std::string error;     // set when !ok
};

// Called exactly once per command, possibly on a worker thread.
using Completion = std::function<void(CommandOutcome)>;

// HTTP client (cookie jar, connections) and response cache shared by every
// command of the process. Thread-safe.
class ApiState;

// Builds the state for `base_url` (an https:// origin, or http:// on loopback).
// Fails (returns nullptr and sets `error`) when the HTTP client cannot start.
std::shared_ptr<ApiState> make_api_state(const std::string& base_url, std::string* error = nullptr);

// True for the names this module answers.
bool is_bridge_command(std::string_view name);

// Runs the command `name` with the page's argument object `args`. Never throws;
// `done` runs exactly once, on the calling thread or on a worker thread.
void run_command(const std::shared_ptr<ApiState>& state, std::string_view name,
                 const nlohmann::json& args, Completion done);

// Writes a command result value as JSON text. An `ApiResponse` comes out with
// its members in wire order (status, statusText, headers, body); the JSON
// library's own objects are sorted by member name, so prefer this over
// `value.dump()` when handing results to the page.
std::string outcome_value_json(const nlohmann::json& value);

}  // namespace pellam::bridge
