/*
 * Tests how a suggested file name becomes a path for a download: safe_download_name reduces it to
 * a usable base name, and unique_download_path looks for a free name in the folder. The latter can
 * be given its own check for taken paths, which lets one test run without a real folder.
 */
#include "window/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace pellam::shell {
namespace {

// Both kinds of slash separate directories, leading dots and spaces go, a final dot goes, and
// control characters are removed. If nothing remains, as for dir/, the name is download.
TEST(SafeDownloadName, ReducesToABaseName) {
  struct Case {
    std::string_view suggested, expected;
  } cases[] = {
      {"pellam-dashboard.csv", "pellam-dashboard.csv"},
      {"Letter to Ministry.pdf", "Letter to Ministry.pdf"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      {"/absolute/path/report.txt", "report.txt"},
      {".bashrc", "bashrc"},
      {"...hidden", "hidden"},
      {"  .  spaced.txt  ", "spaced.txt"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {std::string_view("nul\0byte.txt", 12), "nulbyte.txt"},
      {"trailing.", "trailing"},
      {"", "download"},
      {"..", "download"},
      {"dir/", "download"},
      {"\x01\x7f", "download"},
      {"Résumé – ünïcode.pdf", "Résumé – ünïcode.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suggested));
    EXPECT_EQ(safe_download_name(c.suggested), c.expected);
  }
}

TEST(SafeDownloadName, CutsLongNamesKeepingTheExtension) {
  std::string long_name(400, 'a');
  // 404 bytes are cut to 255, leaving 251 letters before the extension.
  std::string name = safe_download_name(long_name + ".pdf");
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name.substr(name.size() - 4), ".pdf");

  // A cut never splits a multi-byte character.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "é";
  std::string cut = safe_download_name(accents);
  EXPECT_LE(cut.size(), 255u);
  // Each é takes two bytes, so an odd size would mean half a character was left.
  EXPECT_EQ(cut.size() % 2, 0u);
}

// The number goes before the extension and counts up from 1: report.csv and report (1).csv are
// taken, so (2) is next. When the check calls each path taken, the result is empty.
TEST(UniqueDownloadPath, NeverOverwrites) {
  std::set<std::string> taken = {"/dl/report.csv", "/dl/report (1).csv", "/dl/notes"};
  auto exists = [&](const std::filesystem::path& p) { return taken.count(p.string()) > 0; };
  EXPECT_EQ(unique_download_path("/dl", "fresh.csv", exists), "/dl/fresh.csv");
  EXPECT_EQ(unique_download_path("/dl", "report.csv", exists), "/dl/report (2).csv");
  EXPECT_EQ(unique_download_path("/dl", "notes", exists), "/dl/notes (1)");

  auto always = [](const std::filesystem::path&) { return true; };
  EXPECT_FALSE(unique_download_path("/dl", "x.csv", always).has_value());
}

TEST(UniqueDownloadPath, ChecksTheRealFolder) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("pellam-dl-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.txt") << "x";
  fs::create_symlink(dir / "missing-target", dir / "b.txt");  // dangling link counts as taken
  EXPECT_EQ(unique_download_path(dir, "a.txt"), dir / "a (1).txt");
  // A plain exists check follows the link and would call b.txt free.
  EXPECT_EQ(unique_download_path(dir, "b.txt"), dir / "b (1).txt");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pellam::shell
