// Light or dark: follows the desktop's colour-scheme preference (the
// settings portal on the session bus), now and when it changes. Without a
// portal the GTK theme's own choice stands.
#pragma once

namespace pellam::shell {

// Starts following the preference. Main thread; returns at once.
void follow_desktop_color_scheme();

}  // namespace pellam::shell
