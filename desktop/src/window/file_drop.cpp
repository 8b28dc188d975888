#include "window/file_drop.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

namespace pellam::shell {
namespace {

// What the view knows of the drag in progress: the context whose uri-list
// arrived last and the local files it names.
struct DropState {
  GdkDragContext* context = nullptr;  // compared only, never dereferenced
  std::vector<std::string> paths;
};

constexpr const char* kStateKey = "pellam-file-drop";

DropState& state_of(WebKitWebView* view) {
  auto* state = static_cast<DropState*>(g_object_get_data(G_OBJECT(view), kStateKey));
  if (!state) {
    state = new DropState();
    g_object_set_data_full(G_OBJECT(view), kStateKey, state,
                           [](gpointer data) { delete static_cast<DropState*>(data); });
  }
  return *state;
}

// Back on the main loop: hand the files to the page.
void deliver(WebKitWebView* view, const std::string& message) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "drop", "s", message.c_str());
  webkit_web_view_call_async_javascript_function(
      view, file_drop_function().data(), static_cast<gssize>(file_drop_function().size()),
      g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs before the web view's own handler: notes which local files the drag
// carries, and lets the view go on (it shows the drag to the page).
void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                      GtkSelectionData* data, guint, guint, gpointer) {
  g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  DropState& state = state_of(WEBKIT_WEB_VIEW(widget));
  state.context = context;
  state.paths = dropped_file_paths(uris);
}

// A drop with local files is ours: finished here, read, then dispatched in
// the page. Returning TRUE keeps the web view's own (file-less) drop from
// running; its drag then ends with a dragleave, as the page expects.
gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(widget);
  DropState& state = state_of(view);
  if (state.context != context || state.paths.empty()) return FALSE;
  std::vector<std::string> paths = std::exchange(state.paths, {});
  state.context = nullptr;
  gtk_drag_finish(context, TRUE, FALSE, time);
  // The view is kept until the files are read and handed over.
  auto* held = WEBKIT_WEB_VIEW(g_object_ref(view));
  std::shared_ptr<WebKitWebView> keep(held, [](WebKitWebView* v) { g_object_unref(v); });
  read_dropped_files(x, y, std::move(paths),
                     [keep](std::string message) { deliver(keep.get(), message); });
  return TRUE;
}

}  // namespace

void handle_file_drops(WebKitWebView* view) {
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
}

std::string_view file_drop_function() {
  return R"JS(const { x, y, files } = JSON.parse(drop);
const transfer = new DataTransfer();
for (const file of files) {
  const binary = atob(file.data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  transfer.items.add(new File([bytes], file.name, { type: file.type }));
}
const target = document.elementFromPoint(x, y) || document.body || document.documentElement;
target.dispatchEvent(new DragEvent("drop", {
  bubbles: true, cancelable: true, composed: true,
  clientX: x, clientY: y, screenX: x, screenY: y, dataTransfer: transfer,
}));
return transfer.files.length;)JS";
}

}  // namespace pellam::shell
