#include "window/shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>

#include "app/config.h"
#include "window/assets.h"
#include "window/csp.h"
#include "window/downloads.h"
#include "window/events.h"
#include "window/file_drop.h"
#include "window/icon.h"
#include "window/ipc_scripts.h"
#include "window/navigation.h"

namespace pellam::shell {

namespace {
Shell* g_shell = nullptr;  // main thread only; set while the shell lives
}  // namespace

struct Window {
  Shell::Impl* shell = nullptr;
  std::string label;
  GtkWidget* window = nullptr;              // owned by GTK (destroyed with the window)
  WebKitWebView* view = nullptr;            // child of window
  WebKitUserContentManager* ucm = nullptr;  // our reference
  EventListeners listeners;
  bool loaded_once = false;
};

struct Shell::Impl {
  ShellOptions options;
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  std::vector<std::string> origins;
  Permissions permissions = Permissions::for_bundle({});
  std::list<Window> windows;  // stable addresses for signal user data
  int next_window_number = 2;
  bool any_window_opened = false;
  bool first_load_reported = false;

  std::string root_uri() const {
    return options.dev_server ? config::kDevServerUrl : std::string(config::kBundleOrigin) + "/";
  }
  Window* create_window(std::string label, WebKitWebView* related, bool controlled_by_automation);
  void destroy_window(Window* w);
  Window* find(WebKitUserContentManager* ucm);
};

namespace {

// ---- asset protocol ----------------------------------------------------------

void finish_with_text(WebKitURISchemeRequest* request, guint status, const char* reason,
                      const char* text) {
  g_autoptr(GBytes) bytes = g_bytes_new(text, std::strlen(text));
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (origin_of(uri) != config::kBundleOrigin) {
    finish_with_text(request, 404, "Not Found", "Not found");
    return;
  }
  g_autofree char* path =
      g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
  if (!path) {
    finish_with_text(request, 400, "Bad Request", "Bad request path");
    return;
  }
  const Bundle& bundle = embedded_bundle();
  auto resolved = resolve_asset(bundle, path);
  if (!resolved) {
    finish_with_text(request, 404, "Not Found", "Not found");
    return;
  }
  const BundleFile& file = *resolved->file;
  auto body = decompress_asset(file);
  if (!body) {
    finish_with_text(request, 500, "Internal Server Error", "Damaged bundle entry");
    return;
  }

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string content_type(file.mime);
  if (file.mime == "text/html") {
    std::string nonce = make_nonce();
    *body = inject_script(*body, ipc_primitives_script(), nonce);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                build_csp(bundle, file.path, nonce).c_str());
    content_type += "; charset=utf-8";
  } else if (file.mime == "text/javascript" || file.mime == "text/css") {
    content_type += "; charset=utf-8";
  }
  // set_http_headers replaces every header, the content type included.
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");

  auto* owned = new std::string(std::move(*body));
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// ---- command channel ------------------------------------------------------

// Results travel as JSON text; the relay parses them in its own world. An
// ApiResponse keeps its wire member order (status, statusText, headers, body),
// and text that is not valid UTF-8 is replaced rather than breaking the reply.
void reply_ok(WebKitScriptMessageReply* reply, JSCContext* ctx, const nlohmann::json& value) {
  std::string text;
  try {
    text = bridge::outcome_value_json(value);
  } catch (const std::exception&) {
    // Runs from the main loop: nothing may escape into GLib. The call still settles.
    webkit_script_message_reply_return_error_message(reply, "Request failed.");
    return;
  }
  g_autoptr(JSCValue) result = jsc_value_new_string(ctx, text.c_str());
  webkit_script_message_reply_return_value(reply, result);
}

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* ctx;
  bridge::CommandOutcome outcome;
};

gboolean deliver_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (pending->outcome.ok) {
    reply_ok(pending->reply, pending->ctx, pending->outcome.value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply,
                                                     pending->outcome.error.c_str());
  }
  return G_SOURCE_REMOVE;
}

void free_pending(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->ctx);
  delete pending;
}

gboolean on_command(WebKitUserContentManager* ucm, JSCValue* message,
                    WebKitScriptMessageReply* reply, gpointer user_data) {
  auto* impl = static_cast<Shell::Impl*>(user_data);
  Window* w = impl->find(ucm);
  if (!w || !jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "Invalid command call");
    return TRUE;
  }
  JSCContext* js = jsc_value_get_context(message);
  g_autofree char* text = jsc_value_to_string(message);
  nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "Invalid command call");
    return TRUE;
  }
  std::string command = call["cmd"];
  nlohmann::json args = call.value("args", nlohmann::json::object());
  if (args.is_null()) args = nlohmann::json::object();

  // The channel is reachable only from the top frame, so the view's current
  // address is the origin of the calling document.
  const char* uri = webkit_web_view_get_uri(w->view);
  switch (impl->permissions.check(w->label, uri ? uri : "", command)) {
    case CallCheck::unknown_command:
      webkit_script_message_reply_return_error_message(
          reply, Permissions::unknown_command_message(command).c_str());
      return TRUE;
    case CallCheck::not_permitted:
      webkit_script_message_reply_return_error_message(
          reply, Permissions::not_permitted_message(command, w->label).c_str());
      return TRUE;
    case CallCheck::allowed:
      break;
  }

  if (command == "event_listen") {
    auto result = w->listeners.listen(args);
    if (result.id) {
      reply_ok(reply, js, *result.id);
    } else {
      webkit_script_message_reply_return_error_message(reply, result.error.c_str());
    }
    return TRUE;
  }
  if (command == "event_unlisten") {
    std::string error = w->listeners.unlisten(args);
    if (error.empty()) {
      reply_ok(reply, js, nullptr);
    } else {
      webkit_script_message_reply_return_error_message(reply, error.c_str());
    }
    return TRUE;
  }
  if (bridge::is_bridge_command(command)) {
    WebKitScriptMessageReply* held = webkit_script_message_reply_ref(reply);
    auto* held_ctx = static_cast<JSCContext*>(g_object_ref(js));
    bridge::run_command(impl->options.api, command, args,
                        [held, held_ctx](bridge::CommandOutcome outcome) {
                          // May run on a network thread: answer the page from the main loop.
                          auto* pending = new PendingReply{held, held_ctx, std::move(outcome)};
                          g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_reply,
                                                     pending, free_pending);
                        });
    return TRUE;
  }
  webkit_script_message_reply_return_error_message(
      reply, Permissions::unknown_command_message(command).c_str());
  return TRUE;
}

// ---- navigation, windows, downloads --------------------------------------

void open_externally(Window* w, const char* uri) {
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
  NavigationVerdict verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                  ? decide_new_window(uri, w->shell->origins, gesture)
                                  : decide_navigation(uri, w->shell->origins, gesture);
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
  if (decide_new_window(uri, w->shell->origins, true) != NavigationVerdict::load) return nullptr;
  std::string label = "window-" + std::to_string(w->shell->next_window_number++);
  Window* opened = w->shell->create_window(std::move(label), view, false);
  return GTK_WIDGET(opened->view);
}

void on_ready_to_show(WebKitWebView*, gpointer user_data) {
  gtk_widget_show_all(static_cast<Window*>(user_data)->window);
}

void on_close(WebKitWebView*, gpointer user_data) {
  gtk_widget_destroy(static_cast<Window*>(user_data)->window);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  auto* w = static_cast<Window*>(user_data);
  if (event == WEBKIT_LOAD_COMMITTED) w->listeners.clear();
  if (event == WEBKIT_LOAD_FINISHED && !w->shell->first_load_reported) {
    w->shell->first_load_reported = true;
    if (w->shell->options.first_page_loaded) w->shell->options.first_page_loaded(view);
  }
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::string dir;
  if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    dir = special;
  } else {
    dir = std::string(g_get_home_dir()) + "/Downloads";
  }
  g_mkdir_with_parents(dir.c_str(), 0700);
  auto path = unique_download_path(dir, safe_download_name(suggested ? suggested : ""));
  if (!path) {
    webkit_download_cancel(download);
    return TRUE;
  }
  g_autofree char* file_uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, file_uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

// ---- automation ---------------------------------------------------------------

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
  auto* impl = static_cast<Shell::Impl*>(user_data);
  bool has_main = std::any_of(impl->windows.begin(), impl->windows.end(),
                              [](const Window& w) { return w.label == "main"; });
  std::string label = has_main ? "window-" + std::to_string(impl->next_window_number++) : "main";
  Window* w = impl->create_window(std::move(label), nullptr, true);
  gtk_widget_show_all(w->window);
  return w->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                           gpointer user_data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config::kBinaryName);
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view),
                   user_data);
}

// ---- events -------------------------------------------------------------

void deliver_event(Window& w, const std::string& event, const nlohmann::json& payload) {
  for (const auto& listener : w.listeners.matching(event, w.label)) {
    nlohmann::json message = {{"event", event}, {"id", listener.id}, {"payload", payload}};
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, "handler", "d", static_cast<double>(listener.handler));
    g_variant_dict_insert(
        &dict, "message", "s",
        message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    webkit_web_view_call_async_javascript_function(
        w.view, ipc_dispatch_function().data(), static_cast<gssize>(ipc_dispatch_function().size()),
        g_variant_dict_end(&dict), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

Window* Shell::Impl::find(WebKitUserContentManager* ucm) {
  for (auto& w : windows) {
    if (w.ucm == ucm) return &w;
  }
  return nullptr;
}

Window* Shell::Impl::create_window(std::string label, WebKitWebView* related,
                                   bool controlled_by_automation) {
  Window& w = windows.emplace_back();
  w.shell = this;
  w.label = std::move(label);
  any_window_opened = true;

  w.ucm = webkit_user_content_manager_new();
  g_autoptr(WebKitUserScript) relay = webkit_user_script_new_for_world(
      ipc_relay_script().data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kIpcWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(w.ucm, relay);
  if (options.dev_server) {
    // The development server's page is not ours to rewrite: inject the
    // primitives as a user script instead.
    g_autoptr(WebKitUserScript) primitives =
        webkit_user_script_new(ipc_primitives_script().data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w.ucm, primitives);
  }
  std::string signal = std::string("script-message-with-reply-received::") + kIpcHandler;
  g_signal_connect(w.ucm, signal.c_str(), G_CALLBACK(on_command), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(w.ucm, kIpcHandler,
                                                                         kIpcWorld);

  gpointer view =
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             w.ucm, "settings", settings, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                             w.ucm, "settings", settings, "is-controlled-by-automation",
                             controlled_by_automation, nullptr);
  w.view = WEBKIT_WEB_VIEW(view);

  w.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w.window), config::kProductName);
  gtk_window_set_default_size(GTK_WINDOW(w.window), 1280, 800);
  gtk_window_set_resizable(GTK_WINDOW(w.window), TRUE);
  gtk_window_set_role(GTK_WINDOW(w.window), w.label.c_str());
  g_autoptr(GdkPixbuf) icon = window_icon();
  gtk_window_set_icon(GTK_WINDOW(w.window), icon);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));

  Window* self = &w;
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), self);
  g_signal_connect(w.view, "create", G_CALLBACK(on_create), self);
  g_signal_connect(w.view, "ready-to-show", G_CALLBACK(on_ready_to_show), self);
  g_signal_connect(w.view, "close", G_CALLBACK(on_close), self);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), self);
  handle_file_drops(w.view);
  g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->shell->destroy_window(win);
                   }),
                   self);
  return self;
}

void Shell::Impl::destroy_window(Window* w) {
  g_signal_handlers_disconnect_by_data(w->ucm, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(w->ucm, kIpcHandler,
                                                                         kIpcWorld);
  g_object_unref(w->ucm);
  windows.remove_if([w](const Window& x) { return &x == w; });
  if (windows.empty() && any_window_opened) gtk_main_quit();
}

Shell::Shell(ShellOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.options = std::move(options);
  s.origins = {s.options.dev_server ? config::kDevServerOrigin : config::kBundleOrigin};
  s.permissions = Permissions::for_bundle(s.origins);

  // Nothing of the session is kept on disk: cookies live in the bridge's
  // memory, storage in the process.
  s.context = webkit_web_context_new_ephemeral();
  // Must happen before the first web process starts.
  webkit_web_context_set_sandbox_enabled(s.context, TRUE);
  webkit_web_context_set_cache_model(s.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(s.context, config::kBundleScheme, serve_asset, nullptr,
                                         nullptr);
  g_signal_connect(s.context, "download-started", G_CALLBACK(on_download_started), nullptr);
  if (s.options.automation) {
    webkit_web_context_set_automation_allowed(s.context, TRUE);
    g_signal_connect(s.context, "automation-started", G_CALLBACK(on_automation_started), &s);
  }

  s.settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(s.settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(s.settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(s.settings, s.options.automation);
  // Software rendering is smooth for these pages and saves the compositor's
  // memory in the web process.
  webkit_settings_set_hardware_acceleration_policy(s.settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // View transitions need the compositor: with acceleration off, WebKitGTK
  // 2.50 crashes this (UI) process on the page's first startViewTransition.
  // Without the feature the page simply navigates without the animation.
  {
    g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(features, i);
      const char* id = webkit_feature_get_identifier(feature);
      if (std::strcmp(id, "ViewTransitions") == 0 ||
          std::strcmp(id, "CrossDocumentViewTransitions") == 0) {
        webkit_settings_set_feature_enabled(s.settings, feature, FALSE);
      }
    }
  }
  g_shell = this;
}

Shell::~Shell() {
  g_shell = nullptr;
  for (auto& w : impl_->windows) {
    g_signal_handlers_disconnect_by_data(w.window, &w);
    g_signal_handlers_disconnect_by_data(w.ucm, impl_.get());
    gtk_widget_destroy(w.window);
    g_object_unref(w.ucm);
  }
  impl_->windows.clear();
  g_object_unref(impl_->settings);
  g_object_unref(impl_->context);
}

void Shell::open_main_window() {
  Window* w = impl_->create_window("main", nullptr, false);
  webkit_web_view_load_uri(w->view, impl_->root_uri().c_str());
  gtk_widget_show_all(w->window);
  gtk_window_present(GTK_WINDOW(w->window));
}

void Shell::emit(const std::string& label, const std::string& event,
                 const nlohmann::json& payload) {
  for (auto& w : impl_->windows) {
    if (w.label == label) deliver_event(w, event, payload);
  }
}

void emit_event(std::string window_label, std::string event, nlohmann::json payload) {
  struct Event {
    std::string label, name;
    nlohmann::json payload;
  };
  auto* e = new Event{std::move(window_label), std::move(event), std::move(payload)};
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* ev = static_cast<Event*>(data);
        if (g_shell) g_shell->emit(ev->label, ev->name, ev->payload);
        return G_SOURCE_REMOVE;
      },
      e, [](gpointer data) { delete static_cast<Event*>(data); });
}

}  // namespace pellam::shell
