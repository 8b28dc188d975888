// The command bodies in-process: concurrency of the HTTP client and the cache
// races that only show with several requests in flight.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "commands.h"
#include "loopback_server.h"
#include "wire.h"

namespace pellam::bridge {
namespace {

using nlohmann::json;
using testing::http_answer;
using testing::LoopbackServer;
using testing::Recorded;

// Holds answers for chosen targets until released, with a bound.
class Gate {
 public:
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The outcome's response; throws, failing the test, when it has none.
const ApiResponse& response_of(const CommandOutcome& o) {
  if (!o.response) throw std::runtime_error("no response: " + o.error);
  return *o.response;
}

std::future<CommandOutcome> call(const std::shared_ptr<ApiState>& state, const std::string& method,
                                 const std::string& path) {
  auto promise = std::make_shared<std::promise<CommandOutcome>>();
  auto future = promise->get_future();
  run_command(state, "api_request", {{"request", {{"method", method}, {"path", path}}}},
              [promise](CommandOutcome o) { promise->set_value(std::move(o)); });
  return future;
}

CommandOutcome wait(std::future<CommandOutcome>& f) {
  if (f.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "command did not complete";
    return {};
  }
  return f.get();
}

TEST(Commands, ManyRequestsAreInFlightAtOnce) {
  constexpr std::size_t kInFlight = 24;
  Gate gate;
  LoopbackServer server([&](const Recorded&) {
    // No answer leaves before every request has arrived: a client that sent
    // them one after another would stall here until the bound.
    gate.wait();
    return http_answer("HTTP/1.1 200 OK", {}, "x");
  });
  auto state = make_api_state(server.base_url());
  ASSERT_TRUE(state);
  std::vector<std::future<CommandOutcome>> calls;
  for (std::size_t i = 0; i < kInFlight; ++i) {
    calls.push_back(call(state, "GET", "/item/" + std::to_string(i)));
  }
  EXPECT_TRUE(server.wait_for_requests(kInFlight));
  gate.open();
  for (auto& f : calls) {
    auto o = wait(f);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(response_of(o).status, 200);
  }
}

TEST(Commands, AChangeWhileAGetIsInFlightKeepsItsAnswerOutOfTheCache) {
  Gate gate, held;
  std::atomic<int> version{0};
  LoopbackServer server([&](const Recorded& r) {
    if (r.method == "PATCH") ++version;
    std::string body = "v" + std::to_string(version.load());  // read before it leaves
    if (r.method == "GET" && body == "v0") {
      held.open();
      gate.wait();
    }
    return http_answer("HTTP/1.1 200 OK", {}, body);
  });
  auto state = make_api_state(server.base_url());
  auto stale = call(state, "GET", "/api/case/1");
  ASSERT_TRUE(held.wait());  // the server has read the old version
  auto save = call(state, "PATCH", "/api/case/1");
  EXPECT_EQ(response_of(wait(save)).status, 200);
  gate.open();
  EXPECT_EQ(response_of(wait(stale)).body, "v0");

  auto reload = call(state, "GET", "/api/case/1");
  EXPECT_EQ(response_of(wait(reload)).body, "v1");
  EXPECT_EQ(server.count(), 3u);
}

TEST(Commands, ClearApiCacheSucceedsOnAnEmptyCacheAndUnknownNamesSettle) {
  auto state = make_api_state("https://api.example.org");
  ASSERT_TRUE(state);
  std::promise<CommandOutcome> cleared, unknown;
  run_command(state, "clear_api_cache", nullptr, [&](CommandOutcome o) { cleared.set_value(o); });
  run_command(state, "drop_tables", {}, [&](CommandOutcome o) { unknown.set_value(o); });
  auto c = cleared.get_future().get();
  EXPECT_TRUE(c.ok);
  EXPECT_FALSE(c.response);
  EXPECT_EQ(outcome_value_json(c), "null");
  EXPECT_FALSE(unknown.get_future().get().ok);
  EXPECT_FALSE(is_bridge_command("drop_tables"));
  EXPECT_TRUE(is_bridge_command("api_request"));
}

TEST(Commands, DestroyingTheStateSettlesEveryCallInFlight) {
  Gate gate;
  std::future<CommandOutcome> pending;
  {
    LoopbackServer server([&](const Recorded&) {
      gate.wait();
      return http_answer("HTTP/1.1 200 OK");
    });
    auto state = make_api_state(server.base_url());
    pending = call(state, "GET", "/slow");
    ASSERT_TRUE(server.wait_for_requests(1));
    state.reset();  // the HTTP client stops with the request still open
    gate.open();
  }
  auto o = wait(pending);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "Request failed.");
}

}  // namespace
}  // namespace pellam::bridge
