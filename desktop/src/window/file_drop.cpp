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

// A drop being read: the view (referenced), the point and the files.
struct PendingDrop {
  WebKitWebView* view = nullptr;
  int x = 0;
  int y = 0;
  std::vector<std::string> paths;
  ~PendingDrop() {
    if (view) g_object_unref(view);
  }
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

// Runs on a worker thread: every file's name, type and bytes as the page's
// message. Unreadable and oversized files are left out.
void read_files(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* drop = static_cast<PendingDrop*>(task_data);
  nlohmann::json files = nlohmann::json::array();
  for (const auto& path : drop->paths) {
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    g_autoptr(GFileInfo) info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (info && static_cast<std::size_t>(g_file_info_get_size(info)) > kMaxDroppedFileBytes) {
      g_warning("dropped file left out, larger than %zu bytes: %s", kMaxDroppedFileBytes,
                path.c_str());
      continue;
    }
    g_autofree char* data = nullptr;
    gsize length = 0;
    g_autoptr(GError) error = nullptr;
    if (!g_file_get_contents(path.c_str(), &data, &length, &error)) {
      g_warning("dropped file left out: %s", error->message);
      continue;
    }
    g_autofree char* guessed =
        g_content_type_guess(path.c_str(), reinterpret_cast<const guchar*>(data), length, nullptr);
    g_autofree char* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
    g_autofree char* name = g_path_get_basename(path.c_str());
    g_autofree char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(data), length);
    files.push_back({{"name", name},
                     {"type", mime && g_strcmp0(mime, "application/octet-stream") != 0 ? mime : ""},
                     {"data", encoded}});
  }
  nlohmann::json message = {{"x", drop->x}, {"y", drop->y}, {"files", std::move(files)}};
  auto* text =
      new std::string(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  g_task_return_pointer(task, text, [](gpointer p) { delete static_cast<std::string*>(p); });
}

// Back on the main loop: hand the files to the page.
void deliver(GObject*, GAsyncResult* result, gpointer) {
  GTask* task = G_TASK(result);
  auto* drop = static_cast<PendingDrop*>(g_task_get_task_data(task));
  std::unique_ptr<std::string> message(
      static_cast<std::string*>(g_task_propagate_pointer(task, nullptr)));
  if (!message) return;
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "drop", "s", message->c_str());
  webkit_web_view_call_async_javascript_function(
      drop->view, file_drop_function().data(), static_cast<gssize>(file_drop_function().size()),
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
  auto* drop = new PendingDrop();
  drop->view = WEBKIT_WEB_VIEW(g_object_ref(view));
  drop->x = x;
  drop->y = y;
  drop->paths = std::exchange(state.paths, {});
  state.context = nullptr;
  gtk_drag_finish(context, TRUE, FALSE, time);

  g_autoptr(GTask) task = g_task_new(nullptr, nullptr, deliver, nullptr);
  g_task_set_task_data(task, drop, [](gpointer p) { delete static_cast<PendingDrop*>(p); });
  g_task_run_in_thread(task, read_files);
  return TRUE;
}

}  // namespace

std::vector<std::string> dropped_file_paths(const char* const* uris) {
  std::vector<std::string> paths;
  for (; uris && *uris; ++uris) {
    g_autofree char* path = g_filename_from_uri(*uris, nullptr, nullptr);
    if (path && g_file_test(path, G_FILE_TEST_IS_REGULAR)) paths.emplace_back(path);
  }
  return paths;
}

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
