/*
 * Keeps the event subscriptions of a window's page and finds those that an emitted event should
 * reach. listen checks the page's JSON and stores an entry, unlisten removes it by the id that
 * listen returned, and matching selects entries by event name and window label. Bad arguments are
 * reported as error text; an empty string means success.
 */
#include <cctype>

#include "window/events.h"

namespace pellam::shell {
namespace {

// A non-negative number may be stored as signed or unsigned, so both forms are accepted. Negative
// numbers, fractions and strings give nullopt.
std::optional<uint64_t> as_id(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0)
    return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (char c : name) {
    // The cast is needed because isalnum is undefined for negative char values, which UTF-8 bytes
    // can be.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '/' && c != ':' &&
        c != '_') {
      return false;
    }
  }
  return true;
}

EventListeners::Result EventListeners::listen(const nlohmann::json& args) {
  if (!args.is_object()) return {std::nullopt, "event_listen expects an object"};
  auto ev = args.find("event");
  if (ev == args.end() || !ev->is_string() || !is_valid_event_name(ev->get<std::string>())) {
    return {std::nullopt, "Invalid event name"};
  }
  auto handler = args.find("handler");
  std::optional<uint64_t> handler_id = handler == args.end() ? std::nullopt : as_id(*handler);
  if (!handler_id) return {std::nullopt, "event_listen expects a handler callback id"};

  std::optional<std::string> window;
  auto target = args.find("target");
  // A missing or null target leaves window unset, the same as kind "Any". The three window kinds
  // differ in name only: just the label is stored.
  if (target != args.end() && !target->is_null()) {
    if (!target->is_object() || !target->contains("kind") || !(*target)["kind"].is_string()) {
      return {std::nullopt, "Invalid event target"};
    }
    std::string kind = (*target)["kind"];
    if (kind == "Window" || kind == "WebviewWindow" || kind == "Webview") {
      if (!target->contains("label") || !(*target)["label"].is_string()) {
        return {std::nullopt, "Invalid event target"};
      }
      window = (*target)["label"].get<std::string>();
    } else if (kind != "Any") {
      return {std::nullopt, "Invalid event target"};
    }
  }
  // Taken after every check, so a rejected call uses up no id. clear() does not reset the counter,
  // so an id from an earlier document cannot name a new listener.
  uint64_t id = next_id_++;
  listeners_.push_back({id, ev->get<std::string>(), *handler_id, window});
  return {id, {}};
}

std::string EventListeners::unlisten(const nlohmann::json& args) {
  if (!args.is_object()) return "event_unlisten expects an object";
  auto ev = args.find("event");
  auto id = args.find("eventId");
  std::optional<uint64_t> listener = id == args.end() ? std::nullopt : as_id(*id);
  if (ev == args.end() || !ev->is_string() || !listener) {
    return "event_unlisten expects {event, eventId}";
  }
  // Both id and event must match; otherwise nothing is removed and the call still succeeds.
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == *listener && l.event == *ev; });
  return {};
}

std::vector<EventListeners::Listener> EventListeners::matching(std::string_view event,
                                                               std::string_view label) const {
  // Entries are copied, so the result stays valid if listeners_ changes while callbacks run.
  std::vector<Listener> out;
  for (const auto& l : listeners_) {
    if (l.event == event && (!l.window || *l.window == label)) out.push_back(l);
  }
  return out;
}

}  // namespace pellam::shell
