// Cache hit and miss cost, and encode/decode of a 10 MB body, each beside the
// plain operation it cannot beat (a copy of the same bytes, a bare hash map).
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>

#include "cache.h"
#include "ratio_reporter.h"
#include "wire.h"

namespace {

using namespace pellam::bridge;

ApiResponse small_response() {
  return ApiResponse{200,
                     "OK",
                     {{"content-type", "application/json"}, {"content-length", "512"}},
                     std::string(512, 'x')};
}

std::string ten_mb() {
  std::string s(10 << 20, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 2654435761u >> 13);
  return s;
}

std::string key(int i) { return "GET /api/crm/cases/" + std::to_string(i) + "?organizationId=org_1"; }

void BM_CacheHit(benchmark::State& state) {
  ResponseCache cache;
  for (int i = 0; i < 200; ++i)
    cache.store(key(i), std::make_shared<const ApiResponse>(small_response()), cache.generation());
  int i = 0;
  for (auto _ : state) {
    auto r = cache.lookup(key(i++ % 200));
    benchmark::DoNotOptimize(r);
  }
}

void BM_CacheMiss(benchmark::State& state) {
  ResponseCache cache;
  for (int i = 0; i < 200; ++i)
    cache.store(key(i), std::make_shared<const ApiResponse>(small_response()), cache.generation());
  int i = 0;
  for (auto _ : state) {
    auto r = cache.lookup(key(1000 + i++ % 200));
    benchmark::DoNotOptimize(r);
  }
}

// Baseline: the same key formatting, hash lookup and response copy in a bare
// map with no lock, no expiry and no recency order (the cache hands out a
// shared response instead of a copy).
void BM_Baseline_MapFindCopy(benchmark::State& state) {
  std::unordered_map<std::string, ApiResponse> map;
  for (int i = 0; i < 200; ++i) map.emplace(key(i), small_response());
  int i = 0;
  for (auto _ : state) {
    auto it = map.find(key(i++ % 200));
    ApiResponse copy = it->second;
    benchmark::DoNotOptimize(copy);
  }
}

void BM_Base64Encode10MB(benchmark::State& state) {
  std::string bytes = ten_mb();
  for (auto _ : state) benchmark::DoNotOptimize(base64_encode(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_Base64Decode10MB(benchmark::State& state) {
  std::string text = base64_encode(ten_mb());
  for (auto _ : state) benchmark::DoNotOptimize(base64_decode(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ResponseJson10MB(benchmark::State& state) {
  ApiResponse r{200, "OK", {{"content-type", "application/pdf"}}, ten_mb()};
  for (auto _ : state) benchmark::DoNotOptimize(response_json_text(r));
}

// Baseline: copying the 10 MB (encode/decode) and 13.3 MB (JSON) buffers.
void BM_Baseline_Copy10MB(benchmark::State& state) {
  std::string bytes = ten_mb();
  for (auto _ : state) {
    std::string copy = bytes;
    benchmark::DoNotOptimize(copy);
  }
}

void BM_Baseline_Copy13MB(benchmark::State& state) {
  std::string text = base64_encode(ten_mb());
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy);
  }
}

BENCHMARK(BM_Baseline_MapFindCopy);
BENCHMARK(BM_CacheHit);
BENCHMARK(BM_CacheMiss);
BENCHMARK(BM_Baseline_Copy10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Copy13MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResponseJson10MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter({{"BM_CacheHit", "BM_Baseline_MapFindCopy"},
                          {"BM_CacheMiss", "BM_Baseline_MapFindCopy"},
                          {"BM_Base64Encode10MB", "BM_Baseline_Copy10MB"},
                          {"BM_Base64Decode10MB", "BM_Baseline_Copy13MB"},
                          {"BM_ResponseJson10MB", "BM_Baseline_Copy13MB"}});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
