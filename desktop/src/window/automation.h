// WebDriver sessions: with automation allowed, a WebDriver client may start a
// session on the context and ask for new browsing contexts, each of which is
// a real application window opened by the shell.
//
//   shell_windows.open_for_automation = [&] { return open_window(...); };
//   allow_automation(context, shell_windows.open_for_automation);
#pragma once

#include <functional>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace pellam::shell {

// Opens a shown window controlled by automation and returns its view.
using AutomationWindowOpener = std::function<WebKitWebView*()>;

// Allows automation on `context` (before its first web process starts) and
// answers each session's "create-web-view" with `open_window`, which must
// outlive the context.
void allow_automation(WebKitWebContext* context, const AutomationWindowOpener& open_window);

}  // namespace pellam::shell
