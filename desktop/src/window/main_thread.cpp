#include "window/main_thread.h"

#include <glib.h>

#include <deque>
#include <exception>
#include <mutex>

namespace pellam::shell {
namespace {

// Work waiting for the main loop, in posting order. The queue has a lock of
// its own (rather than one GLib source per item) so that the hand-over is
// plain C++ synchronisation, which the thread sanitizer can follow.
struct MainQueue {
  std::mutex lock;
  std::deque<std::function<void()>> work;  // guarded by lock
  bool scheduled = false;                  // guarded by lock: a drain is pending

  static MainQueue& instance() {
    static MainQueue* queue = new MainQueue();  // lives for the process, never destroyed
    return *queue;
  }
};

gboolean drain(gpointer) {
  MainQueue& queue = MainQueue::instance();
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard guard(queue.lock);
    batch.swap(queue.work);
    queue.scheduled = false;
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (const std::exception& e) {
      g_warning("main-thread work failed: %s", e.what());
    } catch (...) {
      g_warning("main-thread work failed");
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main(std::function<void()> work) {
  MainQueue& queue = MainQueue::instance();
  {
    std::lock_guard guard(queue.lock);
    queue.work.push_back(std::move(work));
    if (queue.scheduled) return;
    queue.scheduled = true;
  }
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, drain, nullptr, nullptr);
  g_source_attach(source, nullptr);  // the default context; wakes it
  g_source_unref(source);
}

}  // namespace pellam::shell
