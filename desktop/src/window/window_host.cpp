#include "window/window_host.h"

#include "window/main_thread.h"

namespace pellam::shell {

void WindowHostLink::focus(std::string label) {
  post_to_main([self = shared_from_this(), label = std::move(label)] {
    if (self->host_) self->host_->focus(label);
  });
}

void WindowHostLink::emit(std::string label, std::string event, nlohmann::json payload) {
  // The payload may be large: moved into the posted work, never copied.
  auto work = [self = shared_from_this(), label = std::move(label), event = std::move(event),
               payload = std::make_shared<nlohmann::json>(std::move(payload))] {
    if (self->host_) self->host_->emit(label, event, *payload);
  };
  post_to_main(std::move(work));
}

}  // namespace pellam::shell
