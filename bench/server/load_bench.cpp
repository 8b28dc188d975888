// pellam-server-load-bench: the server under many connections on loopback.
//
//   pellam-server-load-bench [--connections N] [--seconds S] [--slow K] [--server PATH]
//
// Against the demo office in a temporary folder, served by the server binary
// in a process of its own (the clients run on one event-driven thread here,
// so that their work is not counted as the server's), in one run:
//  1. a request on a kept-alive connection beside the same request on a
//     fresh connection each time (their ratio; the answer leaves in more than
//     one write, so without TCP_NODELAY the kept-alive one waits ~40 ms for
//     the client's delayed acknowledgement);
//  2. N connections (default 200) each asking for the sidebar counts, and
//     then for the case list, as fast as answers come for S seconds:
//     throughput and p50/p99 latency, beside the same run with K clients
//     (default 32) that keep a request head unfinished, a byte at a time.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <httplib.h>

#include "load_client.h"
#include "server_process.h"

using Clock = std::chrono::steady_clock;
using namespace pellam::bench;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto [connections, seconds, slow, binary] =
      read_load_options(argc, argv, {200, 3, 32, PELLAM_SERVER_BINARY});
  std::string dir = make_temp_folder("pellam-load-bench");
  const std::string password = "bench-pw";
  int status = 0;
  try {
    ServerProcess server(binary, dir);
    server.seed_demo(password);
    int port = server.start();
    auto session = sign_in(port, password);
    httplib::Headers h{{"Cookie", session.cookie}};
    std::string counts = "/api/crm/inbox/views?organizationId=" + session.org;
    std::string list = "/api/crm/cases?status=all&organizationId=" + session.org;

    // 1. kept-alive beside fresh connections, alternating rounds.
    KindStats fresh, kept;
    httplib::Client alive("127.0.0.1", port);
    alive.set_keep_alive(true);
    for (int round = 0; round < 200; ++round) {
      auto t = Clock::now();
      httplib::Client once("127.0.0.1", port);
      once.Get(counts.c_str(), h);
      fresh.ms.push_back(ms_since(t));
      t = Clock::now();
      alive.Get(counts.c_str(), h);
      kept.ms.push_back(ms_since(t));
    }
    double f50 = fresh.percentile(0.5), k50 = kept.percentile(0.5);
    std::printf("| measure | figure | baseline | ratio |\n|---|---|---|---|\n");
    std::printf("| sidebar counts, kept-alive vs fresh connection, p50 | %.2f ms | %.2f ms | %.2f |\n", k50, f50,
                k50 / f50);

    // 2. many connections, without and then with slow clients.
    LoadClient client(port);
    for (auto& [name, path] : {std::pair<const char*, std::string>{"sidebar counts", counts}, {"case list", list}}) {
      auto ask = [&](size_t, uint64_t) { return Request::get(0, path, session.cookie); };
      double cpu0 = server.cpu_seconds();
      auto base = client.run(static_cast<size_t>(connections), seconds, ask);
      double cpu1 = server.cpu_seconds();
      LoadStats with;
      {
        SlowClients slowpokes(port, static_cast<size_t>(slow));
        with = client.run(static_cast<size_t>(connections), seconds, ask);
      }
      double cpu2 = server.cpu_seconds();
      auto& b = base.kinds.at(0);
      auto& w = with.kinds.at(0);
      std::printf("| %s, %d connections, requests/s (with %d slow clients vs without) | %.0f | %.0f | %.2f |\n", name,
                  connections, slow, with.per_second(), base.per_second(), with.per_second() / base.per_second());
      std::printf("| %s, p50 | %.1f ms | %.1f ms | %.2f |\n", name, w.percentile(0.5), b.percentile(0.5),
                  w.percentile(0.5) / b.percentile(0.5));
      std::printf("| %s, p99 | %.1f ms | %.1f ms | %.2f |\n", name, w.percentile(0.99), b.percentile(0.99),
                  w.percentile(0.99) / b.percentile(0.99));
      double cpu_base = (cpu1 - cpu0) * 1000 / static_cast<double>(std::max<size_t>(1, base.answered()));
      double cpu_with = (cpu2 - cpu1) * 1000 / static_cast<double>(std::max<size_t>(1, with.answered()));
      std::printf("| %s, server processor time per request | %.3f ms | %.3f ms | %.2f |\n", name, cpu_with, cpu_base,
                  cpu_with / cpu_base);
      if (b.failed + b.lost + w.failed + w.lost)
        std::printf("| %s, failed or lost requests | %zu | %zu | |\n", name, w.failed + w.lost, b.failed + b.lost);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellam-server-load-bench: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
