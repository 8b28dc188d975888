// Work handed to the GTK main loop. GTK and WebKit are touched on the main
// thread only; code on any other thread (the bridge's network worker, the
// file readers, the single-instance service) posts what it needs done there.
//
//   post_to_main([weak = std::weak_ptr(state)] { if (auto s = weak.lock()) s->show(); });
#pragma once

#include <functional>

namespace pellam::shell {

// Runs `work` once on the thread that runs the default main context (the GTK
// main loop), always later, also when called from that thread. Thread-safe;
// posts keep their order. Work still queued when the loop ends never runs,
// so it may hold references but must not rely on running.
// An exception escaping `work` is logged and dropped: nothing may unwind
// into the main loop.
void post_to_main(std::function<void()> work);

}  // namespace pellam::shell
