// The real window side of deep links, for the GTK shell: bringing the window
// `main` forward and emitting events to a window label, through the shell's
// host link. Both may be called from any thread; the work is posted to the
// GTK main loop, and dropped when the shell is gone.
#pragma once

#include <memory>

#include "integration/deep_links.h"
#include "window/window_host.h"

namespace pellam::integration {

WindowActions shell_window_actions(std::shared_ptr<shell::WindowHostLink> windows);

}  // namespace pellam::integration
