// Sends every download of a web context to the user's Downloads folder (made
// when missing), under a safe base name of the suggested one and never over
// an existing file; a download with no free name left is cancelled. The
// naming rules themselves are in downloads.h.
//
//   save_downloads_to_user_folder(context);
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace pellam::shell {

void save_downloads_to_user_folder(WebKitWebContext* context);

}  // namespace pellam::shell
