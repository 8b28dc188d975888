// The window shell: one WebKit context with the bundle's asset protocol, the
// application windows, the command channel and the automation hooks.
// GTK and WebKit are touched on the main thread only.
//
//   Shell shell(options);
//   shell.open_main_window();   // unless an automation session opens it
//   gtk_main();
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands.h"
#include "window/permissions.h"

typedef struct _WebKitWebView WebKitWebView;

namespace pellam::shell {

struct ShellOptions {
  std::shared_ptr<bridge::ApiState> api;
  bool automation = false;  // WebDriver may drive the shell (test builds of the environment)
  bool dev_server = false;  // load the page from the development server instead of the bundle
  // Called once, when the first window's page has finished loading.
  std::function<void(WebKitWebView*)> first_page_loaded;
};

class Shell {
 public:
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Opens the window `main` on the application's root address.
  void open_main_window();

  // Delivers an event to the listeners of the windows labelled `label`.
  void emit(const std::string& label, const std::string& event, const nlohmann::json& payload);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pellam::shell
