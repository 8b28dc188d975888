// The real shell, started exactly as `pellam` starts, that reports when its
// first page has loaded (time and resident memory) and then closes.
#include <gtk/gtk.h>

#include "app/run.h"
#include "process_memory.h"

int main() {
  pellam::app::RunHooks hooks;
  hooks.first_page_loaded = [](WebKitWebView* view) { pellam::bench::report_and_quit_after_load(view); };
  return pellam::app::run_with(hooks);
}
