// The page-to-server round trip through the bridge, measured with
// pellam-bridge-cli (the same command bodies the shell runs) beside the same
// request made directly with libcurl, against one loopback server in the same
// run: a small GET answered by the server (cache miss), the same GET answered
// from the cache (hit), and a 10 MB download.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "loopback_server.h"
#include "ratio_reporter.h"

namespace {

using pellam::bridge::testing::CliProcess;

struct Fixture {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string big;
  std::unique_ptr<CliProcess> cli;

  Fixture() {
    big.resize(10 << 20);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 11);
    std::string small(300, 'x');
    server.Get("/api/small", [small](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"v\":\"" + small + "\"}", "application/json");
    });
    server.Get("/api/big/download", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(big, "application/octet-stream");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // Connections queue on the bound socket until the loop accepts them.
    cli = std::make_unique<CliProcess>(PELLAM_BRIDGE_CLI,
                                       std::vector<std::string>{"--base-url", base()});
  }
  ~Fixture() {
    cli.reset();
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  // One command through the tool; false when it failed.
  bool command(const std::string& line) {
    cli->write_line(line);
    auto out = cli->read_line();
    return out && out->find("\"ok\":") != std::string::npos;
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

const std::string kGetSmall =
    R"({"id":1,"command":"api_request","args":{"request":{"method":"GET","path":"/api/small"}}})";
const std::string kGetBig =
    R"({"id":2,"command":"api_request","args":{"request":{"method":"GET","path":"/api/big/download"}}})";
const std::string kClear = R"({"id":3,"command":"clear_api_cache"})";

void BM_Bridge_SmallGet_Miss(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    if (!f.command(kClear)) state.SkipWithError("clear failed");
    state.ResumeTiming();
    if (!f.command(kGetSmall)) state.SkipWithError("request failed");
  }
}

void BM_Bridge_SmallGet_Hit(benchmark::State& state) {
  auto& f = fixture();
  f.command(kGetSmall);
  for (auto _ : state) {
    if (!f.command(kGetSmall)) state.SkipWithError("request failed");
  }
}

void BM_Bridge_Download10MB(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    if (!f.command(kGetBig)) state.SkipWithError("request failed");
  }
}

size_t collect(char* data, size_t size, size_t n, void* userp) {
  static_cast<std::string*>(userp)->append(data, size * n);
  return size * n;
}

// Baseline: libcurl with one reused easy handle (keep-alive), body collected
// into memory, nothing else.
void curl_get(benchmark::State& state, const std::string& path) {
  auto& f = fixture();
  CURL* e = curl_easy_init();
  std::string url = f.base() + path, body;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    body.clear();
    if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("curl failed");
    benchmark::DoNotOptimize(body);
  }
  curl_easy_cleanup(e);
}

void BM_Curl_SmallGet(benchmark::State& state) { curl_get(state, "/api/small"); }
void BM_Curl_Download10MB(benchmark::State& state) { curl_get(state, "/api/big/download"); }

BENCHMARK(BM_Curl_SmallGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Bridge_SmallGet_Miss)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Bridge_SmallGet_Hit)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Curl_Download10MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bridge_Download10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_Bridge_SmallGet_Miss/real_time", "BM_Curl_SmallGet/real_time"},
                          {"BM_Bridge_SmallGet_Hit/real_time", "BM_Curl_SmallGet/real_time"},
                          {"BM_Bridge_Download10MB/real_time", "BM_Curl_Download10MB/real_time"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  curl_global_cleanup();
}
