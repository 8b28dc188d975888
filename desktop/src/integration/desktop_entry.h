// Registering the application's URL schemes with the desktop: a desktop entry
// "<executable name>-handler.desktop" in the user's applications directory
// that opens the scheme's links with this executable, then
// `update-desktop-database <dir>` and `xdg-mime default <entry>
// x-scheme-handler/<scheme>`. Done on every start, so a moved executable is
// picked up.
//
//   auto registration = scheme_registration_for_this_process("Pellam", {"pellam"});
//   std::string error = register_url_schemes(registration);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pellam::integration {

struct SchemeRegistration {
  std::string applications_dir;  // "<user data dir>/applications"
  std::string entry_name;        // "<executable file name>-handler.desktop"
  std::string app_name;          // Name=
  std::string executable;        // the program, or the packaged image when APPIMAGE is set
  std::vector<std::string> schemes;
};

// The registration for the running executable (/proc/self/exe, or $APPIMAGE)
// under the user's data directory.
SchemeRegistration scheme_registration_for_this_process(std::string app_name,
                                                        std::vector<std::string> schemes);

// `path` as one argument of an Exec line: in double quotes, with the double
// quote, backtick, dollar and backslash escaped by a backslash and % doubled,
// so that no path can add arguments or field codes.
std::string quote_exec_argument(std::string_view path);

// The entry's Exec value (before key-file escaping): quoted executable + " %u".
std::string handler_exec_line(const SchemeRegistration& registration);

// Writes the entry, or edits an existing one in place: adds the schemes
// missing from MimeType and replaces Exec when it differs, keeping every
// other line. Creates the directory. Returns an error text, or "".
std::string write_desktop_entry(const SchemeRegistration& registration);

// Runs a program (found on PATH) with these arguments, no shell involved.
// Returns "" when it exits with status 0, else an error naming the command
// and its status (or why it could not start).
std::string run_program(const std::vector<std::string>& argv);

using ProgramRunner = std::function<std::string(const std::vector<std::string>& argv)>;

// The whole registration: the entry, update-desktop-database, then xdg-mime
// for each scheme. Stops at the first failure and returns its error text.
std::string register_url_schemes(const SchemeRegistration& registration,
                                 const ProgramRunner& run = run_program);

}  // namespace pellam::integration
