/*
 * Tests the path of a deep link from a command line to the app's windows. parse_deep_link turns
 * text into a scheme, an optional host and an href. DeepLinkService picks the links with its own
 * schemes out of an argument list, keeps them and tells its listener; open_deep_links then asks
 * for focus and may emit the sign-in event. The windows are lambdas that record what they were
 * asked, so the tests compare plain lists.
 */
#include "integration/deep_links.h"

#include <gtest/gtest.h>

namespace pellam::integration {
namespace {

// Surrounding whitespace is trimmed, tabs and newlines are dropped even inside the text, and the
// scheme is lower-cased. A user part, port and path do not count towards the host. Plain paths and
// switches have no scheme, so a program name or an option yields no link.
TEST(ParseDeepLink, ReadsSchemeAndHostAsTheUrlRulesDo) {
  struct Case {
    const char* text;
    bool parses;
    const char* scheme;
    const char* host;  // nullptr: no authority
  } cases[] = {
      {"pellam://sign-in", true, "pellam", "sign-in"},
      {"PELLAM://sign-in", true, "pellam", "sign-in"},
      {"  pellam://sign-in\n", true, "pellam", "sign-in"},
      {"pel\tlam://sign\n-in", true, "pellam", "sign-in"},
      {"pellam://SIGN-IN", true, "pellam", "SIGN-IN"},  // opaque hosts keep their case
      {"pellam://sign%2Din", true, "pellam", "sign%2Din"},
      {"pellam://user@sign-in:99/x", true, "pellam", "sign-in"},
      {"pellam:sign-in", true, "pellam", nullptr},
      {"https://example.org/sign-in", true, "https", "example.org"},
      {"/usr/bin/pellam", false, "", nullptr},
      {"--new-window", false, "", nullptr},
      {"sign-in", false, "", nullptr},
      {"", false, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto link = parse_deep_link(c.text);
    ASSERT_EQ(link.has_value(), c.parses);
    if (!link) continue;
    EXPECT_EQ(link->scheme, c.scheme);
    EXPECT_EQ(link->host.has_value(), c.host != nullptr);
    if (c.host) {
      EXPECT_EQ(link->host.value_or(""), c.host);
    }
  }
}

// What reaches the windows when a later launch forwards its command line.
TEST(DeepLinkService, ForwardedCommandLinesFocusAndSignInOnce) {
  const std::string kEvent = "emit main pellam://sign-in null";
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> links;    // hrefs kept, in order
    std::vector<std::string> actions;  // what the windows were asked, in order
  } cases[] = {
      {"no arguments", {"/usr/bin/pellam"}, {}, {}},
      {"the sign-in link", {"pellam", "pellam://sign-in"}, {"pellam://sign-in"}, {"focus", kEvent}},
      {"sign-in with a query",
       {"pellam", "pellam://sign-in?from=reset"},
       {"pellam://sign-in?from=reset"},
       {"focus", kEvent}},
      {"sign-in with a path and fragment",
       {"pellam", "pellam://sign-in/after/reset#top"},
       {"pellam://sign-in/after/reset#top"},
       {"focus", kEvent}},
      {"another host only focuses",
       {"pellam", "pellam://cases/12"},
       {"pellam://cases/12"},
       {"focus"}},
      {"a longer host is not sign-in",
       {"pellam", "pellam://sign-in.example"},
       {"pellam://sign-in.example"},
       {"focus"}},
      {"a web address is ignored", {"pellam", "https://sign-in/"}, {}, {}},
      {"two sign-in links give one event",
       {"pellam", "pellam://sign-in", "pellam://sign-in?again"},
       {"pellam://sign-in", "pellam://sign-in?again"},
       {"focus", kEvent}},
      {"the first sign-in link after others",
       {"pellam", "--verbose", "https://example.org", "pellam://cases/1", "pellam://sign-in"},
       {"pellam://cases/1", "pellam://sign-in"},
       {"focus", kEvent}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> actions;
    // Both lambdas append to one list, so the order of focus and emit is checked too.
    WindowActions windows{
        [&] { actions.push_back("focus"); },
        [&](const std::string& label, const std::string& event, const nlohmann::json& payload) {
          actions.push_back("emit " + label + " " + event + " " + payload.dump());
        }};
    DeepLinkService service({"pellam"});
    // The listener goes in before the arguments, as links handled earlier are not replayed to it.
    service.on_open_urls(
        [&](const std::vector<DeepLink>& urls) { open_deep_links(urls, windows); });
    service.handle_arguments(c.argv);

    // Two sign-in links are both kept here although they cause a single event.
    std::vector<std::string> kept;
    for (const auto& link : service.current()) kept.push_back(link.href);
    EXPECT_EQ(kept, c.links);
    EXPECT_EQ(actions, c.actions);
  }
}

// Links handled before a listener exists can be read from current() but are not delivered when one
// registers. A later list with links replaces the kept ones and calls the listener once.
TEST(DeepLinkService, OwnCommandLineIsRememberedButNotActedOn) {
  DeepLinkService service({"pellam"});
  service.handle_arguments({"pellam", "pellam://sign-in"});
  ASSERT_EQ(service.current().size(), 1u);
  EXPECT_EQ(service.current()[0].href, "pellam://sign-in");

  int heard = 0;
  service.on_open_urls([&](const std::vector<DeepLink>&) { ++heard; });
  EXPECT_EQ(heard, 0);
  // A later list without links keeps the current ones and says nothing.
  service.handle_arguments({"pellam"});
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(service.current()[0].href, "pellam://sign-in");
  service.handle_arguments({"pellam", "pellam://cases/3"});
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(service.current()[0].href, "pellam://cases/3");
}

TEST(OpenDeepLinks, FocusesEvenWithoutLinks) {
  std::vector<std::string> actions;
  // The second lambda records the bare event name, so an emit would show up as an extra entry.
  open_deep_links({}, {[&] { actions.push_back("focus"); },
                       [&](const std::string&, const std::string& e, const nlohmann::json&) {
                         actions.push_back(e);
                       }});
  EXPECT_EQ(actions, std::vector<std::string>{"focus"});
}

}  // namespace
}  // namespace pellam::integration
