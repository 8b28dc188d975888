// The page's calls into the shell. Each call is one JSON message
// {cmd, args} from the top frame's relay; the channel checks it against the
// permissions (window label, calling origin), runs it (the event commands
// here, the bridge commands on the bridge) and answers it exactly once:
// with JSON text for the relay, or with the message the page's promise
// rejects with. Main thread only; bridge answers arrive through the main loop.
//
//   CommandChannel channel(Permissions::for_bundle(origins), api);
//   channel.handle({label, view, listeners}, message, reply);
#pragma once

#include <memory>
#include <string_view>

#include "commands.h"
#include "window/events.h"
#include "window/permissions.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace pellam::shell {

// The calling window, as far as the channel needs it.
struct ChannelWindow {
  std::string_view label;
  WebKitWebView* view;  // its address is the calling document's (top frame only)
  EventListeners& listeners;
};

class CommandChannel {
 public:
  CommandChannel(Permissions permissions, std::shared_ptr<bridge::ApiState> api)
      : permissions_(std::move(permissions)), api_(std::move(api)) {}

  void handle(const ChannelWindow& window, JSCValue* message,
              WebKitScriptMessageReply* reply) const;

 private:
  Permissions permissions_;
  std::shared_ptr<bridge::ApiState> api_;
};

}  // namespace pellam::shell
