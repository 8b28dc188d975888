// A stand-in for a file manager in the window tests: a small window at a given
// place that offers one file URI by drag (text/uri-list), in its own process
// so the drop crosses the X server as a real one does. Prints "ready" once the
// window is on screen; ends when its standard input closes.
//   pellam-test-drag-source FILE_URI X Y
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string offered_uri;

void provide_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  const char* uris[] = {offered_uri.c_str(), nullptr};
  gtk_selection_data_set_uris(data, const_cast<char**>(uris));
}

gboolean announce(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

gboolean input_closed(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE_URI X Y\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  offered_uri = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(provide_uri), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(announce), nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_HUP | G_IO_IN | G_IO_ERR), input_closed,
                 nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
