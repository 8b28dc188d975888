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

#include "wire.h"

namespace pellam::bridge {

// Result of one command: `api_request` answers with the response record,
// `clear_api_cache` with nothing (null to the page); a failure carries the
// message the page's promise rejects with.
struct CommandOutcome {
  bool ok = false;
  SharedResponse response;  // set when ok and the command answers with one
  std::string error;        // set when !ok

  static CommandOutcome answered(SharedResponse response) {
    return {true, std::move(response), {}};
  }
  static CommandOutcome answered(ApiResponse response) {
    return answered(std::make_shared<const ApiResponse>(std::move(response)));
  }
  static CommandOutcome done() { return {true, nullptr, {}}; }
  static CommandOutcome failed(std::string message) { return {false, nullptr, std::move(message)}; }
};

// Called exactly once per command, possibly on a worker thread.
using Completion = std::function<void(CommandOutcome)>;

// HTTP client (cookie jar, connections) and response cache shared by every
// command of the process. Thread-safe.
class ApiState;

// Builds the state for `base_url` (an https:// origin, or http:// on loopback).
// `ca_file` names PEM certificates to trust instead of the system's roots (an
// office's own authority); "" keeps the roots. Fails (returns nullptr and sets
// `error`) when the HTTP client cannot start or the CA file cannot be read.
std::shared_ptr<ApiState> make_api_state(const std::string& base_url, std::string* error = nullptr,
                                         const std::string& ca_file = {});

// True for the names this module answers.
bool is_bridge_command(std::string_view name);

// Runs the command `name` with the page's argument object `args`. Never throws;
// `done` runs exactly once, on the calling thread or on a worker thread.
void run_command(const std::shared_ptr<ApiState>& state, std::string_view name,
                 const nlohmann::json& args, Completion done);

// The JSON text of a successful outcome's value, as the page receives it:
// the response in wire order (see `response_json_text`), or `null`.
std::string outcome_value_json(const CommandOutcome& outcome);

}  // namespace pellam::bridge
