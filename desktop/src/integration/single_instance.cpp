#include "integration/single_instance.h"

#include <gio/gio.h>

namespace pellam::integration {
namespace {

// Flags and answers of org.freedesktop.DBus.RequestName.
constexpr guint32 kDoNotQueue = 0x4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kExists = 3;
constexpr guint32 kAlreadyOwner = 4;

constexpr char kIntrospection[] =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg type='as' name='argv' direction='in'/>"
    "      <arg type='s' name='cwd' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

}  // namespace

struct SingleInstance::Impl {
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  std::string owned_name;  // set while we hold it
  Callback callback;

  ~Impl() {
    if (!connection) return;
    if (registration) g_dbus_connection_unregister_object(connection, registration);
    // Closing the connection would free the name too, but only once the bus
    // notices; releasing it first means a copy started right after us owns it.
    if (!owned_name.empty()) {
      g_autoptr(GVariant) released = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "ReleaseName", g_variant_new("(s)", owned_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, nullptr);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
};

namespace {

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* impl = static_cast<SingleInstance::Impl*>(user_data);
  if (g_strcmp0(method, kSingleInstanceMethod) != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "No such method %s", method);
    return;
  }
  // GDBus has already checked the arguments against the interface: (as s).
  g_autofree const char** strv = nullptr;
  const char* cwd = nullptr;
  g_variant_get(parameters, "(^a&s&s)", &strv, &cwd);
  std::vector<std::string> argv;
  for (const char** s = strv; s && *s; ++s) argv.emplace_back(*s);
  if (impl->callback) impl->callback(std::move(argv), cwd ? cwd : "");
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

constexpr GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

}  // namespace

BusIdentity single_instance_identity(std::string_view app_id) {
  BusIdentity id;
  id.name = std::string(app_id) + ".SingleInstance";
  id.object_path = "/" + id.name;
  for (char& c : id.object_path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return id;
}

SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

SingleInstance SingleInstance::claim(Options options) {
  SingleInstance result;
  const BusIdentity id = single_instance_identity(options.app_id);

  // No bus, or an address that does not work: run unguarded, without a word.
  std::string address;
  if (options.bus_address) {
    address = *options.bus_address;
  } else {
    g_autofree char* found = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!found) return result;
    address = found;
  }
  if (!g_dbus_is_address(address.c_str())) return result;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!connection) return result;

  auto impl = std::make_unique<Impl>();
  impl->connection = connection;
  impl->callback = std::move(options.on_second_launch);

  // Serve the object before taking the name, so that a copy that sees the
  // name owned always finds the method.
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  impl->registration =
      g_dbus_connection_register_object(connection, id.object_path.c_str(), node->interfaces[0],
                                        &kVTable, impl.get(), nullptr, nullptr);
  if (!impl->registration) return result;

  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", id.name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  guint32 answer = 0;
  if (reply) g_variant_get(reply, "(u)", &answer);
  if (answer == kPrimaryOwner || answer == kAlreadyOwner) {
    result.role_ = Role::primary;
    impl->owned_name = id.name;
    result.impl_ = std::move(impl);
    return result;
  }
  if (answer != kExists) return result;  // the bus would not say: run unguarded

  g_dbus_connection_unregister_object(connection, impl->registration);
  impl->registration = 0;
  GVariantBuilder argv;
  g_variant_builder_init(&argv, G_VARIANT_TYPE_STRING_ARRAY);
  // D-Bus strings are UTF-8; a file name in another encoding is passed with
  // its bad bytes replaced rather than dropped.
  for (const auto& arg : options.argv) {
    g_autofree char* valid = g_utf8_make_valid(arg.c_str(), static_cast<gssize>(arg.size()));
    g_variant_builder_add(&argv, "s", valid);
  }
  g_autofree char* cwd =
      g_utf8_make_valid(options.cwd.c_str(), static_cast<gssize>(options.cwd.size()));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) done = g_dbus_connection_call_sync(
      connection, id.name.c_str(), id.object_path.c_str(), kSingleInstanceInterface,
      kSingleInstanceMethod, g_variant_new("(ass)", &argv, cwd), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &error);
  if (done) {
    result.role_ = Role::forwarded;
  } else {
    result.role_ = Role::failed;
    result.error_ = std::string("failed to forward arguments to the running instance: ") +
                    (error ? error->message : "unknown error");
  }
  return result;
}

}  // namespace pellam::integration
