/*
 * Checks how page origins are reduced to the host and port pairs that connect directly, and that
 * WebKit's speculative connection features end up disabled. The first part is a plain table of
 * inputs and results; the second applies the switches to a real settings object and reads each
 * feature back from the same object.
 */
#include "window/network_isolation.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace pellam::shell {
namespace {

TEST(NetworkIsolation, OnlyTheApplicationsOwnHttpOriginsGoDirect) {
  const struct {
    std::vector<std::string> origins;
    std::vector<std::string> direct;
  } cases[] = {
      {{"app://localhost"}, {}},
      {{"http://127.0.0.1:1420"}, {"127.0.0.1:1420"}},
      {{"http://localhost"}, {"localhost:80"}},
      {{"https://crm.example.org"}, {"crm.example.org:443"}},
      {{"app://localhost", "http://[::1]:8080"}, {"[::1]:8080"}},
      {{"not a url", "file:///tmp"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.origins));
    EXPECT_EQ(direct_hosts(c.origins), c.direct);
  }
}

TEST(NetworkIsolation, EverySpeculativeConnectionSwitchExistsAndEndsOff) {
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  // An upgrade that renames a switch shows here first.
  EXPECT_EQ(switch_off_speculative_connections(settings), std::vector<std::string>{});
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  int seen = 0;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    // The view borrows its text from the feature, so the list must outlive it.
    std::string_view id = webkit_feature_get_identifier(feature);
    for (std::string_view off : kSpeculativeConnectionFeatures) {
      if (id != off) continue;
      ++seen;
      EXPECT_FALSE(webkit_settings_get_feature_enabled(settings, feature)) << id;
    }
  }
  // A listed identifier that this WebKit lacks would never reach the check inside the loop.
  // Comparing the counts turns such a silent gap into a failure.
  EXPECT_EQ(seen, static_cast<int>(std::size(kSpeculativeConnectionFeatures)));
  // Hints the page needs for its own files stay as they were.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::string_view(webkit_feature_get_identifier(feature)) == "LinkPreload") {
      EXPECT_TRUE(webkit_settings_get_feature_enabled(settings, feature));
    }
  }
}

}  // namespace
}  // namespace pellam::shell
