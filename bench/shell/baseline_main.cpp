// Baseline: the smallest WebKitGTK window that shows the same embedded page
// bundle (default context, no sandbox, no policy, no command channel).
// `--sandbox` runs its web process in WebKit's sandbox, as the shell does, to
// tell the sandbox's share of the start-up from the rest.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "process_memory.h"
#include "window/assets.h"

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
  auto hit = pellam::shell::resolve_asset(pellam::shell::embedded_bundle(),
                                          webkit_uri_scheme_request_get_path(request));
  auto body = hit ? pellam::shell::decompress_asset(*hit->file) : std::nullopt;
  if (!body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   std::string(hit->file->mime).c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (argc > 1 && std::string_view(argv[1]) == "--sandbox")
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer) {
                     if (e == WEBKIT_LOAD_FINISHED) pellam::bench::report_and_quit_after_load(v);
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
