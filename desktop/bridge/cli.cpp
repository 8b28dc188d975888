// pellam-bridge-cli: runs the bridge commands without a window.
//
//   pellam-bridge-cli [--base-url URL] [--ca-file FILE]
//
// --ca-file trusts the PEM certificates in FILE instead of the system's roots
// (default: the CA file the build was configured with, if any).
//
// Reads one JSON object per line from standard input,
//   {"id": ANY, "command": "api_request", "args": {"request": ApiRequest}}
//   {"id": ANY, "command": "clear_api_cache"}
// runs each to completion before reading the next, and writes one line per
// command: {"id": SAME, "ok": RESULT} or {"id": SAME, "error": "MESSAGE"}.
// Blank lines are skipped. Exits 0 at the end of input.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "commands.h"

#ifndef PELLAM_API_BASE_URL
#define PELLAM_API_BASE_URL "http://127.0.0.1:8787"
#endif
#ifndef PELLAM_CA_FILE
#define PELLAM_CA_FILE ""
#endif

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using pellam::bridge::CommandOutcome;

void usage() { std::cerr << "usage: pellam-bridge-cli [--base-url URL] [--ca-file FILE]\n"; }

// One output line: {"id": ID, "ok": RESULT} or {"id": ID, "error": MESSAGE}.
ordered_json error_line(const json& id, const std::string& message) {
  return ordered_json{{"id", id}, {"error", message}};
}

ordered_json result_line(const json& id, const CommandOutcome& outcome) {
  if (!outcome.ok) return error_line(id, outcome.error);
  ordered_json line{{"id", id}, {"ok", nullptr}};
  if (outcome.response) line["ok"] = *outcome.response;
  return line;
}

ordered_json run_line(const std::shared_ptr<pellam::bridge::ApiState>& state,
                      const std::string& line) {
  json message;
  try {
    message = json::parse(line);
  } catch (const json::parse_error& e) {
    return error_line(nullptr, std::string("invalid command line: ") + e.what());
  }
  if (!message.is_object()) return error_line(nullptr, "invalid command line: expected an object");
  json id = message.contains("id") ? message["id"] : json(nullptr);
  auto command = message.find("command");
  if (command == message.end() || !command->is_string()) {
    return error_line(id, "invalid command line: missing member `command`");
  }
  std::string name = command->get<std::string>();
  if (!pellam::bridge::is_bridge_command(name)) {
    return error_line(id, "unknown command `" + name + "`");
  }
  json args = message.contains("args") ? message["args"] : json(nullptr);

  std::mutex m;
  std::condition_variable cv;
  std::optional<CommandOutcome> outcome;
  pellam::bridge::run_command(state, name, args, [&](CommandOutcome o) {
    std::lock_guard lock(m);
    outcome = std::move(o);
    cv.notify_one();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return outcome.has_value(); });
  return result_line(id, *outcome);
}

}  // namespace

int main(int argc, char** argv) {
  std::string base_url = PELLAM_API_BASE_URL;
  std::string ca_file = PELLAM_CA_FILE;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--base-url" && i + 1 < argc) {
      base_url = argv[++i];
    } else if (arg.starts_with("--base-url=")) {
      base_url = arg.substr(11);
    } else if (arg == "--ca-file" && i + 1 < argc) {
      ca_file = argv[++i];
    } else {
      usage();
      return 2;
    }
  }
  std::string error;
  auto state = pellam::bridge::make_api_state(base_url, &error, ca_file);
  if (!state) {
    std::cerr << "pellam-bridge-cli: " << error << "\n";
    return 1;
  }
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string out = pellam::bridge::json_text(run_line(state, line));
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
