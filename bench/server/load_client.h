// An event-driven HTTP/1.1 load client for the server benchmarks: one thread
// drives every connection through epoll, so the client costs little beside
// the server it measures (a thread per connection would measure its own
// scheduling). Each connection sends a request, waits for the whole answer
// and sends the next on the same kept-alive connection; a connection the
// server closes, or that fails, is opened again.
//
//   LoadClient client(port);
//   auto stats = client.run(200, 3.0, [&](size_t conn, uint64_t seq) {
//     return Request::get(0, "/api/crm/inbox/views?organizationId=" + org, cookie);
//   });
//   stats.kinds[0].percentile(0.99);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pellam::bench {

struct Request {
  int kind = 0;        // which figure its latency counts towards
  std::string bytes;   // the whole request as sent
  uint64_t tag = 0;    // the caller's own, handed back with the answer

  static Request get(int kind, const std::string& path, const std::string& cookie);
  static Request send(int kind, const char* method, const std::string& path, const std::string& cookie,
                      const std::string& content_type, const std::string& body);
};

struct KindStats {
  std::vector<double> ms;  // latency of every answered request
  size_t failed = 0;       // answered with a status of 400 or more
  size_t lost = 0;         // the connection failed before the whole answer came
  double percentile(double p);
};

struct LoadStats {
  std::vector<KindStats> kinds;
  double seconds = 0;
  size_t answered() const;
  double per_second() const { return seconds > 0 ? static_cast<double>(answered()) / seconds : 0; }
  // Every kind's latencies together.
  double percentile(double p) const;
};

class LoadClient {
 public:
  explicit LoadClient(int port) : port_(port) {}
  // The next request of connection `conn`, its `seq`-th.
  using Next = std::function<Request(size_t conn, uint64_t seq)>;
  // Called with each whole answer: its request, status and body.
  using Answer = std::function<void(const Request&, int status, std::string_view body)>;

  // Runs `connections` connections for `seconds`, then waits (at most 60 s)
  // for the answers still due. Requests on a connection that fails are
  // counted as lost and not sent again.
  LoadStats run(size_t connections, double seconds, const Next& next, const Answer& answer = {});

  // The port may change while a run goes on (a restarted server); new
  // connections use the latest.
  void set_port(int port) { port_ = port; }

 private:
  std::atomic<int> port_;
};

// Connections that keep a request unfinished: each sends a byte of its
// request head every `interval_ms` and opens again when the server cuts it
// off. Runs on its own thread until stop().
class SlowClients {
 public:
  SlowClients(int port, size_t count, int interval_ms = 500);
  ~SlowClients() { stop(); }
  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;
  void stop();
  size_t cut_off() const { return cut_off_; }

 private:
  void loop(int port, size_t count, int interval_ms);
  std::atomic<bool> stop_{false};
  std::atomic<size_t> cut_off_{0};
  std::thread thread_;
};

}  // namespace pellam::bench
