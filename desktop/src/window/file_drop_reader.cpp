/*
 * Reads dropped files and packs their contents into one JSON message for the page.
 * dropped_file_paths filters the URIs first; read_dropped_files then runs dropped_files_message on
 * a worker thread and posts the result to the main loop. A file that cannot be used is skipped, so
 * the message may hold fewer files than were dropped, or none.
 */
#include "window/file_drop_reader.h"

#include <gio/gio.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "window/main_thread.h"

namespace pellam::shell {

std::vector<std::string> dropped_file_paths(const char* const* uris) {
  std::vector<std::string> paths;
  // A null list gives an empty result, like a list with no entries.
  for (; uris && *uris; ++uris) {
    g_autofree char* path = g_filename_from_uri(*uris, nullptr, nullptr);
    if (path && g_file_test(path, G_FILE_TEST_IS_REGULAR)) paths.emplace_back(path);
  }
  return paths;
}

std::string dropped_files_message(int x, int y, const std::vector<std::string>& paths) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& path : paths) {
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GFileInfo) info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    // Checked before reading, so an oversized file is never loaded. If the size query fails, the
    // read below is still tried and reports its own error.
    if (info && static_cast<std::size_t>(g_file_info_get_size(info)) > kMaxDroppedFileBytes) {
      g_warning("dropped file left out, larger than %zu bytes: %s", kMaxDroppedFileBytes,
                path.c_str());
      continue;
    }
    g_autofree char* data = nullptr;
    gsize length = 0;
    g_autoptr(GError) error = nullptr;
    if (!g_file_get_contents(path.c_str(), &data, &length, &error)) {
      g_warning("dropped file left out: %s", error->message);
      continue;
    }
    // The guess uses both the name and the bytes.
    g_autofree char* guessed =
        g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(data), length, nullptr);
    g_autofree char* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
    g_autofree char* name = g_path_get_basename(path.c_str());
    g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(data), length);
    files.push_back({{"name", name},
                     {"type", mime && g_strcmp0(mime, "application/octet-stream") != 0 ? mime : ""},
                     {"data", encoded}});
  }
  nlohmann::json message = {{"x", x}, {"y", y}, {"files", std::move(files)}};
  // File names on disk need not be UTF-8, and a strict dump would throw on them, which on the
  // detached thread would end the process.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void read_dropped_files(int x, int y, std::vector<std::string> paths,
                        std::function<void(std::string message)> done) {
  // One short-lived thread per drop: drops are rare, and the files may be
  // large. The answer goes back through the main loop.
  std::thread([x, y, paths = std::move(paths), done = std::move(done)]() mutable {
    auto message = std::make_shared<std::string>(dropped_files_message(x, y, paths));
    // The shared pointer lets the const closure move the text out without copying megabytes.
    // Moving done takes what it holds, such as on_drop's view reference, to the main thread.
    post_to_main([message, done = std::move(done)] { done(std::move(*message)); });
  }).detach();
}

}  // namespace pellam::shell
