/*
 * Tests the rules that decide what page content may call and where it may go. origin_of reduces a
 * URI to scheme and authority, Permissions compares a caller's window, origin and command with its
 * capabilities, and the navigation functions choose between loading, opening externally and
 * refusing. The tests are tables of input and expected answer, with kBundle as the one origin that
 * counts as the app's own.
 */
#include <gtest/gtest.h>

#include "window/navigation.h"
#include "window/permissions.h"

namespace pellam::shell {
namespace {

// Written in the form origin_of returns, lower case and without a trailing slash.
const std::vector<std::string> kBundle = {"app://localhost"};

// Scheme and host are lower-cased and a port is kept. An empty result means there is no usable
// origin: no authority as in about:blank, a user part, or a scheme that begins with a digit. A
// host that merely starts with localhost is returned in full, so it cannot equal the bundle's
// origin.
TEST(OriginOf, TakesSchemeAndAuthorityOnly) {
  struct Case {
    std::string_view uri, origin;
  } cases[] = {
      {"app://localhost/dashboard?x=1#y", "app://localhost"},
      {"app://localhost", "app://localhost"},
      {"APP://LocalHost/", "app://localhost"},
      {"http://127.0.0.1:1420/", "http://127.0.0.1:1420"},
      {"app://localhost.evil.example/", "app://localhost.evil.example"},
      {"app://user@localhost/", ""},
      {"about:blank", ""},
      {"mailto:office@example.org", ""},
      {"/relative/path", ""},
      {"1app://localhost/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri));
    EXPECT_EQ(origin_of(c.uri), c.origin);
  }
}

// Window and origin are judged before the command: no_such_command from a foreign page gives
// not_permitted, while an unknown name from the app's own page gives unknown_command. window-2 is
// accepted like main, but window- with nothing after the dash is not. Command names are
// case-sensitive.
TEST(Permissions, ChecksWindowOriginAndCommand) {
  Permissions perms = Permissions::for_bundle(kBundle);
  struct Case {
    std::string_view window, uri, command;
    CallCheck expected;
  } cases[] = {
      {"main", "app://localhost/", "api_request", CallCheck::allowed},
      {"main", "app://localhost/dashboard/cases/7", "clear_api_cache", CallCheck::allowed},
      {"main", "app://localhost/", "event_listen", CallCheck::allowed},
      {"main", "app://localhost/", "event_unlisten", CallCheck::allowed},
      {"window-2", "app://localhost/", "api_request", CallCheck::allowed},
      {"main", "app://localhost/", "plugin:deep-link|get_current", CallCheck::unknown_command},
      {"main", "app://localhost/", "API_REQUEST", CallCheck::unknown_command},
      {"main", "app://localhost/", "", CallCheck::unknown_command},
      // Content from anywhere else gets nothing, and learns nothing about names.
      {"main", "https://evil.example/", "api_request", CallCheck::not_permitted},
      {"main", "https://evil.example/", "no_such_command", CallCheck::not_permitted},
      {"main", "app://localhost.evil.example/", "api_request", CallCheck::not_permitted},
      {"main", "about:blank", "api_request", CallCheck::not_permitted},
      {"main", "", "api_request", CallCheck::not_permitted},
      {"settings", "app://localhost/", "api_request", CallCheck::not_permitted},
      {"window-", "app://localhost/", "api_request", CallCheck::not_permitted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + std::string(c.uri) + " " + std::string(c.command));
    EXPECT_EQ(perms.check(c.window, c.uri, c.command), c.expected);
  }
}

// clear_api_cache belongs to admin alone, so main gets not_permitted for it; unknown_command is
// kept for a name that is in neither capability.
TEST(Permissions, ACommandKnownElsewhereIsNotPermittedHere) {
  Permissions perms({
      Capability{{"main"}, kBundle, {"api_request"}},
      Capability{{"admin"}, kBundle, {"clear_api_cache"}},
  });
  EXPECT_EQ(perms.check("main", "app://localhost/", "clear_api_cache"), CallCheck::not_permitted);
  EXPECT_EQ(perms.check("admin", "app://localhost/", "clear_api_cache"), CallCheck::allowed);
  EXPECT_EQ(perms.check("main", "app://localhost/", "nope"), CallCheck::unknown_command);
}

// Each URI is judged twice, as a navigation and as a new window. about:blank and the app's own
// blobs may load in place but not in a new window, and a blob is judged by the origin inside it.
// Web and mail addresses are opened externally after a user gesture and refused without one; a
// bare https: or mailto: is refused even with it.
TEST(Navigation, StaysInTheBundle) {
  struct Case {
    std::string_view uri;
    bool gesture;
    NavigationVerdict navigate, new_window;
  } cases[] = {
      {"app://localhost/dashboard", false, NavigationVerdict::load, NavigationVerdict::load},
      {"about:blank", false, NavigationVerdict::load, NavigationVerdict::refuse},
      {"blob:app://localhost/6f1c0a52-3d7e-4f4e-9c1b-2a5d8e0b7c11", false, NavigationVerdict::load,
       NavigationVerdict::refuse},
      {"blob:https://evil.example/6f1c0a52", true, NavigationVerdict::refuse,
       NavigationVerdict::refuse},
      {"blob:null/6f1c0a52", true, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"https://www.example.org/help", true, NavigationVerdict::open_externally,
       NavigationVerdict::open_externally},
      {"HTTP://www.example.org/", true, NavigationVerdict::open_externally,
       NavigationVerdict::open_externally},
      {"mailto:office@example.org", true, NavigationVerdict::open_externally,
       NavigationVerdict::open_externally},
      // Without a user's click a page or frame cannot send the desktop anywhere.
      {"https://www.example.org/", false, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"mailto:office@example.org", false, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"file:///etc/passwd", true, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"javascript:alert(1)", true, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"data:text/html,hi", true, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"pellam://sign-in", true, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"app://other/", true, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"https:", true, NavigationVerdict::refuse, NavigationVerdict::refuse},
      {"mailto:", true, NavigationVerdict::refuse, NavigationVerdict::refuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri));
    EXPECT_EQ(decide_navigation(c.uri, kBundle, c.gesture), c.navigate);
    EXPECT_EQ(decide_new_window(c.uri, kBundle, c.gesture), c.new_window);
  }
}

}  // namespace
}  // namespace pellam::shell
