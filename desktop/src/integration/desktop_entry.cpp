/*
 * Builds a registration from the running process, turns it into a desktop entry on disk, then has
 * external tools make that entry the handler for each scheme. Errors travel as text, with an empty
 * string for success, so each step can stop the chain by returning what it got. An existing entry
 * is edited through GLib's key file parser and rewritten only when something differs, which keeps
 * repeated starts cheap.
 */
#include "integration/desktop_entry.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pellam::integration {
namespace {

constexpr char kGroup[] = "Desktop Entry";

std::string mime_type_for(const std::string& scheme) { return "x-scheme-handler/" + scheme; }

// For error messages only: arguments are not quoted, so the result must not be used as a command
// line.
std::string joined(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

std::string first_line(const char* text) {
  if (!text) return "";
  std::string line(text, std::strcspn(text, "\n"));
  while (!line.empty() && g_ascii_isspace(line.back())) line.pop_back();
  return line;
}

// A fresh entry, in the documented key order; Exec is set through the key
// file so that its value is escaped as key files require.
std::string fresh_entry(const SchemeRegistration& r) {
  std::string mime;
  for (const auto& s : r.schemes) {
    if (!mime.empty()) mime += ';';
    mime += mime_type_for(s);
  }
  g_autoptr(GKeyFile) file = g_key_file_new();
  // The empty Name and Exec lines hold the places of those keys: setting a key that exists
  // replaces its value where it stands, while a new key would go to the end of the group.
  std::string text = std::string("[") + kGroup + "]\nType=Application\nName=\nExec=\n" +
                     "Terminal=false\nMimeType=" + mime + "\nNoDisplay=true\n";
  g_key_file_load_from_data(file, text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr);
  g_key_file_set_string(file, kGroup, "Name", r.app_name.c_str());
  g_key_file_set_string(file, kGroup, "Exec", handler_exec_line(r).c_str());
  gsize length = 0;
  g_autofree char* data = g_key_file_to_data(file, &length, nullptr);
  return std::string(data, length);
}

}  // namespace

SchemeRegistration scheme_registration_for_this_process(std::string app_name,
                                                        std::vector<std::string> schemes) {
  SchemeRegistration r;
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  std::string executable = exe ? exe : g_get_prgname() ? g_get_prgname() : "pellam";
  g_autofree char* base = g_path_get_basename(executable.c_str());
  // The entry is named after the real executable even when APPIMAGE supplies the path to run:
  // /usr/bin/pellam gives pellam-handler.desktop.
  r.entry_name = std::string(base) + "-handler.desktop";
  const char* image = std::getenv("APPIMAGE");
  r.executable = image && *image ? image : executable;
  g_autofree char* dir = g_build_filename(g_get_user_data_dir(), "applications", nullptr);
  r.applications_dir = dir;
  r.app_name = std::move(app_name);
  r.schemes = std::move(schemes);
  return r;
}

// The path /opt/50%/a$b becomes "/opt/50%%/a\$b", quotes included. Key-file escaping comes on top
// of this when the value is stored, and doubles the backslash.
std::string quote_exec_argument(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

std::string handler_exec_line(const SchemeRegistration& r) {
  // The %u stays outside the quotes and is not doubled, so the launcher still replaces it with the
  // link.
  return quote_exec_argument(r.executable) + " %u";
}

std::string write_desktop_entry(const SchemeRegistration& r) {
  if (g_mkdir_with_parents(r.applications_dir.c_str(), 0755) != 0) {
    return "cannot create " + r.applications_dir + ": " + g_strerror(errno);
  }
  g_autofree char* path =
      g_build_filename(r.applications_dir.c_str(), r.entry_name.c_str(), nullptr);

  std::string text;
  g_autofree char* existing = nullptr;
  gsize existing_length = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(path, &existing, &existing_length, &error)) {
    // Only a missing file leads to a fresh entry. Any other read error ends here, so an entry that
    // exists but cannot be read is not overwritten.
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      return std::string("cannot read ") + path + ": " + error->message;
    }
    text = fresh_entry(r);
  } else {
    g_autoptr(GKeyFile) file = g_key_file_new();
    // Without these two flags the parser would drop comments and translations for other locales,
    // and writing the data back would lose them.
    if (!g_key_file_load_from_data(
            file, existing, existing_length,
            static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
            &error)) {
      return std::string("cannot read ") + path + ": " + error->message;
    }
    bool changed = false;
    gsize count = 0;
    // With no MimeType key the count stays 0 and the loop below does not run, so each configured
    // scheme is then added.
    g_auto(GStrv) types = g_key_file_get_string_list(file, kGroup, "MimeType", &count, nullptr);
    std::vector<std::string> mime;
    for (gsize i = 0; i < count; ++i) mime.emplace_back(types[i]);
    for (const auto& s : r.schemes) {
      if (std::find(mime.begin(), mime.end(), mime_type_for(s)) == mime.end()) {
        mime.push_back(mime_type_for(s));
        changed = true;
      }
    }
    if (changed) {
      // These pointers borrow from the strings in mime, which must not change until the list has
      // been stored.
      std::vector<const char*> list;
      for (const auto& m : mime) list.push_back(m.c_str());
      g_key_file_set_string_list(file, kGroup, "MimeType", list.data(), list.size());
    }
    const std::string exec = handler_exec_line(r);
    // Reading undoes the key-file escaping, so the value compares directly with the unescaped
    // line. Comparing raw text would see a difference on every start for a path that needs a
    // backslash.
    g_autofree char* current = g_key_file_get_string(file, kGroup, "Exec", nullptr);
    if (!current || exec != current) {
      g_key_file_set_string(file, kGroup, "Exec", exec.c_str());
      changed = true;
    }
    if (!changed) return "";
    gsize length = 0;
    g_autofree char* data = g_key_file_to_data(file, &length, nullptr);
    text.assign(data, length);
  }
  // Written whole or not at all: a crash mid-write never leaves half an entry.
  g_clear_error(&error);
  if (!g_file_set_contents_full(path, text.c_str(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    return std::string("cannot write ") + path + ": " + error->message;
  }
  return "";
}

std::string run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return "no program to run";
  std::vector<char*> args;
  // The pointers borrow from argv, which outlives the synchronous call; the array must end with a
  // null pointer.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  int status = 0;
  g_autoptr(GError) error = nullptr;
  // Success here means only that the program started and was waited for; its own result is in
  // status. Standard output is captured because a null pointer would let the child write to this
  // process's output.
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &status, &error)) {
    return "cannot run " + argv[0] + ": " + error->message;
  }
  std::string failure;
  // The wait status is encoded, so it needs the macros: on Linux, exit status 3 arrives as 768 and
  // a kill by signal 9 as 9.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status)) {
    failure = joined(argv) + " exited with status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    failure = joined(argv) + " was killed by signal " + std::to_string(WTERMSIG(status));
  } else {
    failure = joined(argv) + " ended with wait status " + std::to_string(status);
  }
  std::string said = first_line(err);
  if (!said.empty()) failure += " (" + said + ")";
  return failure;
}

std::string register_url_schemes(const SchemeRegistration& r, const ProgramRunner& run) {
  // The order matters: the entry must be on disk before the database is rebuilt from its directory
  // and before xdg-mime names it as a default.
  if (std::string error = write_desktop_entry(r); !error.empty()) return error;
  if (std::string error = run({"update-desktop-database", r.applications_dir}); !error.empty()) {
    return error;
  }
  for (const auto& s : r.schemes) {
    // A failure here leaves the entry and the defaults already set for earlier schemes in place;
    // the next call goes through all the steps again.
    if (std::string error = run({"xdg-mime", "default", r.entry_name, mime_type_for(s)});
        !error.empty()) {
      return error;
    }
  }
  return "";
}

}  // namespace pellam::integration
