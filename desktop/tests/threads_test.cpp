// The shell's cross-thread paths without a display: work posted to the main
// loop from other threads, requests to the windows through the host link,
// and dropped files read off the main thread. Built and run again under
// ThreadSanitizer by scripts/test-all.d/11-shell-tsan.sh.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "window/file_drop_reader.h"
#include "window/main_thread.h"
#include "window/window_host.h"

namespace pellam::shell {
namespace {

// Runs the default main context (as the GTK main loop does) until `done`
// holds, at most `timeout`.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A tick keeps the blocking iteration from waiting past the deadline.
  guint tick = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

// Runs `threads` threads at once, each calling `body(thread_index)`.
void on_threads(int threads, const std::function<void(int)>& body) {
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) running.emplace_back(body, t);
  for (auto& thread : running) thread.join();
}

TEST(PostToMain, WorkFromManyThreadsRunsOnTheMainThreadInEachThreadsOrder) {
  constexpr int kThreads = 8, kPosts = 200;
  const std::thread::id main_id = std::this_thread::get_id();
  // Touched only by posted work: a race here is what the sanitizer reports.
  std::vector<std::vector<int>> seen(kThreads);
  int ran = 0, off_main = 0;
  on_threads(kThreads, [&](int t) {
    for (int i = 0; i < kPosts; ++i) {
      post_to_main([&, t, i] {
        if (std::this_thread::get_id() != main_id) ++off_main;
        seen[t].push_back(i);
        ++ran;
      });
    }
  });
  ASSERT_TRUE(spin_until([&] { return ran == kThreads * kPosts; })) << ran;
  EXPECT_EQ(off_main, 0);
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

TEST(PostToMain, WorkPostedFromTheMainThreadRunsLaterNotInline) {
  bool ran = false;
  post_to_main([&] { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_TRUE(spin_until([&] { return ran; }));
}

// The windows as the shell offers them, recorded.
class RecordingHost : public WindowHost {
 public:
  void focus(std::string_view label) override { focused.emplace_back(label); }
  void emit(std::string_view label, std::string_view event,
            const nlohmann::json& payload) override {
    emitted.push_back(std::string(label) + " " + std::string(event) + " " + payload.dump());
  }
  std::vector<std::string> focused, emitted;
};

TEST(WindowHostLink, RequestsFromOtherThreadsReachTheAttachedHostOnly) {
  auto link = WindowHostLink::make();
  RecordingHost host;
  bool marker = false;

  // Before any host: dropped, not kept for later.
  std::thread([&] { link->emit("main", "early", nullptr); }).join();
  post_to_main([&] { marker = true; });
  ASSERT_TRUE(spin_until([&] { return marker; }));

  link->attach(host);
  constexpr int kThreads = 6;
  on_threads(kThreads, [&](int t) {
    link->focus("main");
    link->emit("main", "pellam://sign-in", {{"from", t}});
  });
  ASSERT_TRUE(spin_until([&] { return host.emitted.size() == kThreads; }));
  EXPECT_EQ(host.focused, std::vector<std::string>(kThreads, "main"));
  std::sort(host.emitted.begin(), host.emitted.end());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(host.emitted[t], "main pellam://sign-in {\"from\":" + std::to_string(t) + "}");
  }

  // Once the host is gone (the shell closed), requests in flight are dropped.
  std::thread([&] { link->emit("main", "late", nullptr); }).join();
  link->detach(host);
  marker = false;
  post_to_main([&] { marker = true; });
  ASSERT_TRUE(spin_until([&] { return marker; }));
  EXPECT_EQ(host.emitted.size(), static_cast<size_t>(kThreads));
}

TEST(ReadDroppedFiles, ReadsOffTheMainThreadAndAnswersOnIt) {
  g_autofree char* dir = g_dir_make_tmp("pellam-drop-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string text = std::string(dir) + "/note.txt";
  const std::string data = std::string(dir) + "/scan.bin";
  std::ofstream(text) << "Dear constituent";
  std::ofstream(data) << std::string("\x00\x01\xff", 3);

  const std::thread::id main_id = std::this_thread::get_id();
  std::map<int, std::string> answers;  // drop number -> message, main thread only
  bool off_main = false;
  constexpr int kDrops = 4;
  for (int drop = 0; drop < kDrops; ++drop) {
    read_dropped_files(drop, 7, {text, data, std::string(dir) + "/gone"},
                       [&, drop](std::string message) {
                         off_main |= std::this_thread::get_id() != main_id;
                         answers[drop] = std::move(message);
                       });
  }
  ASSERT_TRUE(spin_until([&] { return answers.size() == kDrops; }));
  EXPECT_FALSE(off_main);
  for (const auto& [drop, message] : answers) {
    SCOPED_TRACE(message);
    auto parsed = nlohmann::json::parse(message);
    EXPECT_EQ(parsed["x"], drop);
    EXPECT_EQ(parsed["y"], 7);
    ASSERT_EQ(parsed["files"].size(), 2u);  // the missing file is left out
    EXPECT_EQ(parsed["files"][0], (nlohmann::json{{"name", "note.txt"},
                                                  {"type", "text/plain"},
                                                  {"data", "RGVhciBjb25zdGl0dWVudA=="}}));
    EXPECT_EQ(parsed["files"][1]["name"], "scan.bin");
    EXPECT_EQ(parsed["files"][1]["data"], "AAH/");
  }
  g_remove(text.c_str());
  g_remove(data.c_str());
  g_rmdir(dir);
}

}  // namespace
}  // namespace pellam::shell
