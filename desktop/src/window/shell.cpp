/*
 * Builds one WebKit context and one settings object, then opens GTK windows that share them. Each
 * window wires its web view's signals to the handlers here: script messages go to the command
 * channel, navigations to a verdict function, and load progress to the listener bookkeeping.
 * Events travel the other way, from the host interface through a window's listeners into a script
 * call in its page. Closing a window runs through GTK's "destroy" signal, which removes the owning
 * object and ends the main loop after the last one. The context, the channel and the settings must
 * be complete before the first window opens.
 */
#include "window/shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "app/config.h"
#include "trace.h"
#include "window/asset_protocol.h"
#include "window/automation.h"
#include "window/command_channel.h"
#include "window/download_destination.h"
#include "window/events.h"
#include "window/icon.h"
#include "window/ipc_scripts.h"
#include "window/navigation.h"
#include "window/network_isolation.h"
#include "window/toolkit_workarounds.h"

namespace pellam::shell {

// One application window: owns its GTK window, web view and content manager
// (a reference to each) and the signal handlers it connected, and releases
// them all in its destructor, handlers first. Closing the window destroys
// the GTK window, whose "destroy" asks the shell to drop its Window.
class Window {
 public:
  Window(Shell::Impl& shell, std::string label, WebKitWebView* related,
         bool controlled_by_automation);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  Window(Window&&) = delete;
  Window& operator=(Window&&) = delete;

  Shell::Impl& shell;
  // Used for command permissions, for addressing events and for focus, so it stays fixed for the
  // window's life.
  const std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* ucm = nullptr;
  // What the current document listens to; emptied each time a new document is committed.
  EventListeners listeners;

 private:
  // Connects with this object as user data and records the handler, so that the destructor can
  // disconnect it.
  void connect(gpointer instance, const char* signal, GCallback callback);

  struct Handler {
    gpointer instance;
    gulong id;
  };
  std::vector<Handler> handlers_;
};

// State shared by all windows. It is also the host that a WindowHostLink calls, so focus and emit
// run on the main thread.
struct Shell::Impl : WindowHost {
  ShellOptions options;
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  std::vector<std::string> origins;
  std::unique_ptr<CommandChannel> channel;
  // Held by pointer because a Window's address is the user data of its signal handlers and must
  // not change when the vector grows.
  std::vector<std::unique_ptr<Window>> windows;
  AutomationWindowOpener open_for_automation;
  // The window "main" counts as the first, so the generated labels begin with "window-2".
  int next_window_number = 2;
  bool any_window_opened = false;
  bool first_load_reported = false;

  std::string root_uri() const {
    return options.dev_server ? config::kDevServerUrl : std::string(config::kBundleOrigin) + "/";
  }
  std::string next_window_label() { return "window-" + std::to_string(next_window_number++); }
  Window& open_window(std::string label, WebKitWebView* related, bool controlled_by_automation);
  // Drops `w`, whose GTK window is being destroyed; quits when it was the last.
  void window_destroyed(Window* w);

  void focus(std::string_view label) override;
  void emit(std::string_view label, std::string_view event, const nlohmann::json& payload) override;
};

namespace {

// ---- command channel ------------------------------------------------------

gboolean on_command(WebKitUserContentManager*, JSCValue* message,
                    WebKitScriptMessageReply* reply, gpointer user_data) {
  auto* w = static_cast<Window*>(user_data);
  bridge::trace_mark("channel.received");
  // The channel gets the label and the view along with the message because the permission to call
  // a command depends on the window and its document.
  w->shell.channel->handle({w->label, w->view, w->listeners}, message, reply);
  return TRUE;
}

// ---- navigation and windows ------------------------------------------------

void open_externally(Window* w, const char* uri) {
  // A failed launch is only logged; the caller drops the navigation either way.
  g_autoptr(GError) error = nullptr;
  if (!gtk_show_uri_on_window(GTK_WINDOW(w->window), uri, GDK_CURRENT_TIME, &error)) {
    g_message("cannot open %s: %s", uri, error ? error->message : "unknown error");
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
  auto* w = static_cast<Window*>(user_data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's default (display or download)
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool gesture = webkit_navigation_action_is_user_gesture(action);
  // `gesture` tells the verdict functions whether the user caused the navigation or a script did.
  NavigationVerdict verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                  ? decide_new_window(uri, w->shell.origins, gesture)
                                  : decide_navigation(uri, w->shell.origins, gesture);
  // Each verdict settles the decision once, and the TRUE below then keeps WebKit from applying its
  // default as well.
  switch (verdict) {
    case NavigationVerdict::load:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::open_externally:
      open_externally(w, uri);
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer user_data) {
  auto* w = static_cast<Window*>(user_data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Null tells WebKit to create no window, so the page's request ends here.
  if (decide_new_window(uri, w->shell.origins, true) != NavigationVerdict::load) return nullptr;
  // WebKit requires the returned view to be related to the one that asked, hence `view` is passed
  // on. The generated label, such as "window-2", matches the "window-*" pattern of the capability,
  // so the new window can use the commands too. It stays hidden until "ready-to-show".
  Window& opened = w->shell.open_window(w->shell.next_window_label(), view, false);
  return GTK_WIDGET(opened.view);
}

void on_ready_to_show(WebKitWebView*, gpointer user_data) {
  gtk_widget_show_all(static_cast<Window*>(user_data)->window);
}

void on_close(WebKitWebView*, gpointer user_data) {
  // This emits "destroy", whose handler deletes the Window, so nothing may use the user data after
  // this call.
  gtk_widget_destroy(static_cast<Window*>(user_data)->window);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  auto* w = static_cast<Window*>(user_data);
  // The old document's handler numbers mean nothing to the new one, so its listeners go as soon as
  // the new document takes over.
  if (event == WEBKIT_LOAD_COMMITTED) w->listeners.clear();
  // The flag is shared by all windows and set before the callback runs, so only the first finished
  // load is reported.
  if (event == WEBKIT_LOAD_FINISHED && !w->shell.first_load_reported) {
    w->shell.first_load_reported = true;
    if (w->shell.options.first_page_loaded) w->shell.options.first_page_loaded(view);
  }
}

// ---- events -------------------------------------------------------------

void deliver_event(Window& w, std::string_view event, const nlohmann::json& payload) {
  for (const auto& listener : w.listeners.matching(event, w.label)) {
    nlohmann::json message = {{"event", event}, {"id", listener.id}, {"payload", payload}};
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    // Passed as a double, the type of a JavaScript number. The dictionary keys become the argument
    // names inside the dispatch function.
    g_variant_dict_insert(&dict, "handler", "d", static_cast<double>(listener.handler));
    // The replace handler substitutes invalid UTF-8 in the payload. The default would throw, and a
    // GVariant string must be valid UTF-8.
    g_variant_dict_insert(
        &dict, "message", "s",
        message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    // The call takes over the floating dictionary. The null world selects the page's own script
    // world, and with no callback a script error is not reported back.
    webkit_web_view_call_async_javascript_function(
        w.view, ipc_dispatch_function().data(), static_cast<gssize>(ipc_dispatch_function().size()),
        g_variant_dict_end(&dict), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

Window::Window(Shell::Impl& owner, std::string window_label, WebKitWebView* related,
               bool controlled_by_automation)
    : shell(owner), label(std::move(window_label)) {
  ucm = webkit_user_content_manager_new();
  // The relay runs in the separate world kIpcWorld, the same one the message handler is registered
  // in below, so page scripts do not see that handler directly. It is added before the view
  // exists, so it is there for the first document.
  g_autoptr(WebKitUserScript) relay = webkit_user_script_new_for_world(
      ipc_relay_script().data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kIpcWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, relay);
  if (shell.options.dev_server) {
    // The development server's page is not ours to rewrite: inject the
    // primitives as a user script instead.
    g_autoptr(WebKitUserScript) primitives =
        webkit_user_script_new(ipc_primitives_script().data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, primitives);
  }
  // The signal detail must equal the registered handler name, or messages never reach on_command.
  // Connecting before registering leaves no gap in which a message finds no receiver.
  std::string signal = std::string("script-message-with-reply-received::") + kIpcHandler;
  connect(ucm, signal.c_str(), G_CALLBACK(on_command));
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kIpcHandler,
                                                                         kIpcWorld);

  // A related view takes its context from the opener, so neither the context nor the automation
  // flag is passed in that case.
  gpointer created =
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             ucm, "settings", shell.settings, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                             "user-content-manager", ucm, "settings", shell.settings,
                             "is-controlled-by-automation", controlled_by_automation, nullptr);
  // A new widget carries a floating reference. Sinking it makes this object an owner, and the
  // container adds its own reference later.
  view = WEBKIT_WEB_VIEW(g_object_ref_sink(created));

  // A toplevel belongs to GTK until destroyed; the reference taken here
  // keeps the pointer valid until this destructor, however it was closed.
  window = GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(GTK_WINDOW(window), config::kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_window_set_role(GTK_WINDOW(window), label.c_str());
  g_autoptr(GdkPixbuf) icon = window_icon();
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  connect(view, "decide-policy", G_CALLBACK(on_decide_policy));
  connect(view, "create", G_CALLBACK(on_create));
  connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show));
  connect(view, "close", G_CALLBACK(on_close));
  connect(view, "load-changed", G_CALLBACK(on_load_changed));
  apply_view_workarounds(view);
  // The unary plus turns the lambda into a plain function pointer, which the G_CALLBACK cast
  // needs. `w` is deleted inside window_destroyed and must not be used afterwards.
  connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* w = static_cast<Window*>(data);
            w->shell.window_destroyed(w);
          }));
}

Window::~Window() {
  // Must come before the window is destroyed below: a "destroy" handler still connected would call
  // window_destroyed again for an object already being deleted. The references held here keep each
  // instance valid for the disconnect.
  for (const Handler& h : handlers_) g_signal_handler_disconnect(h.instance, h.id);
  webkit_user_content_manager_unregister_script_message_handler_in_world(ucm, kIpcHandler,
                                                                         kIpcWorld);
  gtk_widget_destroy(window);  // nothing when GTK is already destroying it
  g_object_unref(window);
  g_object_unref(view);
  g_object_unref(ucm);
}

void Window::connect(gpointer instance, const char* signal, GCallback callback) {
  handlers_.push_back({instance, g_signal_connect(instance, signal, callback, this)});
}

Window& Shell::Impl::open_window(std::string label, WebKitWebView* related,
                                 bool controlled_by_automation) {
  any_window_opened = true;
  // The returned reference holds only until the window is destroyed, as the vector owns the
  // object.
  return *windows.emplace_back(
      std::make_unique<Window>(*this, std::move(label), related, controlled_by_automation));
}

void Shell::Impl::window_destroyed(Window* w) {
  // Erasing the entry runs ~Window, so `w` dangles from here on.
  std::erase_if(windows, [w](const std::unique_ptr<Window>& x) { return x.get() == w; });
  // Reached only through the "destroy" signal. When the shell itself clears the windows their
  // handlers are already disconnected, so that path does not quit the loop.
  if (windows.empty() && any_window_opened) gtk_main_quit();
}

Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.options = std::move(options);
  // This single origin decides which pages may call commands, which navigations stay inside, and
  // which hosts bypass the unreachable proxy.
  s.origins = {s.options.dev_server ? config::kDevServerOrigin : config::kBundleOrigin};
  // Must exist before any window opens, since on_command uses it without a check.
  s.channel = std::make_unique<CommandChannel>(Permissions::for_bundle(s.origins), s.options.api);

  // Nothing of the session is kept on disk: cookies live in the bridge's
  // memory, storage in the process.
  s.context = webkit_web_context_new_ephemeral();
  // Must happen before the first web process starts.
  webkit_web_context_set_sandbox_enabled(s.context, TRUE);
  webkit_web_context_set_cache_model(s.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_protocol(s.context);
  save_downloads_to_user_folder(s.context);
  if (s.options.automation) {
    // Capturing the Impl by reference works because it sits on the heap and the Shell can be
    // neither copied nor moved. The first window opened this way is "main", the next "window-2";
    // no address is loaded here.
    s.open_for_automation = [&s] {
      bool has_main = std::any_of(s.windows.begin(), s.windows.end(),
                                  [](const auto& w) { return w->label == "main"; });
      Window& w = s.open_window(has_main ? s.next_window_label() : "main", nullptr, true);
      gtk_widget_show_all(w.window);
      return w.view;
    };
    allow_automation(s.context, s.open_for_automation);
  }

  // One object for all windows, so a later change would reach every open view.
  s.settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(s.settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s.settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(s.settings, s.options.automation);
  // Software rendering is smooth for these pages and saves the compositor's
  // memory in the web process.
  webkit_settings_set_hardware_acceleration_policy(s.settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  apply_settings_workarounds(s.settings);
  // No connection leaves the web view itself: the page talks to the API
  // through the command channel only.
  isolate_web_network(s.context, s.settings, s.origins);
  // Attached last, when everything that focus and emit rely on is in place.
  if (s.options.windows) s.options.windows->attach(s);
}

Shell::~Shell() {
  // Detached first, so that work already posted to the main thread finds no host instead of one
  // being taken down.
  if (impl_->options.windows) impl_->options.windows->detach(*impl_);
  impl_->windows.clear();  // before the context and settings they use
  g_object_unref(impl_->settings);
  g_object_unref(impl_->context);
}

void Shell::open_main_window() {
  Window& w = impl_->open_window("main", nullptr, false);
  // Runs before the load starts, so a handler connected by the callback sees the first load from
  // its beginning.
  if (impl_->options.main_view_created) impl_->options.main_view_created(w.view);
  webkit_web_view_load_uri(w.view, impl_->root_uri().c_str());
  gtk_widget_show_all(w.window);
  gtk_window_present(GTK_WINDOW(w.window));
}

void Shell::Impl::emit(std::string_view label, std::string_view event,
                       const nlohmann::json& payload) {
  // The script call in deliver_event is asynchronous, so the page cannot close a window and change
  // `windows` during this loop.
  for (auto& w : windows) {
    if (w->label == label) deliver_event(*w, event, payload);
  }
}

void Shell::Impl::focus(std::string_view label) {
  for (auto& w : windows) {
    if (w->label != label) continue;
    // Presenting comes last, once the window is neither minimised nor hidden. An unknown label
    // does nothing.
    gtk_window_deiconify(GTK_WINDOW(w->window));
    gtk_widget_show(w->window);
    gtk_window_present(GTK_WINDOW(w->window));
  }
}

}  // namespace pellam::shell
