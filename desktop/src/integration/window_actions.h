// The real window side of deep links, for the GTK shell: bringing the window
// `main` forward and emitting events to a window label. Both may be called
// from any thread; the work is posted to the GTK main loop.
#pragma once

#include "integration/deep_links.h"

namespace pellam::integration {

// Un-minimises, shows and presents the window labelled `main` (the shell
// names each window's role after its label). Nothing happens when there is
// no such window.
void focus_main();

// focus_main and the shell's event emitter.
WindowActions shell_window_actions();

}  // namespace pellam::integration
