// How code outside the window module reaches the open windows: bring one
// forward, hand its page an event. The shell is the host; everything else
// goes through a WindowHostLink, from any thread.
//
//   auto windows = WindowHostLink::make();   // before the shell exists
//   windows->emit("main", "pellam://sign-in", nullptr);
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace pellam::shell {

// Main thread only.
class WindowHost {
 public:
  // Un-minimises, shows and presents the windows labelled `label`.
  virtual void focus(std::string_view label) = 0;
  // Delivers `event` with `payload` to the listeners of the windows labelled
  // `label`; a window without such a listener drops it.
  virtual void emit(std::string_view label, std::string_view event,
                    const nlohmann::json& payload) = 0;

 protected:
  ~WindowHost() = default;
};

// A late-bound way to the host: made before the shell (the single-instance
// service needs it before any window exists), attached while the shell
// lives. Requests are posted to the main thread and dropped when no host is
// attached by the time they run.
class WindowHostLink : public std::enable_shared_from_this<WindowHostLink> {
 public:
  static std::shared_ptr<WindowHostLink> make() {
    return std::shared_ptr<WindowHostLink>(new WindowHostLink());
  }
  WindowHostLink(const WindowHostLink&) = delete;
  WindowHostLink& operator=(const WindowHostLink&) = delete;

  // Main thread only.
  void attach(WindowHost& host) { host_ = &host; }
  void detach(const WindowHost& host) {
    if (host_ == &host) host_ = nullptr;
  }

  // Any thread.
  void focus(std::string label);
  void emit(std::string label, std::string event, nlohmann::json payload);

 private:
  WindowHostLink() = default;
  WindowHost* host_ = nullptr;  // read and written on the main thread only
};

}  // namespace pellam::shell
