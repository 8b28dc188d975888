/*
 * Tests how the app becomes the handler for its URL schemes on a Linux desktop. The desktop entry
 * is written first, then two desktop tools run in order; an empty string means success and other
 * text is the error. The file tests work in a temporary directory, and registration takes its
 * program runner as a parameter, so the tools are recorded instead of run. Separate tests start
 * real programs and read the registration of the test process itself.
 */
#include "integration/desktop_entry.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace pellam::integration {
namespace {

namespace fs = std::filesystem;

// Gives an empty string for a file that cannot be opened, so a missing entry fails the comparison
// instead of throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a temporary directory, made before it and removed with its contents afterwards.
// googletest builds a new fixture object per test, so root_ is not shared.
class DesktopEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree char* dir = g_dir_make_tmp("pellam-entry-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Describes the same app each time and varies the target directory, which need not exist because
  // write_desktop_entry creates it.
  SchemeRegistration registration(const fs::path& dir) const {
    return {dir.string(), "pellam-handler.desktop", "Pellam", "/opt/pellam/bin/pellam", {"pellam"}};
  }

  fs::path root_;
};

// The whole file expected when there was none before. The path is quoted although it has no
// spaces, and %u is the field code a desktop replaces with the URL.
const char kFresh[] =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Pellam\n"
    "Exec=\"/opt/pellam/bin/pellam\" %u\n"
    "Terminal=false\n"
    "MimeType=x-scheme-handler/pellam\n"
    "NoDisplay=true\n";

// An existing file is edited in place: a wrong Exec is replaced where it stands, and a missing
// scheme is appended to the MimeType list or gets a new line. Comments, unknown keys, translated
// names and other groups survive, and a changed Name such as Pellam CRM is left alone. A MimeType
// that already has the scheme is not rewritten for lack of a final semicolon.
TEST_F(DesktopEntryTest, WritesOrEditsTheHandlerEntryInPlace) {
  struct Case {
    const char* name;
    const char* subdir;                 // the applications directory under the temporary root
    std::optional<std::string> before;  // none: no file yet
    std::string after;
  } cases[] = {
      {"directory missing", "data/applications", std::nullopt, kFresh},
      {"file missing", "", std::nullopt, kFresh},
      {"up to date: other lines and groups stay as they are", "",
       "# Made by hand\n"
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Name=Pellam CRM\n"
       "Name[fr]=Pellam GRC\n"
       "Exec=\"/opt/pellam/bin/pellam\" %u\n"
       "Icon=pellam\n"
       "MimeType=text/x-pellam;x-scheme-handler/pellam;\n"
       "\n"
       "[Desktop Action open]\n"
       "Exec=pellam --open\n",
       "# Made by hand\n"
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Name=Pellam CRM\n"
       "Name[fr]=Pellam GRC\n"
       "Exec=\"/opt/pellam/bin/pellam\" %u\n"
       "Icon=pellam\n"
       "MimeType=text/x-pellam;x-scheme-handler/pellam;\n"
       "\n"
       "[Desktop Action open]\n"
       "Exec=pellam --open\n"},
      {"scheme missing from MimeType", "",
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Exec=\"/opt/pellam/bin/pellam\" %u\n"
       "# keep me\n"
       "MimeType=x-scheme-handler/mailto;\n"
       "NoDisplay=true\n",
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Exec=\"/opt/pellam/bin/pellam\" %u\n"
       "# keep me\n"
       "MimeType=x-scheme-handler/mailto;x-scheme-handler/pellam;\n"
       "NoDisplay=true\n"},
      {"no MimeType at all", "",
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Exec=\"/opt/pellam/bin/pellam\" %u\n",
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Exec=\"/opt/pellam/bin/pellam\" %u\n"
       "MimeType=x-scheme-handler/pellam;\n"},
      {"Exec differs", "",
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Name=Pellam\n"
       "Exec=/old/place/pellam %u\n"
       "Terminal=false\n"
       "MimeType=x-scheme-handler/pellam\n"
       "NoDisplay=true\n"
       "X-Extra=kept\n",
       "[Desktop Entry]\n"
       "Type=Application\n"
       "Name=Pellam\n"
       "Exec=\"/opt/pellam/bin/pellam\" %u\n"
       "Terminal=false\n"
       "MimeType=x-scheme-handler/pellam\n"
       "NoDisplay=true\n"
       "X-Extra=kept\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes a directory, so the cases do not see each other's files.
    fs::path dir = root_ / c.name / c.subdir;
    fs::path file = dir / "pellam-handler.desktop";
    if (c.before) {
      fs::create_directories(dir);
      // The temporary stream closes at the end of this statement, so the text is written out
      // before the entry is edited.
      std::ofstream(file) << *c.before;
    }
    EXPECT_EQ(write_desktop_entry(registration(dir)), "");
    EXPECT_EQ(read_file(file), c.after);
    // Running again changes nothing.
    EXPECT_EQ(write_desktop_entry(registration(dir)), "");
    EXPECT_EQ(read_file(file), c.after);
  }
}

// Two layers of escaping apply. Quoting puts a backslash before a quote, dollar sign, backtick or
// backslash and doubles a percent sign; the key file then doubles each backslash. So \100%u
// becomes \\100%%u as an argument and \\\\100%%u in the file.
TEST_F(DesktopEntryTest, AnyExecutablePathStaysOneArgument) {
  struct Case {
    const char* path;
    const char* quoted;     // the Exec argument
    const char* exec_line;  // as written in the file (key files double backslashes)
  } cases[] = {
      {"/usr/bin/pellam", "\"/usr/bin/pellam\"", "Exec=\"/usr/bin/pellam\" %u"},
      {"/home/a b/Pellam.AppImage", "\"/home/a b/Pellam.AppImage\"",
       "Exec=\"/home/a b/Pellam.AppImage\" %u"},
      {"/tmp/x\" --evil \"$HOME`id`\\100%u", "\"/tmp/x\\\" --evil \\\"\\$HOME\\`id\\`\\\\100%%u\"",
       "Exec=\"/tmp/x\\\\\" --evil \\\\\"\\\\$HOME\\\\`id\\\\`\\\\\\\\100%%u\" %u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(quote_exec_argument(c.path), c.quoted);
    SchemeRegistration r = registration(root_ / "quoted");
    r.executable = c.path;
    // Without this a later case would edit the earlier one's file instead of writing a new one.
    fs::remove_all(root_ / "quoted");
    ASSERT_EQ(write_desktop_entry(r), "");
    std::string text = read_file(root_ / "quoted" / "pellam-handler.desktop");
    EXPECT_NE(text.find(std::string("\n") + c.exec_line + "\n"), std::string::npos) << text;
    // What a desktop reads back is exactly our quoted argument and the field code.
    g_autoptr(GKeyFile) key_file = g_key_file_new();
    ASSERT_TRUE(
        g_key_file_load_from_data(key_file, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr));
    g_autofree char* exec = g_key_file_get_string(key_file, "Desktop Entry", "Exec", nullptr);
    EXPECT_STREQ(exec, (std::string(c.quoted) + " %u").c_str());
  }
}

TEST_F(DesktopEntryTest, RegistrationRunsTheDesktopToolsInOrderAndStopsAtAFailure) {
  struct Case {
    const char* name;
    const char* failing;  // the program that fails, or nullptr
    std::vector<std::string> ran;
    std::string error;
  } cases[] = {
      {"all succeed", nullptr, {"update-desktop-database", "xdg-mime"}, ""},
      {"update-desktop-database fails",
       "update-desktop-database",
       {"update-desktop-database"},
       "update-desktop-database exited with status 2"},
      {"xdg-mime fails",
       "xdg-mime",
       {"update-desktop-database", "xdg-mime"},
       "xdg-mime exited with status 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = root_ / c.name;
    std::vector<std::vector<std::string>> calls;
    // Records the command and returns an error text for the chosen program. c.failing is tested
    // first because comparing a std::string with a null pointer is undefined.
    auto run = [&](const std::vector<std::string>& argv) -> std::string {
      calls.push_back(argv);
      return c.failing && argv[0] == c.failing ? argv[0] + " exited with status 2" : "";
    };
    EXPECT_EQ(register_url_schemes(registration(dir), run), c.error);
    std::vector<std::string> ran;
    for (const auto& call : calls) ran.push_back(call[0]);
    EXPECT_EQ(ran, c.ran);
    // The entry is written before the tools run and stays when one fails.
    EXPECT_TRUE(fs::exists(dir / "pellam-handler.desktop"));
    const std::vector<std::vector<std::string>> full = {
        {"update-desktop-database", dir.string()},
        {"xdg-mime", "default", "pellam-handler.desktop", "x-scheme-handler/pellam"}};
    // A failure leaves fewer calls, so those made are compared with the start of the full list.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], full[i]);
  }

  // A directory that cannot be made stops before any program runs.
  std::ofstream(root_ / "a-file") << "x";
  bool ran = false;
  std::string error = register_url_schemes(registration(root_ / "a-file" / "applications"),
                                           [&](const std::vector<std::string>&) {
                                             ran = true;
                                             return std::string();
                                           });
  // rfind with position 0 tests for a prefix; the reason that may follow is left open.
  EXPECT_EQ(error.rfind("cannot create " + (root_ / "a-file" / "applications").string(), 0), 0u)
      << error;
  EXPECT_FALSE(ran);
}

// The error names the command with its arguments joined by spaces. Text written to stderr follows
// in parentheses, and death by a signal or a program that cannot start has its own wording.
TEST(RunProgram, ReportsTheCommandAndItsStatus) {
  struct Case {
    std::vector<std::string> argv;
    std::string error;  // a prefix of the error; "" for success
  } cases[] = {
      {{"true"}, ""},
      {{"false"}, "false exited with status 1"},
      {{"sh", "-c", "echo broken >&2; exit 3"},
       "sh -c echo broken >&2; exit 3 exited with status 3 (broken)"},
      {{"sh", "-c", "kill -9 $$"}, "sh -c kill -9 $$ was killed by signal 9"},
      {{"pellam-no-such-program"}, "cannot run pellam-no-such-program: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    std::string error = run_program(c.argv);
    // An empty prefix would match any error, so success is compared exactly.
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
  }
}

// The entry name follows the running binary, which must be called pellam_shell_tests, while
// APPIMAGE replaces just the executable path. The checks use EXPECT, which does not return early,
// so the restore at the end is reached.
TEST(SchemeRegistration, NamesTheEntryAfterTheExecutableAndPrefersThePackagedImage) {
  const char* saved = std::getenv("APPIMAGE");
  // Copies the value, because changing the environment may invalidate the pointer from getenv.
  std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;

  unsetenv("APPIMAGE");
  auto plain = scheme_registration_for_this_process("Pellam", {"pellam"});
  EXPECT_EQ(plain.entry_name, "pellam_shell_tests-handler.desktop");
  EXPECT_EQ(fs::path(plain.executable).filename(), "pellam_shell_tests");
  EXPECT_TRUE(fs::path(plain.executable).is_absolute());
  EXPECT_EQ(plain.applications_dir, (fs::path(g_get_user_data_dir()) / "applications").string());

  setenv("APPIMAGE", "/home/a/Pellam-x86_64.AppImage", 1);
  auto packaged = scheme_registration_for_this_process("Pellam", {"pellam"});
  EXPECT_EQ(packaged.executable, "/home/a/Pellam-x86_64.AppImage");
  EXPECT_EQ(packaged.entry_name, "pellam_shell_tests-handler.desktop");

  if (previous) {
    setenv("APPIMAGE", previous->c_str(), 1);
  } else {
    unsetenv("APPIMAGE");
  }
}

}  // namespace
}  // namespace pellam::integration
