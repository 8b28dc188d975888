// The shell in a real window (needs a display: scripts/test-all.d/40-e2e.sh
// runs it under its Xvfb): native events reach the page's callbacks through
// the command channel's primitives, in order, only on the addressed window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/config.h"
#include "commands.h"
#include "window/events.h"
#include "window/shell.h"

namespace pellam::shell {
namespace {

// Runs the main loop until `done` holds, at most `timeout`.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

// Runs an async function body in the page and returns its result as a string.
std::optional<std::string> run_js(WebKitWebView* view, const std::string& body) {
  struct State {
    bool done = false;
    std::optional<std::string> value;
  } state;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* s = static_cast<State*>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          g_autofree char* text = jsc_value_to_string(value);
          s->value = text;
        } else {
          ADD_FAILURE() << "script failed: " << (error ? error->message : "?");
        }
        s->done = true;
      },
      &state);
  if (!spin_until([&] { return state.done; })) return std::nullopt;
  return state.value;
}

class ShellWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  }

  void SetUp() override {
    ShellOptions options;
    options.api = bridge::make_api_state(config::kApiBaseUrl);
    options.first_page_loaded = [this](WebKitWebView* v) { view_ = v; };
    shell_ = std::make_unique<Shell>(std::move(options));
    shell_->open_main_window();
    ASSERT_TRUE(spin_until([&] { return view_ != nullptr; })) << "the page never loaded";
  }

  std::string received() {
    return run_js(view_, "return JSON.stringify(window.__got);").value_or("<no answer>");
  }

  std::unique_ptr<Shell> shell_;
  WebKitWebView* view_ = nullptr;
};

TEST_F(ShellWindowTest, EventsReachTheirListenersInOrder) {
  auto listener = run_js(view_, R"JS(
    const ipc = window.__PELLAM_IPC__;
    window.__got = [];
    window.__handler = ipc.registerCallback((e) => window.__got.push(e));
    return await ipc.invoke("event_listen",
        { event: "pellam-test", target: { kind: "Any" }, handler: window.__handler });)JS");
  ASSERT_TRUE(listener.has_value());
  const std::string id = *listener;

  // From another thread, as the single-instance service will: an event for
  // another window and another event name must not arrive; the last one
  // marks the end of the batch.
  std::thread([] {
    emit_event("main", "pellam-test", {{"step", 1}, {"text", "quote \" and </script>"}});
    emit_event("window-9", "pellam-test", {{"step", "elsewhere"}});
    emit_event("main", "pellam-other", {{"step", "other name"}});
    emit_event("main", "pellam-test", {{"step", 2}});
  }).join();
  ASSERT_TRUE(spin_until([&] { return received().find("\"step\":2") != std::string::npos; }))
      << received();
  EXPECT_EQ(received(), "[{\"event\":\"pellam-test\",\"id\":" + id +
                            ",\"payload\":{\"step\":1,\"text\":\"quote \\\" and </script>\"}},"
                            "{\"event\":\"pellam-test\",\"id\":" +
                            id + ",\"payload\":{\"step\":2}}]");

  // After unlisten nothing more arrives (checked against a second listener's marker).
  auto unlisten = run_js(view_,
                         "return JSON.stringify(await window.__PELLAM_IPC__.invoke("
                         "'event_unlisten', { event: 'pellam-test', eventId: " +
                             id + " }));");
  EXPECT_EQ(unlisten, "null");
  ASSERT_TRUE(run_js(view_, R"JS(
    window.__got = [];
    const h = window.__PELLAM_IPC__.registerCallback((e) => window.__got.push(e.payload));
    return await window.__PELLAM_IPC__.invoke("event_listen", { event: "pellam-marker", handler: h });)JS"));
  emit_event("main", "pellam-test", {{"step", 3}});
  emit_event("main", "pellam-marker", "end");
  ASSERT_TRUE(spin_until([&] { return received() != "[]"; }));
  EXPECT_EQ(received(), "[\"end\"]");
}

}  // namespace
}  // namespace pellam::shell
