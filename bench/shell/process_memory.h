// Resident memory of a process and all its descendants (the WebKit network
// and web processes, and the bubblewrap launchers in between), from /proc.
#pragma once

#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>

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

// On the first load: remember the time, let the first frames settle for half
// a second, report, quit.
inline void report_and_quit_after_load() {
  static long long loaded = 0;
  if (loaded) return;
  loaded = realtime_ns();
  g_timeout_add(500, [](gpointer) -> gboolean {
    report_loaded(loaded);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

}  // namespace pellam::bench
