// Deep links: `pellam:` URLs on a command line, and what the running window
// does with them. The service keeps the URLs of the configured schemes found
// in an argument list and tells its listener; `open_deep_links` brings the
// window `main` forward and hands the page one sign-in event at most.
//
//   DeepLinkService links({"pellam"});
//   links.on_open_urls([](const auto& urls) { open_deep_links(urls, actions); });
//   links.handle_arguments({"/usr/bin/pellam", "pellam://sign-in"});
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellam::integration {

inline constexpr char kSignInEvent[] = "pellam://sign-in";
inline constexpr char kMainWindow[] = "main";

// An absolute URL as far as links need it.
struct DeepLink {
  std::string href;    // the argument after URL preprocessing
  std::string scheme;  // lower case
  std::optional<std::string>
      host;  // as written (an opaque host keeps its case); none: no authority
};

// Parses `text` as an absolute URL: leading and trailing C0 controls and
// spaces are trimmed and tabs and newlines removed first, as browsers do.
// Returns nothing for relative references and malformed input.
std::optional<DeepLink> parse_deep_link(std::string_view text);

// The sign-in link: scheme "pellam" and host exactly "sign-in"; its path,
// query and fragment do not matter.
bool is_sign_in_link(const DeepLink& link);

class DeepLinkService {
 public:
  using Listener = std::function<void(const std::vector<DeepLink>&)>;

  explicit DeepLinkService(std::vector<std::string> schemes);

  // Keeps, in order, the arguments that are absolute URLs of a configured
  // scheme. When there is at least one, they become the current links and
  // the listener (if any) hears of them. Other arguments are ignored.
  void handle_arguments(const std::vector<std::string>& argv);

  // The links of the last argument list that had any.
  const std::vector<DeepLink>& current() const { return current_; }

  // Installs the listener for later argument lists (replacing any earlier one).
  void on_open_urls(Listener listener) { listener_ = std::move(listener); }

 private:
  std::vector<std::string> schemes_;
  std::vector<DeepLink> current_;
  Listener listener_;
};

// What opening links does to the windows; the real ones post to the GTK main
// loop (see window_actions.h).
struct WindowActions {
  std::function<void()> focus_main;
  std::function<void(const std::string& label, const std::string& event,
                     const nlohmann::json& payload)>
      emit;
};

// Brings the window `main` forward whatever the links are, then emits the
// sign-in event (payload null) to `main` for the first sign-in link, and stops
// there: one event per call at most.
void open_deep_links(const std::vector<DeepLink>& urls, const WindowActions& actions);

}  // namespace pellam::integration
