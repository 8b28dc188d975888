// Preparing the web process sandbox (bubblewrap) before any web view exists.
//
// Known trap: when the session bus is configured but unreachable, WebKit has
// been seen to leave an empty /.flatpak-info behind (as root), and from then
// on to believe it runs inside Flatpak and skip bubblewrap while still
// reporting the sandbox as on. We drop an unreachable bus address before
// WebKit starts, and clear such a stale marker if one exists.
#pragma once

#include <filesystem>
#include <string>

namespace pellam::app {

struct SandboxCheck {
  bool drop_bus_address = false;      // DBUS_SESSION_BUS_ADDRESS is set but unreachable
  bool stale_flatpak_marker = false;  // an empty marker outside any Flatpak
};

// Decides what to fix from the facts it is given (testable without a system).
SandboxCheck inspect_sandbox(bool bus_address_set, bool bus_reachable, bool marker_exists,
                             std::uintmax_t marker_size, bool inside_flatpak);

// Applies the checks to this process and system. Returns an error text when
// the sandbox cannot be trusted (a stale marker that cannot be removed), or
// empty on success.
std::string prepare_sandbox(const std::filesystem::path& marker = "/.flatpak-info");

}  // namespace pellam::app
