#include "window/theme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

namespace pellam::shell {
namespace {

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettings[] = "org.freedesktop.portal.Settings";
constexpr char kNamespace[] = "org.freedesktop.appearance";
constexpr char kKey[] = "color-scheme";

// The portal wraps the value in one or two variants depending on its version.
void apply(GVariant* value) {
  g_autoptr(GVariant) v = g_variant_ref(value);
  while (v && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) return;
  // 0: no preference, 1: prefer dark, 2: prefer light.
  gboolean dark = g_variant_get_uint32(v) == 1;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* params, gpointer) {
  const char* ns = nullptr;
  const char* key = nullptr;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (std::strcmp(ns, kNamespace) == 0 && std::strcmp(key, kKey) == 0) apply(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return;  // no portal: keep the GTK theme's choice
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply(value);
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;  // no session bus: nothing to follow
  g_dbus_connection_signal_subscribe(bus, kPortalName, kSettings, "SettingChanged", kPortalPath,
                                     nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr,
                                     nullptr);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_read, nullptr);
  // The connection lives as long as the process, like the subscription on it.
}

}  // namespace

void follow_desktop_color_scheme() {
  // Only an existing bus: connecting without one may autolaunch a new bus
  // whose helper daemons outlive the application.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  g_autofree char* user_bus = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  if ((!address || !*address) && !g_file_test(user_bus, G_FILE_TEST_EXISTS)) return;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

}  // namespace pellam::shell
