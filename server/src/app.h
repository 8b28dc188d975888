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
#include "http.h"

namespace pellam {

class App {
 public:
  // Opens the database (throws DbError when it cannot be read) and registers the routes.
  App(Config cfg, std::vector<FaultRule> faults);
  // Binds the listening socket; returns the port. Throws std::runtime_error when it is taken.
  int bind();
  void run();
  void stop();
  bool running() const { return server_.is_running(); }
  Database& db() { return db_; }
  const Config& config() const { return cfg_; }

 private:
  Config cfg_;
  Database db_;
  Faults faults_;
  httplib::Server server_;
  std::unique_ptr<Api> api_;
};

}  // namespace pellam
