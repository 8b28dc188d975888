// The single-instance hand-over on a private session bus of its own
// (dbus-daemon started by GTestDBus), never the bus of the desktop running
// the tests.
#include "integration/single_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace pellam::integration {
namespace {

using Role = SingleInstance::Role;

// Bus names may contain hyphens but object path elements may not, so the path turns them into
// underscores as well as dots into slashes. For example, org.my-office.case-desk keeps its hyphens
// in the name but becomes /org/my_office/case_desk/SingleInstance as a path. GLib's own validators
// then confirm both forms.
TEST(SingleInstanceIdentity, DerivesNameAndPathFromTheApplicationId) {
  struct Case {
    const char* app_id;
    const char* name;
    const char* path;
  } cases[] = {
      {"com.pellam.crm", "com.pellam.crm.SingleInstance", "/com/pellam/crm/SingleInstance"},
      {"org.my-office.case-desk", "org.my-office.case-desk.SingleInstance",
       "/org/my_office/case_desk/SingleInstance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_id);
    BusIdentity id = single_instance_identity(c.app_id);
    EXPECT_EQ(id.name, c.name);
    EXPECT_EQ(id.object_path, c.path);
    EXPECT_TRUE(g_dbus_is_name(id.name.c_str()));
    EXPECT_TRUE(g_variant_is_object_path(id.object_path.c_str()));
  }
}

// An unusable bus is not treated as a failure: the role is unprotected, the error stays empty and
// the callback is not run, so a caller can tell this apart from a failed hand-over.
TEST(SingleInstance, RunsUnprotectedWithoutAUsableBus) {
  for (const char* address : {"unix:path=/nonexistent/pellam-test-bus", "not a bus address", ""}) {
    SCOPED_TRACE(address);
    bool called = false;
    auto instance = SingleInstance::claim(
        {"com.pellam.crm", {"pellam"}, "/", [&](auto, auto) { called = true; }, address});
    EXPECT_EQ(instance.role(), Role::unprotected);
    EXPECT_EQ(instance.error(), "");
    EXPECT_FALSE(called);
  }
}

// Gives each test its own bus daemon, so a name claimed in one test cannot affect the next. Tests
// pass the address to claim explicitly.
class PrivateBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
    ASSERT_FALSE(address_.empty());
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // Claims on another thread (a second process in real life) while this
  // thread's main context dispatches the first copy's method calls.
  SingleInstance claim_elsewhere(std::vector<std::string> argv, std::string cwd) {
    // Written by the other thread and read here only after the join, so it needs no lock of its
    // own.
    std::optional<SingleInstance> result;
    std::atomic<bool> done = false;
    std::thread other([&] {
      result.emplace(SingleInstance::claim({"com.pellam.crm", argv, cwd, nullptr, address_}));
      done = true;
      // The loop below may be blocked inside an iteration with nothing to dispatch. Without this
      // wakeup it might not notice that done has changed.
      g_main_context_wakeup(nullptr);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The claim on the other thread waits for an answer that this context has to dispatch. Joining
    // straight away would leave the first copy unable to reply.
    while (!done && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
    }
    other.join();
    return std::move(*result);
  }

  GTestDBus* bus_ = nullptr;
  std::string address_;
};

TEST_F(PrivateBusTest, ASecondCopyForwardsItsArgumentsAndWorkingDirectory) {
  struct Received {
    std::vector<std::string> argv;
    std::string cwd;
  };
  // Declared before the first instance because its callback captures this vector by reference, so
  // the vector is destroyed after it.
  std::vector<Received> received;
  auto first = SingleInstance::claim({"com.pellam.crm",
                                      {"/usr/bin/pellam"},
                                      "/home/first",
                                      [&](std::vector<std::string> argv, std::string cwd) {
                                        received.push_back({std::move(argv), std::move(cwd)});
                                      },
                                      address_});
  ASSERT_EQ(first.role(), Role::primary) << first.error();

  // The last case carries a space, an empty argument and UTF-8 bytes, to show that arguments
  // arrive unchanged and are neither split nor dropped. The program name in the first position is
  // forwarded too.
  struct Case {
    std::vector<std::string> argv;
    std::string cwd;
  } cases[] = {
      {{"/usr/bin/pellam", "pellam://sign-in"}, "/home/someone/Documents"},
      {{"/usr/bin/pellam"}, "/"},
      {{"pellam", "a b", "", "caf\xc3\xa9"}, "/tmp/with space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd);
    received.clear();
    auto second = claim_elsewhere(c.argv, c.cwd);
    EXPECT_EQ(second.role(), Role::forwarded) << second.error();
    // Exactly one delivery is expected per launch; the vector is cleared at the start of each
    // round.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].argv, c.argv);
    EXPECT_EQ(received[0].cwd, c.cwd);
  }

  // Once the first copy is gone, the next one owns the name.
  { SingleInstance gone = std::move(first); }
  // The moved-to instance ended with its block above, which released the name. This launch
  // therefore becomes primary instead of forwarding.
  auto next = claim_elsewhere({"pellam"}, "/");
  EXPECT_EQ(next.role(), Role::primary) << next.error();
}

TEST_F(PrivateBusTest, AnOwnerThatDoesNotAnswerFailsTheSecondLaunch) {
  // Someone holds the name but serves no such object.
  g_autoptr(GDBusConnection) squatter = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(squatter, nullptr);
  // The name is the one derived from com.pellam.crm, so the second launch finds it taken and tries
  // to forward. This connection registers no object, so the forwarded call has nothing to handle
  // it.
  g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
      squatter, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "com.pellam.crm.SingleInstance", 4u),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);

  auto second = claim_elsewhere({"pellam", "pellam://sign-in"}, "/");
  EXPECT_EQ(second.role(), Role::failed);
  const std::string prefix = "failed to forward arguments to the running instance: ";
  EXPECT_EQ(second.error().substr(0, prefix.size()), prefix);
  // Only the common start of the D-Bus error name is matched, which covers UnknownMethod and
  // UnknownObject alike.
  EXPECT_NE(second.error().find("org.freedesktop.DBus.Error.Unknown"), std::string::npos)
      << second.error();
  // Disconnecting makes the bus release the name, and it happens while the daemon is still
  // running, before TearDown stops it.
  g_dbus_connection_close_sync(squatter, nullptr, nullptr);
}

}  // namespace
}  // namespace pellam::integration
