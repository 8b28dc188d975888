// The display-free half of file drops: which dropped URIs are local files,
// and the page's message with their contents, read off the main thread.
//
//   read_dropped_files(x, y, dropped_file_paths(uris), [](std::string message) { ... });
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pellam::shell {

// The local paths named by a text/uri-list: file: URIs of regular files, in
// order; anything else (other schemes, folders, missing files) is left out.
std::vector<std::string> dropped_file_paths(const char* const* uris);

// Files larger than this are left out of a drop (and logged): the page gets
// each file's bytes in one message.
inline constexpr std::size_t kMaxDroppedFileBytes = 100u * 1024 * 1024;

// The page's drop message, JSON {x, y, files: [{name, type, data}]} with data
// in base64 and type "" when unknown. Unreadable and oversized files are left
// out (and logged). Blocks on the disk: not for the main thread.
std::string dropped_files_message(int x, int y, const std::vector<std::string>& paths);

// Builds the message on a worker thread and hands it to `done` once, on the
// main thread (see main_thread.h).
void read_dropped_files(int x, int y, std::vector<std::string> paths,
                        std::function<void(std::string message)> done);

}  // namespace pellam::shell
