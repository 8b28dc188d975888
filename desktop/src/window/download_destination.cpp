/*
 * Hooks each download as it starts and picks its target path when WebKit asks for a destination.
 * Nothing is kept between downloads.
 */
#include "window/download_destination.h"

#include <webkit2/webkit2.h>

#include <string>

#include "window/downloads.h"

namespace pellam::shell {
namespace {

std::string downloads_folder() {
  // GLib returns null when no download directory is configured; the home folder's "Downloads" then
  // stands in.
  if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return special;
  return std::string(g_get_home_dir()) + "/Downloads";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::string dir = downloads_folder();
  g_mkdir_with_parents(dir.c_str(), 0700);
  // A missing suggestion is passed on as an empty name.
  auto path = unique_download_path(dir, safe_download_name(suggested ? suggested : ""));
  if (!path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  g_autofree char* file_uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  // Keeps a file that appears after the free name was chosen from being overwritten.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, file_uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void save_downloads_to_user_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace pellam::shell
