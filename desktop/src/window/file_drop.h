// Files dragged onto a window from the desktop (a file manager, the desktop
// itself) reach the page as a `drop` event whose dataTransfer holds them as
// File objects, so an upload area works as it does in a browser.
//
// The web view of this WebKitGTK release hands the page such a drop with its
// types but without its files, so the shell takes over drops that carry local
// files: it reads them off the main thread and dispatches the drop in the
// page at the pointer. Drops without local files (links, text) are left to
// the web view.
//
//   pellam::shell::handle_file_drops(view);  // once, right after creating it
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "window/file_drop_reader.h"

namespace pellam::shell {

// Takes over file drops on `view` for the life of the view. Main thread only.
void handle_file_drops(WebKitWebView* view);

// The page-side function (run with `drop`: JSON {x, y, files: [{name, type,
// data}]}, data in base64) that builds the files and dispatches the event.
std::string_view file_drop_function();

}  // namespace pellam::shell
