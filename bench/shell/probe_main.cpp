// The real shell, started exactly as `pellam` starts, that reports when its
// first page has loaded (time and resident memory), when the first screen is
// ready, and then closes.
//
//   pellam-startup-probe             the sign-in form, for a window with no session
//   pellam-startup-probe signed-in   the workspace with its sidebar counts, for a
//                                    window whose session already exists: the probe
//                                    signs in through the shell's HTTP client
//                                    before the window opens and reports how long
//                                    that took, for the runner to take off
//
// Result lines on stdout: signin_ns=, then loaded_ns= rss_kb= and
// nav_ms= dcl_ms= load_ms= ready_ms= (wall-clock, ms since the epoch), then
// the smoothness figures.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "app/run.h"
#include "commands.h"
#include "process_memory.h"

namespace {

// Injected at document start: records when the first screen is ready (its
// condition holds in a frame) and the document's own timing marks.
constexpr char kReadyWatcher[] = R"JS(
(() => {
  const ready = READY_CONDITION;
  const stamp = () => performance.timeOrigin + performance.now();
  window.__pellamProbeReady = new Promise((resolve) => {
    const check = () => {
      if (!ready()) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        const at = stamp();
        const nav = performance.getEntriesByType("navigation")[0];
        const settle = () => {
          if (!nav || !nav.loadEventEnd) return setTimeout(settle, 20);
          const o = performance.timeOrigin;
          resolve(`nav_ms=${o.toFixed(1)} dcl_ms=${(o + nav.domContentLoadedEventEnd).toFixed(1)} ` +
                  `load_ms=${(o + nav.loadEventEnd).toFixed(1)} ready_ms=${at.toFixed(1)}`);
        };
        settle();
      });
    };
    const observer = new MutationObserver(check);
    observer.observe(document, { subtree: true, childList: true, attributes: true });
    check();
  });
})();
)JS";

constexpr char kSignInFormReady[] =
    "() => { const b = document.querySelector('form button[type=\"submit\"]'); "
    "return !!b && !b.disabled && !!document.querySelector('input[name=\"password\"]'); }";
// The sidebar's "All open" entry shows its count in an element of its own.
constexpr char kWorkspaceCountsReady[] =
    "() => /\\d/.test(document.querySelector('[data-nav-id=\"all_open\"] .nav-count')"
    "?.textContent ?? '')";

std::string watcher_for(const char* condition) {
  std::string script = kReadyWatcher;
  const std::string marker = "READY_CONDITION";
  script.replace(script.find(marker), marker.size(), condition);
  return script;
}

// Signs in through the shell's own HTTP client, so the window starts with a
// session; ends the probe when the server refuses.
void sign_in(const std::shared_ptr<pellam::bridge::ApiState>& api) {
  const char* password = std::getenv("PELLAM_DEMO_PASSWORD");
  nlohmann::json credentials = {{"email", "demo@pellam.test"},
                                {"password", password ? password : "pellam-demo"}};
  nlohmann::json args = {
      {"request",
       {{"method", "POST"},
        {"path", "/api/auth/sign-in/email"},
        {"headers", {{"content-type", "application/json"}, {"accept", "application/json"}}},
        {"body", {{"kind", "json"}, {"text", credentials.dump()}}}}}};
  long long started = pellam::bench::realtime_ns();
  std::promise<pellam::bridge::CommandOutcome> answered;
  pellam::bridge::run_command(api, "api_request", args, [&](pellam::bridge::CommandOutcome o) {
    answered.set_value(std::move(o));
  });
  pellam::bridge::CommandOutcome outcome = answered.get_future().get();
  if (!outcome.ok || !outcome.response || outcome.response->status != 200) {
    std::fprintf(stderr, "sign-in failed: %s\n",
                 outcome.ok && outcome.response ? std::to_string(outcome.response->status).c_str()
                                                : outcome.error.c_str());
    std::exit(1);
  }
  std::printf("signin_ns=%lld\n", pellam::bench::realtime_ns() - started);
  std::fflush(stdout);
}

void report_ready_then_quit(WebKitWebView* view) {
  webkit_web_view_call_async_javascript_function(
      view, "return await window.__pellamProbeReady;", -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        auto* view = WEBKIT_WEB_VIEW(source);
        g_autoptr(GError) error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(view, result, &error);
        if (!value) {
          std::fprintf(stderr, "no ready mark: %s\n", error ? error->message : "?");
          std::exit(1);
        }
        g_autofree char* text = jsc_value_to_string(value);
        g_object_unref(value);
        std::printf("%s\n", text);
        std::fflush(stdout);
        pellam::bench::report_and_quit_after_load(view);
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const bool signed_in = argc > 1 && std::strcmp(argv[1], "signed-in") == 0;
  static const std::string watcher =
      watcher_for(signed_in ? kWorkspaceCountsReady : kSignInFormReady);
  pellam::app::RunHooks hooks;
  if (signed_in) hooks.api_ready = sign_in;
  hooks.main_view_created = [](WebKitWebView* view) {
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(watcher.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  };
  hooks.first_page_loaded = [](WebKitWebView* view) {
    pellam::bench::mark_loaded();
    report_ready_then_quit(view);
  };
  return pellam::app::run_with(hooks);
}
