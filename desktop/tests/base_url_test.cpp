/*
 * Tests which API base URLs the desktop app accepts, at compile time for two samples and at run
 * time through a table.
 */
#include "app/base_url.h"

#include <gtest/gtest.h>

namespace pellam::app {
namespace {

// These need is_acceptable_api_base_url to stay constexpr; a wrong answer stops the build.
static_assert(is_acceptable_api_base_url("http://127.0.0.1:8787"));
static_assert(!is_acceptable_api_base_url("http://api.example.org"));

TEST(ApiBaseUrl, HttpsAnywhereHttpOnlyOnLoopback) {
  struct Case {
    std::string_view url;
    bool ok;
  } cases[] = {
      {"https://api.pellam.example", true},
      {"https://api.pellam.example/", true},
      {"https://api.pellam.example:8443", true},
      {"https://[2001:db8::1]:443", true},
      {"http://127.0.0.1:8787", true},
      {"http://127.10.20.30", true},
      {"http://localhost:8787/", true},
      {"http://[::1]:8787", true},
      {"http://api.pellam.example", false},
      {"http://128.0.0.1", false},
      {"http://127.0.0.1.evil.example", false},
      {"http://127.0.0.256", false},
      {"http://127.0.0", false},
      {"http://localhost.evil.example", false},
      {"http://localhost@evil.example", false},
      {"https://user@api.pellam.example", false},
      {"https://api.pellam.example/base", false},
      {"https://api.pellam.example?x", false},
      {"https://", false},
      {"https://host:0", false},
      {"https://host:65536", false},
      {"https://host:", false},
      {"ftp://127.0.0.1", false},
      {"HTTP://127.0.0.1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    EXPECT_EQ(is_acceptable_api_base_url(c.url), c.ok);
  }
}

}  // namespace
}  // namespace pellam::app
