// Where a download goes: the user's Downloads folder, under the name the page
// suggested reduced to a safe base name, never over an existing file.
//
//   auto name = safe_download_name("../../etc/passwd");   // "passwd"
//   auto path = unique_download_path(downloads_dir, name); // "passwd (1)" if taken
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pellam::shell {

// The last path component of `suggested` (either separator), without control
// characters, leading dots or surrounding spaces, at most 255 bytes with the
// extension kept; "download" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `dir / name`, or the first free "stem (N).ext" when that is taken. Returns
// nullopt after 9999 taken names.
std::optional<std::filesystem::path> unique_download_path(
    const std::filesystem::path& dir, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists =
        [](const std::filesystem::path& p) {
          std::error_code ec;
          return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
        });

}  // namespace pellam::shell
