// The window shell: one WebKit context (the bundle's asset protocol, the
// network isolation, downloads, automation), the application windows with
// their command channel, and the WindowHost that other threads reach through
// ShellOptions::windows. GTK and WebKit are touched on the main thread only.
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
#include "window/window_host.h"

typedef struct _WebKitWebView WebKitWebView;

namespace pellam::shell {

struct ShellOptions {
  std::shared_ptr<bridge::ApiState> api;
  bool automation = false;  // WebDriver may drive the shell (test builds of the environment)
  bool dev_server = false;  // load the page from the development server instead of the bundle
  // Called when the window `main`'s view was created, before its first load.
  std::function<void(WebKitWebView*)> main_view_created;
  // Called once, when the first window's page has finished loading.
  std::function<void(WebKitWebView*)> first_page_loaded;
  // Attached to the shell while it lives: how other threads reach the windows.
  std::shared_ptr<WindowHostLink> windows;
};

class Shell {
 public:
  explicit Shell(ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Opens the window `main` on the application's root address.
  void open_main_window();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pellam::shell
