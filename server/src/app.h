// The server as one object: configuration, database, fault modes and the
// HTTP server with every route. main() and the tests both run it.
//
//   App app(cfg, faults);
//   int port = app.bind();   // throws on a taken port
//   app.run();               // until stop()
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

#include "db.h"
#include "faults.h"
#include "guard.h"
#include "http.h"
#include "throttle.h"

namespace pellam {

// True for 127.0.0.0/8, ::1 (and ::ffff:127.x.y.z) and "localhost".
bool is_loopback_address(const std::string& address);
// Why `cfg` may not be served (plain HTTP off loopback without
// allow_plain_http), or "" when it may.
std::string plain_http_refusal(const Config& cfg);

class App {
 public:
  // Opens the database (throws DbError when it cannot be read), loads the TLS
  // certificate and key when configured (throws std::runtime_error when they
  // cannot be used) and registers the routes.
  App(Config cfg, std::vector<FaultRule> faults);
  // Binds the listening socket; returns the port. Throws std::runtime_error when it is taken,
  // or when plain HTTP would be served on an address other than loopback without
  // allow_plain_http.
  int bind();
  void run();
  void stop();
  bool running() const { return server_.is_running(); }
  Database& db() { return db_; }
  Limits& limits() { return limits_; }
  const Config& config() const { return cfg_; }

 private:
  Config cfg_;
  Database db_;
  Faults faults_;
  Limits limits_;
  GuardedServer server_;
  std::unique_ptr<Api> api_;
};

}  // namespace pellam
