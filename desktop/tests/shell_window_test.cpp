// The shell in a real window (needs a display: scripts/test-all.d/40-e2e.sh
// runs it under its Xvfb): native events reach the page's callbacks through
// the command channel's primitives, in order, only on the addressed window;
// a file dragged in from another window reaches the page's drop handler; a
// later launch's sign-in link, handed over on a private session bus, reaches
// the page as one event.
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

// Xlib's macros (None, Bool, Status) clash with the test framework's names:
// its headers come after it.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/config.h"
#include "commands.h"
#include "integration/startup.h"
#include "integration/window_actions.h"
#include "window/events.h"
#include "window/file_drop.h"
#include "window/main_thread.h"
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
    options.windows = windows_;
    shell_ = std::make_unique<Shell>(std::move(options));
    shell_->open_main_window();
    ASSERT_TRUE(spin_until([&] { return view_ != nullptr; })) << "the page never loaded";
  }

  std::string received() {
    return run_js(view_, "return JSON.stringify(window.__got);").value_or("<no answer>");
  }

  std::shared_ptr<WindowHostLink> windows_ = WindowHostLink::make();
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
  std::thread([this] {
    windows_->emit("main", "pellam-test", {{"step", 1}, {"text", "quote \" and </script>"}});
    windows_->emit("window-9", "pellam-test", {{"step", "elsewhere"}});
    windows_->emit("main", "pellam-other", {{"step", "other name"}});
    windows_->emit("main", "pellam-test", {{"step", 2}});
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
  windows_->emit("main", "pellam-test", {{"step", 3}});
  windows_->emit("main", "pellam-marker", "end");
  ASSERT_TRUE(spin_until([&] { return received() != "[]"; }));
  EXPECT_EQ(received(), "[\"end\"]");
}

TEST_F(ShellWindowTest, SignInLinkFromASecondLaunchReachesThePageOnce) {
  // The page's own subscription, as the application root makes it, and one
  // to a marker event that closes the batch.
  auto listener = run_js(view_, R"JS(
    const ipc = window.__PELLAM_IPC__;
    window.__got = [];
    const handler = ipc.registerCallback((e) => window.__got.push(e.event + " " + JSON.stringify(e.payload)));
    await ipc.invoke("event_listen", { event: "pellam-test-end", target: { kind: "Any" }, handler });
    return await ipc.invoke("event_listen",
        { event: "pellam://sign-in", target: { kind: "Any" }, handler });)JS");
  ASSERT_TRUE(listener.has_value());

  // A private bus and private desktop directories for the registration. The
  // test bus unsets DISPLAY and replaces the bus address: both come back
  // afterwards, or the next web process could not open the display.
  struct PrivateDesktop {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    std::filesystem::path root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    PrivateDesktop() {
      for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME"}) {
        const char* value = g_getenv(name);
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      }
      g_test_dbus_up(bus);
      g_autofree char* tmp = g_dir_make_tmp("pellam-links-XXXXXX", nullptr);
      root = tmp ? tmp : "";
    }
    ~PrivateDesktop() {
      g_test_dbus_down(bus);
      g_object_unref(bus);
      if (!root.empty()) std::filesystem::remove_all(root);
      for (const auto& [name, value] : saved) {
        if (value)
          g_setenv(name.c_str(), value->c_str(), TRUE);
        else
          g_unsetenv(name.c_str());
      }
    }
  } desktop;
  ASSERT_FALSE(desktop.root.empty());
  const std::string address = g_test_dbus_get_bus_address(desktop.bus);
  const std::filesystem::path& root = desktop.root;
  g_setenv("XDG_CONFIG_HOME", (root / "config").c_str(), TRUE);

  {
    integration::DeepLinkService links({"pellam"});
    auto first = integration::SingleInstance::claim({config::kIdentifier,
                                                     {"pellam"},
                                                     "/",
                                                     integration::second_launch_callback(
                                                         links, integration::shell_window_actions(windows_)),
                                                     address});
    ASSERT_EQ(first.role(), integration::SingleInstance::Role::primary);
    integration::SchemeRegistration registration{(root / "applications").string(),
                                                 "pellam-handler.desktop",
                                                 "Pellam",
                                                 "/usr/bin/pellam",
                                                 {"pellam"}};
    ASSERT_EQ(integration::setup_deep_links(links, registration,
                                            integration::shell_window_actions(windows_)),
              "");
    EXPECT_TRUE(std::filesystem::exists(root / "applications" / "pellam-handler.desktop"));
    EXPECT_TRUE(std::filesystem::exists(root / "config" / "mimeapps.list"));

    // The later launch, on its own thread as a separate process would be.
    std::atomic<bool> forwarded = false;
    std::thread second([&] {
      auto copy = integration::SingleInstance::claim(
          {config::kIdentifier,
           {"pellam", "pellam://sign-in?from=reset", "pellam://sign-in"},
           "/",
           nullptr,
           address});
      forwarded = copy.role() == integration::SingleInstance::Role::forwarded;
      g_main_context_wakeup(nullptr);
    });
    bool arrived =
        spin_until([&] { return received().find("pellam://sign-in") != std::string::npos; });
    second.join();
    EXPECT_TRUE(forwarded);
    ASSERT_TRUE(arrived) << received();
    // Whatever the hand-over sent is queued before the marker.
    windows_->emit("main", "pellam-test-end", nullptr);
    ASSERT_TRUE(
        spin_until([&] { return received().find("pellam-test-end") != std::string::npos; }));
    EXPECT_EQ(received(), R"(["pellam://sign-in null","pellam-test-end null"])");
  }
}

// Moves the real pointer (XTest: the X server sees it as the user's hand).
void pointer_to(Display* x, int xpos, int ypos) {
  XTestFakeMotionEvent(x, -1, xpos, ypos, CurrentTime);
  XFlush(x);
}

void pointer_button(Display* x, bool down) {
  XTestFakeButtonEvent(x, 1, down ? True : False, CurrentTime);
  XFlush(x);
}

// Another application's window offering one file by drag, as a file manager
// does (text/uri-list with the file's URI), in its own process so the drop
// crosses the X server like a real one. Closed with the object.
struct DragSource {
  GPid pid = 0;
  int input = -1;
  int output = -1;
  bool ready = false;

  DragSource(const std::string& file_uri, int x, int y) {
    std::string xs = std::to_string(x), ys = std::to_string(y);
    const char* argv[] = {PELLAM_TEST_DRAG_SOURCE, file_uri.c_str(), xs.c_str(), ys.c_str(),
                          nullptr};
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT,
                                  nullptr, nullptr, &pid, &input, &output, nullptr, nullptr)) {
      return;
    }
    // One line, "ready", once its window is mapped (at most ten seconds).
    pollfd wait_for{output, POLLIN, 0};
    if (poll(&wait_for, 1, 10000) != 1) return;
    char buffer[16] = {};
    ssize_t got = read(output, buffer, sizeof buffer - 1);
    ready = got > 0 && std::string(buffer).rfind("ready", 0) == 0;
  }
  ~DragSource() {
    if (input >= 0) close(input);
    if (output >= 0) close(output);
    if (pid > 0) {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
      g_spawn_close_pid(pid);
    }
  }
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;
};

// A real drag through GTK and XDND from another process, not a synthesised
// page event: the page's drop handler gets the file itself. Its path stays
// private (no uri-list), as in a browser.
TEST_F(ShellWindowTest, FileDroppedFromAnotherWindowReachesThePageDropHandler) {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display)) GTEST_SKIP() << "drives the pointer through XTest (X11 only)";
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x, &event_base, &error_base, &major, &minor)) {
    GTEST_SKIP() << "the X server has no XTest extension";
  }

  g_autofree char* dir = g_dir_make_tmp("pellam-drop-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  std::string file = std::string(dir) + "/letter from the ministry.txt";
  std::ofstream(file) << "Dear constituent";
  g_autofree char* file_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);

  // What an upload area on a page does: accept the drag, read the dropped files.
  ASSERT_TRUE(run_js(view_, R"JS(
    window.__got = null;
    document.addEventListener("dragover", (e) => e.preventDefault());
    document.addEventListener("drop", async (e) => {
      e.preventDefault();
      const uris = e.dataTransfer.getData("text/uri-list");
      const files = [...e.dataTransfer.files];
      window.__got = { uris, files: await Promise.all(files.map(async (f) => ({ name: f.name, type: f.type, text: await f.text() }))) };
    });
    return true;)JS"));

  constexpr int kSourceX = 40, kSourceY = 860;
  DragSource source(file_uri, kSourceX, kSourceY);
  ASSERT_TRUE(source.ready) << "the drag source did not start";
  int sx = kSourceX, sy = kSourceY, vx = 0, vy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view_)), &vx, &vy);

  // Press on the source, move in steps into the middle of the page, release;
  // the main loop runs between steps so GTK sees each motion.
  auto settle = [] {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    spin_until([&] { return std::chrono::steady_clock::now() > until; });
  };
  pointer_to(x, sx + 60, sy + 60);
  settle();
  pointer_button(x, true);
  settle();
  const int tx = vx + 640, ty = vy + 400;
  for (int step = 1; step <= 20; ++step) {
    pointer_to(x, sx + 60 + (tx - sx - 60) * step / 20, sy + 60 + (ty - sy - 60) * step / 20);
    settle();
  }
  // Linger over the page as a hand does: WebKit answers each motion from the
  // web process, and a release before the page accepted the drag is no drop.
  for (int wiggle = 0; wiggle < 6; ++wiggle) {
    pointer_to(x, tx + wiggle % 2, ty);
    settle();
    settle();
  }
  pointer_button(x, false);

  EXPECT_TRUE(spin_until([&] { return received() != "null"; }, std::chrono::seconds(10)))
      << "the page's drop handler never ran";
  EXPECT_EQ(
      received(),
      R"({"uris":"","files":[{"name":"letter from the ministry.txt","type":"text/plain","text":"Dear constituent"}]})");

  std::remove(file.c_str());
  g_rmdir(dir);
}

TEST_F(ShellWindowTest, ClosingTheLastWindowEndsTheMainLoopAndReleasesItOnce) {
  // As the user closing it: GTK destroys the toplevel, the shell drops the
  // window and quits the main loop; the shell, destroyed later, must not
  // release that window again.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  ASSERT_TRUE(GTK_IS_WINDOW(toplevel));
  g_idle_add_once([](gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }, toplevel);
  bool timed_out = false;
  guint bound = g_timeout_add_seconds(
      20,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  gtk_main();
  ASSERT_FALSE(timed_out) << "closing the last window did not end the main loop";
  g_source_remove(bound);
  view_ = nullptr;

  // Requests for the closed window are dropped; posts keep their order, so
  // the marker runs after both.
  windows_->focus("main");
  windows_->emit("main", "pellam-test", {{"step", 1}});
  bool marker = false;
  post_to_main([&marker] { marker = true; });
  EXPECT_TRUE(spin_until([&] { return marker; }));
}

TEST(DroppedFilePaths, KeepsLocalRegularFilesInOrder) {
  g_autofree char* dir = g_dir_make_tmp("pellam-paths-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string first = std::string(dir) + "/a b%.pdf";
  const std::string second = std::string(dir) + "/notes.txt";
  std::ofstream(first) << "1";
  std::ofstream(second) << "2";
  auto uri = [](const std::string& path) {
    g_autofree char* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return std::string(text);
  };
  const std::string uris[] = {
      uri(second),                      // kept
      "https://example.org/file.txt",   // not local
      uri(dir),                         // a folder
      uri(std::string(dir) + "/gone"),  // missing
      "not a uri",
      uri(first),  // kept, percent-encoded name decoded
  };
  std::vector<const char*> list;
  for (const auto& u : uris) list.push_back(u.c_str());
  list.push_back(nullptr);
  EXPECT_EQ(dropped_file_paths(list.data()), (std::vector<std::string>{second, first}));
  EXPECT_TRUE(dropped_file_paths(nullptr).empty());
  std::remove(first.c_str());
  std::remove(second.c_str());
  g_rmdir(dir);
}

}  // namespace
}  // namespace pellam::shell
