// Resident memory of a process and all its descendants (the WebKit network
// and web processes, and the bubblewrap launchers in between), from /proc.
#pragma once

#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pellam::bench {

inline long rss_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

inline int parent_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  int ppid = -1;
  char state = 0;
  std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid);
  return ppid;
}

// Sum of VmRSS over `root` and every process below it, in kB.
inline long tree_rss_kb(int root) {
  std::map<int, std::vector<int>> children;
  if (DIR* dir = opendir("/proc")) {
    while (dirent* e = readdir(dir)) {
      int pid = std::atoi(e->d_name);
      if (pid > 0) children[parent_of(pid)].push_back(pid);
    }
    closedir(dir);
  }
  long total = 0;
  std::vector<int> stack{root};
  std::set<int> seen;
  while (!stack.empty()) {
    int pid = stack.back();
    stack.pop_back();
    if (!seen.insert(pid).second) continue;
    total += rss_kb(pid);
    for (int c : children[pid]) stack.push_back(c);
  }
  return total;
}

inline long long realtime_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One result line for the runner: wall-clock time of the load, and the
// memory measured now.
inline void report_loaded(long long loaded_ns) {
  std::printf("loaded_ns=%lld rss_kb=%ld\n", loaded_ns, tree_rss_kb(getpid()));
  std::fflush(stdout);
}

// Animates a shadowed box for two seconds in the page and reports how many
// frames were drawn and the 95th percentile frame interval: how smooth the
// page stays with the program's rendering settings.
inline constexpr char kSmoothnessProbe[] = R"JS(
const box = document.createElement("div");
box.style.position = "fixed";
box.style.left = "100px";
box.style.top = "100px";
box.style.width = "400px";
box.style.height = "300px";
box.style.borderRadius = "24px";
box.style.background = "linear-gradient(135deg, #1d4f5c, #e0a43a)";
box.style.boxShadow = "0 20px 60px rgba(0,0,0,.35)";
document.body.append(box);
return await new Promise((resolve) => {
  const times = [];
  const step = (t) => {
    times.push(t);
    const p = t - times[0];
    box.style.transform = `translate(${(p / 4) % 600}px, ${(p / 8) % 300}px) rotate(${p / 20}deg)`;
    if (p < 2000) return requestAnimationFrame(step);
    const gaps = times.slice(1).map((v, i) => v - times[i]).sort((a, b) => a - b);
    resolve(`frames=${times.length} p95_ms=${gaps[Math.floor(gaps.length * 0.95)].toFixed(1)}`);
  };
  requestAnimationFrame(step);
});)JS";

inline void report_smoothness_and_quit(WebKitWebView* view) {
  webkit_web_view_call_async_javascript_function(
      view, kSmoothnessProbe, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, nullptr);
        if (value) {
          char* text = jsc_value_to_string(value);
          std::printf("%s\n", text);
          g_free(text);
          g_object_unref(value);
        }
        std::fflush(stdout);
        gtk_main_quit();
      },
      nullptr);
}

// The time of the first page's load, once.
inline long long& loaded_at() {
  static long long at = 0;
  return at;
}
inline void mark_loaded() {
  if (!loaded_at()) loaded_at() = realtime_ns();
}

// Once: remember the load's time (unless marked already), let the first
// frames settle for half a second, report time and memory, measure
// smoothness, quit.
inline void report_and_quit_after_load(WebKitWebView* view) {
  static bool started = false;
  if (started) return;
  started = true;
  mark_loaded();
  g_timeout_add(
      500,
      [](gpointer data) -> gboolean {
        report_loaded(loaded_at());
        report_smoothness_and_quit(static_cast<WebKitWebView*>(data));
        return G_SOURCE_REMOVE;
      },
      view);
}

}  // namespace pellam::bench
