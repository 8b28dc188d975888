// The bridge's HTTP client: one libcurl multi handle driven by one worker
// thread, any number of transfers in flight, and a share handle that gives
// every transfer the same in-memory cookie jar, connection pool and DNS cache.
//
//   HttpClient client;                       // starts the worker
//   client.send(std::move(request), [](HttpResult r) { ... });  // on the worker
//
// Settings, fixed: no redirects followed, no transparent decompression, no
// time-outs, TLS peer and host name always verified (against the system's
// roots, or against one CA file an office names for its own authority), TCP keep-alive, and the
// proxy variables honoured in both letter cases. Completions run on the
// worker thread and must not block it for long.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "request.h"

namespace pellam::bridge {

struct HttpResult {
  bool ok = false;  // false: transport failure (no complete answer)
  long status = 0;
  std::vector<std::string> header_lines;  // of the final answer, status line excluded
  std::string body;
};

using HttpCompletion = std::function<void(HttpResult)>;

class HttpClient {
 public:
  // Throws std::runtime_error when libcurl cannot be set up. `ca_file`: PEM
  // certificates trusted instead of the system's roots ("" keeps the roots).
  explicit HttpClient(std::string ca_file = {});
  // Finishes every transfer still in flight as a failure, then stops.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Queues the request; `done` runs exactly once on the worker thread. When
  // `clear_cookies_after` is set, the cookie jar is emptied once the transfer
  // has ended, before `done` runs, whatever the outcome.
  void send(HttpRequest request, HttpCompletion done, bool clear_cookies_after = false);

  // Empties the cookie jar (on the worker thread, in order with transfers).
  void clear_cookies();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The proxy to hand to libcurl for `scheme`, covering what libcurl does not
// read itself: it ignores upper-case HTTP_PROXY. Returns "" to let libcurl
// decide from the environment. `getenv` is injectable for tests.
std::string proxy_override(const std::string& scheme,
                           const std::function<const char*(const char*)>& getenv);

}  // namespace pellam::bridge
