#include "integration/window_actions.h"

#include <gtk/gtk.h>

#include "window/events.h"

namespace pellam::integration {

void focus_main() {
  g_main_context_invoke(
      nullptr,
      [](gpointer) -> gboolean {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
          GtkWindow* window = GTK_WINDOW(item->data);
          if (g_strcmp0(gtk_window_get_role(window), kMainWindow) != 0) continue;
          gtk_window_deiconify(window);
          gtk_widget_show(GTK_WIDGET(window));
          gtk_window_present(window);
          break;
        }
        g_list_free(toplevels);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

WindowActions shell_window_actions() {
  return {focus_main,
          [](const std::string& label, const std::string& event, const nlohmann::json& payload) {
            shell::emit_event(label, event, payload);
          }};
}

}  // namespace pellam::integration
