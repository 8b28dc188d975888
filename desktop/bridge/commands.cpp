// Temporary body: every command fails until the HTTP bridge is in.
#include "commands.h"

namespace pellam::bridge {

class ApiState {};

std::shared_ptr<ApiState> make_api_state(const std::string&, std::string*) {
  return std::make_shared<ApiState>();
}

bool is_bridge_command(std::string_view name) {
  return name == "api_request" || name == "clear_api_cache";
}

void run_command(const std::shared_ptr<ApiState>&, std::string_view, const nlohmann::json&,
                 Completion done) {
  done({false, nullptr, "Request failed."});
}

}  // namespace pellam::bridge
