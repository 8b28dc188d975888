/*
 * Builds both window actions as lambdas that each share ownership of the host link, keeping it
 * alive while either exists.
 */
#include "integration/window_actions.h"

namespace pellam::integration {

WindowActions shell_window_actions(std::shared_ptr<shell::WindowHostLink> windows) {
  return {[windows] { windows->focus(kMainWindow); },
          [windows](const std::string& label, const std::string& event,
                    const nlohmann::json& payload) { windows->emit(label, event, payload); }};
}

}  // namespace pellam::integration
