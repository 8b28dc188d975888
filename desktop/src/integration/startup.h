// The shell's own start-up pieces of single instance and deep links: what the
// running copy does when a later launch hands over its command line, and the
// setup hook that registers the link schemes and starts listening for links.
#pragma once

#include <string>

#include "integration/deep_links.h"
#include "integration/desktop_entry.h"
#include "integration/single_instance.h"

namespace pellam::integration {

// The second-launch callback: the forwarded arguments go to the link service
// (which may open links), then the window `main` comes forward. The working
// directory is not used.
SingleInstance::Callback second_launch_callback(DeepLinkService& links, WindowActions windows);

// Installs the open-URL listener: forwarded links go to open_deep_links on
// `windows`.
void listen_for_links(DeepLinkService& links, WindowActions windows);

// The setup hook in one call: registers the schemes with the desktop, then installs the
// open-URL listener (open_deep_links on `windows`). Returns the
// registration's error text (and installs nothing), or "".
std::string setup_deep_links(DeepLinkService& links, const SchemeRegistration& registration,
                             WindowActions windows);

}  // namespace pellam::integration
