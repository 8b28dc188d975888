/*
 * Tests the sandbox preparation in two layers. inspect_sandbox decides from plain facts passed in,
 * so a table can cover combinations without touching the system, while prepare_sandbox is run
 * against a real marker file in the temporary directory.
 */
#include "app/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pellam::app {
namespace {

TEST(InspectSandbox, FixesOnlyTheTrap) {
  // The bus address is dropped only when it is set but unreachable. A marker counts as stale only
  // when it exists, is empty and the process is outside Flatpak; 120 bytes of content are enough
  // to keep it.
  struct Case {
    bool address_set, reachable, marker, inside_flatpak;
    std::uintmax_t marker_size;
    bool drop_address, stale_marker;
  } cases[] = {
      {false, false, false, false, 0, false, false},  {true, true, false, false, 0, false, false},
      {true, false, false, false, 0, true, false},    {false, false, true, false, 0, false, true},
      {false, false, true, false, 120, false, false},  // a real key file
      {false, false, true, true, 0, false, false},     // inside Flatpak: not ours
  };
  for (const auto& c : cases) {
    SandboxCheck check =
        inspect_sandbox(c.address_set, c.reachable, c.marker, c.marker_size, c.inside_flatpak);
    EXPECT_EQ(check.drop_bus_address, c.drop_address);
    EXPECT_EQ(check.stale_flatpak_marker, c.stale_marker);
  }
}

TEST(PrepareSandbox, RemovesAnEmptyMarkerAndKeepsARealOne) {
  namespace fs = std::filesystem;
  if (std::getenv("FLATPAK_ID")) GTEST_SKIP() << "running inside Flatpak";
  // The process id keeps parallel test runs from sharing one marker.
  fs::path marker =
      fs::temp_directory_path() / ("pellam-flatpak-info-" + std::to_string(::getpid()));
  std::ofstream(marker).close();
  // Both calls return an empty string, whether or not the marker is removed, so the existence
  // checks carry the actual result.
  EXPECT_EQ(prepare_sandbox(marker), "");
  EXPECT_FALSE(fs::exists(marker));

  std::ofstream(marker) << "[Application]\nname=org.example.App\n";
  EXPECT_EQ(prepare_sandbox(marker), "");
  EXPECT_TRUE(fs::exists(marker));
  fs::remove(marker);
}

}  // namespace
}  // namespace pellam::app
