// Native-to-page events. A page subscribes with the `event_listen` command
// (handing over a callback id from registerCallback); native code emits an
// event to the windows of a label (WindowHostLink::emit, from any thread),
// and each matching subscription's callback receives {event, id, payload}.
//
//   windows->emit("main", "pellam://sign-in", nullptr);
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellam::shell {

// True for names made of letters, digits and - / : _ (e.g. "pellam://sign-in").
bool is_valid_event_name(std::string_view name);

// The subscriptions of one window's current document. Main thread only.
class EventListeners {
 public:
  struct Listener {
    uint64_t id;
    std::string event;
    uint64_t handler;                   // page callback id
    std::optional<std::string> window;  // nullopt: any target
  };

  // Parses `event_listen` arguments; returns the listener id, or an error.
  struct Result {
    std::optional<uint64_t> id;
    std::string error;
  };
  Result listen(const nlohmann::json& args);
  // `event_unlisten` {event, eventId}. Unknown ids are not an error.
  std::string unlisten(const nlohmann::json& args);

  // The callbacks to run for `event` addressed to the window `label`.
  std::vector<Listener> matching(std::string_view event, std::string_view label) const;

  // A new document starts with no subscription.
  void clear() { listeners_.clear(); }

 private:
  uint64_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace pellam::shell
