// Process start-up: builds the long-lived state, the shell and its window,
// then runs the GTK main loop until the last window closes.
//
//   int main() { pellam::app::run(); }
#pragma once

#include <functional>
#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace pellam::bridge {
class ApiState;
}

namespace pellam::app {

// Runs the application and ends the process with its exit status: 0 after
// the last window closed, 101 when start-up fails (with one line on stderr).
[[noreturn]] void run();

// Hooks for measuring the shell from the outside (benchmarks).
struct RunHooks {
  // The HTTP client exists; nothing else does yet.
  std::function<void(const std::shared_ptr<bridge::ApiState>&)> api_ready;
  // The window `main`'s view exists and is about to load its first page.
  std::function<void(WebKitWebView*)> main_view_created;
  std::function<void(WebKitWebView*)> first_page_loaded;
};

// The body of run(): returns the exit status instead of ending the process.
int run_with(const RunHooks& hooks);

}  // namespace pellam::app
