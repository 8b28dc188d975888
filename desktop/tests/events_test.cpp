/*
 * Drives the listener registry with the same kind of JSON arguments a page sends, and checks the
 * event name rules on their own. A successful listen yields an id, which unlisten needs together
 * with the event name; matching then reports the handlers due for an event in a given window.
 * Refusals come back as error text instead of exceptions, and an empty string from unlisten means
 * the call was well formed, not that something was removed.
 */
#include "window/events.h"

#include <gtest/gtest.h>

namespace pellam::shell {
namespace {

using nlohmann::json;

TEST(EventListeners, DeliversToMatchingSubscriptions) {
  EventListeners listeners;
  auto sign_in = listeners.listen(
      {{"event", "pellam://sign-in"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  ASSERT_TRUE(sign_in.id) << sign_in.error;
  // With no target given, the subscription still matches the main window, as the later lookups of
  // this event show.
  auto other = listeners.listen({{"event", "pellam-other"}, {"handler", 8}});
  ASSERT_TRUE(other.id) << other.error;
  auto for_second = listeners.listen({{"event", "pellam://sign-in"},
                                      {"target", {{"kind", "Window"}, {"label", "window-2"}}},
                                      {"handler", 9}});
  ASSERT_TRUE(for_second.id) << for_second.error;
  EXPECT_NE(*sign_in.id, *other.id);

  // Two subscriptions carry this event name, but the one tied to window-2 must be filtered out
  // here. For window-2 both apply, the Any target and the exact label, hence the count of 2.
  auto on_main = listeners.matching("pellam://sign-in", "main");
  ASSERT_EQ(on_main.size(), 1u);
  EXPECT_EQ(on_main[0].handler, 7u);
  EXPECT_EQ(on_main[0].id, *sign_in.id);
  EXPECT_EQ(listeners.matching("pellam://sign-in", "window-2").size(), 2u);

  EXPECT_EQ(listeners.unlisten({{"event", "pellam://sign-in"}, {"eventId", *sign_in.id}}), "");
  EXPECT_TRUE(listeners.matching("pellam://sign-in", "main").empty());
  // Unknown ids, or an id under another event name, change nothing.
  EXPECT_EQ(listeners.unlisten({{"event", "pellam-other"}, {"eventId", 999}}), "");
  // This id is live but belongs to pellam-other, so the pair does not match. The reply is the same
  // as for a real removal, so only the lookup after it proves that the subscription survived.
  EXPECT_EQ(listeners.unlisten({{"event", "pellam://sign-in"}, {"eventId", *other.id}}), "");
  EXPECT_EQ(listeners.matching("pellam-other", "main").size(), 1u);

  listeners.clear();
  EXPECT_TRUE(listeners.matching("pellam-other", "main").empty());
}

TEST(EventListeners, RefusesMalformedCalls) {
  const json bad_listen[] = {
      json::array(),
      {{"handler", 1}},
      {{"event", ""}, {"handler", 1}},
      {{"event", "has space"}, {"handler", 1}},
      {{"event", "ok"}},
      {{"event", "ok"}, {"handler", -1}},
      {{"event", "ok"}, {"handler", "1"}},
      {{"event", "ok"}, {"handler", 1}, {"target", "Any"}},
      {{"event", "ok"}, {"handler", 1}, {"target", {{"kind", "Window"}}}},
      {{"event", "ok"}, {"handler", 1}, {"target", {{"kind", "Elsewhere"}}}},
  };
  // Each entry breaks one rule, such as a negative handler, a target that is not an object, or a
  // Window target without its label.
  for (const auto& args : bad_listen) {
    SCOPED_TRACE(args.dump());
    EventListeners listeners;
    auto result = listeners.listen(args);
    EXPECT_FALSE(result.id);
    EXPECT_FALSE(result.error.empty());
  }
  EventListeners listeners;
  // A missing field or a non-object argument is an error, unlike a well-formed call with an
  // unknown id, which succeeds quietly.
  EXPECT_NE(listeners.unlisten({{"event", "ok"}}), "");
  EXPECT_NE(listeners.unlisten({{"eventId", 1}}), "");
  EXPECT_NE(listeners.unlisten(json("x")), "");
}

TEST(EventNames, AllowsTheApplicationsOwnNames) {
  for (std::string_view ok : {"pellam://sign-in", "pellam-open-new-case", "a_b:c/d"}) {
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  }
  for (std::string_view bad : {"", "a b", "<script>", "a\"b", "é"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
  // The letters are all acceptable, so length alone causes this refusal.
  EXPECT_FALSE(is_valid_event_name(std::string(257, 'a')));
}

}  // namespace
}  // namespace pellam::shell
