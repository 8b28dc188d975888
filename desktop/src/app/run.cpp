#include "app/run.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/config.h"
#include "app/sandbox.h"
#include "commands.h"
#include "integration/startup.h"
#include "integration/window_actions.h"
#include "window/assets.h"
#include "window/main_thread.h"
#include "window/shell.h"
#include "window/theme.h"
#include "window/toolkit_workarounds.h"

namespace pellam::app {
namespace {

constexpr int kStartupFailure = 101;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return kStartupFailure;
}

bool automation_requested() {
  const char* flag = std::getenv("PELLAM_AUTOMATION");
  return flag && std::strcmp(flag, "1") == 0;
}

// The process's own command line; main() leaves it to the start-up code.
std::vector<std::string> own_arguments() {
  std::vector<std::string> argv;
  g_autofree char* data = nullptr;
  gsize length = 0;
  if (g_file_get_contents("/proc/self/cmdline", &data, &length, nullptr)) {
    for (gsize start = 0; start < length;) {
      std::string arg(data + start);
      start += arg.size() + 1;
      argv.push_back(std::move(arg));
    }
  }
  return argv;
}

std::string current_dir() {
  g_autofree char* dir = g_get_current_dir();
  return dir;
}

// The setup hook: lets forwarded links reach the window, and registers the
// link schemes with the desktop. Runs first thing in the main loop, after the
// window `main` was created (or, under automation, before WebDriver asks for
// it). The registration writes the desktop entry and runs two programs, a
// few hundred milliseconds in all: it runs on a thread of its own, so the
// main loop serves the first page meanwhile; a failure ends the program as
// before.
struct SetupHook {
  integration::DeepLinkService* links;
  integration::WindowActions windows;
  std::string error;
};

gboolean run_setup_hook(gpointer data) {
  auto* hook = static_cast<SetupHook*>(data);
  integration::listen_for_links(*hook->links, hook->windows);
  std::thread([hook, registration = integration::scheme_registration_for_this_process(
                         config::kProductName, {config::kLinkScheme})] {
    std::string error = integration::register_url_schemes(registration);
    if (error.empty()) return;
    // Posted work never runs once the loop has ended, so `hook` is still alive here.
    shell::post_to_main([hook, error = std::move(error)] {
      hook->error = error;
      gtk_main_quit();
    });
  }).detach();
  return G_SOURCE_REMOVE;
}

}  // namespace

int run_with(const RunHooks& hooks) {
  const bool automation = automation_requested();
  // An inherited inspector address would open a debugging port into the page.
  if (!automation) unsetenv("WEBKIT_INSPECTOR_SERVER");
  shell::apply_process_workarounds();

  std::string error;
  auto api = bridge::make_api_state(config::kApiBaseUrl, &error, config::kCaFile);
  if (!api) return fail("HTTP client: " + error);
  if (hooks.api_ready) hooks.api_ready(api);

  // The generated context is plain constant data; checking it needs no deep stack.
  std::string bundle_error = shell::validate_bundle(shell::embedded_bundle());
  if (!bundle_error.empty()) {
    return fail("the generated context panicked during creation: " + bundle_error);
  }

  // One copy per session: a later launch hands its command line to the
  // running copy and ends here, before it needs a display or opens a window.
  integration::DeepLinkService links({config::kLinkScheme});
  // The windows, as the link service and the single-instance service reach
  // them: attached once the shell exists.
  auto windows = shell::WindowHostLink::make();
  const std::vector<std::string> argv = own_arguments();
  auto instance = integration::SingleInstance::claim({
      .app_id = config::kIdentifier,
      .argv = argv,
      .cwd = current_dir(),
      .on_second_launch =
          integration::second_launch_callback(links, integration::shell_window_actions(windows)),
      .bus_address = std::nullopt,
  });
  switch (instance.role()) {
    case integration::SingleInstance::Role::forwarded:
      return 0;
    case integration::SingleInstance::Role::failed:
      return fail("error while running Pellam: " + instance.error());
    case integration::SingleInstance::Role::primary:
    case integration::SingleInstance::Role::unprotected:
      break;
  }
  // Links on our own command line are remembered, not acted on: nobody
  // listens yet, and the window opens anyway.
  links.handle_arguments(argv);

  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("error while running Pellam: cannot open the display");
  }
  g_set_prgname(config::kBinaryName);
  g_set_application_name(config::kProductName);

  std::string sandbox_error = prepare_sandbox();
  if (!sandbox_error.empty()) return fail("error while running Pellam: " + sandbox_error);

  shell::ShellOptions options;
  options.api = std::move(api);
  options.automation = automation;
  options.dev_server = config::kDevServer;
  options.main_view_created = hooks.main_view_created;
  options.first_page_loaded = hooks.first_page_loaded;
  options.windows = windows;
  shell::follow_desktop_color_scheme();
  shell::Shell app_shell(std::move(options));
  // Under automation the WebDriver session asks for the window itself.
  if (!automation) app_shell.open_main_window();
  SetupHook hook{&links, integration::shell_window_actions(windows), {}};
  g_idle_add_full(G_PRIORITY_HIGH, run_setup_hook, &hook, nullptr);
  gtk_main();
  if (!hook.error.empty()) return fail("Failed to setup app: " + hook.error);
  return 0;
}

void run() { std::exit(run_with({})); }

}  // namespace pellam::app
