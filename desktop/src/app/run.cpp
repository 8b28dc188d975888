#include "app/run.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/config.h"
#include "app/sandbox.h"
#include "commands.h"
#include "window/assets.h"
#include "window/shell.h"
#include "window/theme.h"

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

}  // namespace

int run_with(const RunHooks& hooks) {
  const bool automation = automation_requested();
  // An inherited inspector address would open a debugging port into the page.
  if (!automation) unsetenv("WEBKIT_INSPECTOR_SERVER");
  // Some GPU drivers show a blank window with the DMA-BUF renderer.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);

  std::string error;
  auto api = bridge::make_api_state(config::kApiBaseUrl, &error);
  if (!api) return fail("HTTP client: " + error);

  // The generated context is plain constant data; checking it needs no deep stack.
  std::string bundle_error = shell::validate_bundle(shell::embedded_bundle());
  if (!bundle_error.empty()) {
    return fail("the generated context panicked during creation: " + bundle_error);
  }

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
  options.first_page_loaded = hooks.first_page_loaded;
  shell::follow_desktop_color_scheme();
  shell::Shell app_shell(std::move(options));
  // Under automation the WebDriver session asks for the window itself.
  if (!automation) app_shell.open_main_window();
  gtk_main();
  return 0;
}

void run() { std::exit(run_with({})); }

}  // namespace pellam::app
