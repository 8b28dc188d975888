/*
 * Joins the link service to the window actions. The second-launch callback keeps `links` by
 * reference, so the service must outlive it, while both callbacks own their copy of the window
 * actions.
 */
#include "integration/startup.h"

namespace pellam::integration {

SingleInstance::Callback second_launch_callback(DeepLinkService& links, WindowActions windows) {
  return [&links, windows = std::move(windows)](std::vector<std::string> argv, std::string) {
    links.handle_arguments(argv);
    if (windows.focus_main) windows.focus_main();
  };
}

void listen_for_links(DeepLinkService& links, WindowActions windows) {
  links.on_open_urls([windows = std::move(windows)](const std::vector<DeepLink>& urls) {
    open_deep_links(urls, windows);
  });
}

std::string setup_deep_links(DeepLinkService& links, const SchemeRegistration& registration,
                             WindowActions windows) {
  // Registration comes first, so a failure returns with no listener installed.
  if (std::string error = register_url_schemes(registration); !error.empty()) return error;
  listen_for_links(links, std::move(windows));
  return "";
}

}  // namespace pellam::integration
