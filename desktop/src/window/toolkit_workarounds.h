// Where WebKitGTK or GTK misbehave for this application, and what the shell
// does about it, in one place. Each entry names the release it was seen on
// and when it can go; check them again on every WebKitGTK upgrade.
//
//   apply_process_workarounds();           // before gtk_init
//   apply_settings_workarounds(settings);  // on the views' settings
//   apply_view_workarounds(view);          // on every new web view
#pragma once

typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebView WebKitWebView;

namespace pellam::shell {

// DMA-BUF renderer (seen on WebKitGTK 2.50.6, Debian 12): some GPU drivers,
// and Xvfb, show a blank window with it, and WebDriver's own screenshot never
// answers without it. Switched off unless the environment says otherwise.
// Can go when the renderer falls back by itself on such displays.
void apply_process_workarounds();

// View transitions (seen on WebKitGTK 2.50.6): they need the compositor, and
// with hardware acceleration off this (UI) process crashes on the page's
// first startViewTransition. Without the feature the page navigates without
// the animation. Can go when a release draws them without acceleration, or
// when the shell turns acceleration back on.
void apply_settings_workarounds(WebKitSettings* settings);

// File drops (seen on WebKitGTK 2.50.6): a drop of desktop files reaches the
// page with its types but without its files, so the shell reads them and
// dispatches the drop itself (file_drop.h). Can go when a release hands the
// page the File objects itself.
void apply_view_workarounds(WebKitWebView* view);

}  // namespace pellam::shell
