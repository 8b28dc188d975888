// Which page may call which command: every call is checked by the label of
// the window and the origin of the calling document before it is dispatched.
//
//   auto perms = Permissions::for_bundle({"app://localhost"});
//   switch (perms.check("main", "app://localhost/dashboard", "api_request")) { ... }
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellam::shell {

// "scheme://host[:port]" of an absolute URI, lower-cased scheme; empty when
// the URI has no authority.
std::string origin_of(std::string_view uri);

// True when `uri` belongs to one of `origins` (exact origin match).
bool is_allowed_origin(std::string_view uri, const std::vector<std::string>& origins);

enum class CallCheck { allowed, unknown_command, not_permitted };

struct Capability {
  std::vector<std::string> windows;   // labels; a trailing '*' matches a prefix
  std::vector<std::string> origins;   // exact origins of the calling content
  std::vector<std::string> commands;  // commands granted
};

class Permissions {
 public:
  // The one capability of this application: the main window and the windows
  // it opens, content of the bundle only, the bridge and event commands.
  static Permissions for_bundle(std::vector<std::string> origins);

  explicit Permissions(std::vector<Capability> capabilities)
      : capabilities_(std::move(capabilities)) {}

  CallCheck check(std::string_view window_label, std::string_view document_uri,
                  std::string_view command) const;

  // Rejection texts the page sees.
  static std::string unknown_command_message(std::string_view command);
  static std::string not_permitted_message(std::string_view command, std::string_view window);

 private:
  std::vector<Capability> capabilities_;
};

}  // namespace pellam::shell
