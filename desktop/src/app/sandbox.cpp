/*
 * Gathers facts about the session bus and the marker file, lets a function without side effects
 * judge them, then acts on the verdict by changing this process's environment and deleting the
 * marker.
 */
#include "app/sandbox.h"

#include <gio/gio.h>

#include <cstdlib>
#include <system_error>

namespace pellam::app {

SandboxCheck inspect_sandbox(bool bus_address_set, bool bus_reachable, bool marker_exists,
                             std::uintmax_t marker_size, bool inside_flatpak) {
  SandboxCheck check;
  check.drop_bus_address = bus_address_set && !bus_reachable;
  // A real Flatpak runtime writes a non-empty key file and sets FLATPAK_ID.
  check.stale_flatpak_marker = marker_exists && marker_size == 0 && !inside_flatpak;
  return check;
}

std::string prepare_sandbox(const std::filesystem::path& marker) {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  bool address_set = address && *address;
  bool reachable = false;
  if (address_set) {
    g_autoptr(GError) error = nullptr;
    // Opening a stream is the whole test: no D-Bus authentication follows, and the stream is
    // released at the end of this block.
    g_autoptr(GIOStream) stream = g_dbus_address_get_stream_sync(address, nullptr, nullptr, &error);
    reachable = stream != nullptr;
  }
  std::error_code ec;
  bool marker_exists = std::filesystem::is_regular_file(marker, ec);
  // If the size cannot be read, file_size returns the largest value, not 0, so the marker is not
  // judged stale.
  std::uintmax_t size = marker_exists ? std::filesystem::file_size(marker, ec) : 0;
  bool inside_flatpak = g_getenv("FLATPAK_ID") != nullptr;

  SandboxCheck check = inspect_sandbox(address_set, reachable, marker_exists, size, inside_flatpak);
  // Only this process and children started later see the change.
  if (check.drop_bus_address) g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (check.stale_flatpak_marker) {
    std::filesystem::remove(marker, ec);
    if (ec) {
      return "an empty " + marker.string() +
             " makes the web process run without its sandbox and cannot be removed: " +
             ec.message();
    }
  }
  return {};
}

}  // namespace pellam::app
