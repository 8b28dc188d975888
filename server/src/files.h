// The server's own files: the database and its side files, uploaded
// documents and the mail outbox hold people's cases and password reset links,
// so everything the server creates is for the user it runs as only (folders
// 0700, files 0600), whatever the umask it was started with.
//
//   files::private_dirs(dir, ec);                 // creates what is missing, 0700
//   files::write_private(path, bytes);            // creates or replaces, 0600
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace pellam::files {

// Creates `dir` and any missing parents as 0700. Folders that already exist
// keep their mode. False (with `ec`) when one cannot be made.
bool private_dirs(const std::filesystem::path& dir, std::error_code& ec);

// Creates `path` empty with mode 0600 when it does not exist yet; an
// existing file is left as it is. False when it cannot be created.
bool create_private(const std::filesystem::path& path);

// Creates `path`, which must not exist yet, with mode 0600 and opens it for
// writing; -1 when it cannot be created.
int open_private_new(const std::filesystem::path& path);

// Writes all of `data` to `fd`. False on any failure.
bool write_all(int fd, const char* data, size_t size);

// Writes `data` to `path` (0600, created or truncated). False on any failure.
bool write_private(const std::filesystem::path& path, std::string_view data);

}  // namespace pellam::files
