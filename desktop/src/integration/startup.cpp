#include "integration/startup.h"

#include "integration/window_actions.h"

namespace pellam::integration {

SingleInstance::Callback second_launch_callback(DeepLinkService& links) {
  return [&links](std::vector<std::string> argv, std::string) {
    links.handle_arguments(argv);
    focus_main();
  };
}

std::string setup_deep_links(DeepLinkService& links, const SchemeRegistration& registration) {
  if (std::string error = register_url_schemes(registration); !error.empty()) return error;
  links.on_open_urls(
      [](const std::vector<DeepLink>& urls) { open_deep_links(urls, shell_window_actions()); });
  return "";
}

}  // namespace pellam::integration
