// The server as a child process for the load benchmarks, so that the
// client's work is not counted as the server's and the server can be killed
// and started again on the same data.
//
//   ServerProcess server(binary, folder);
//   server.seed_demo(password);
//   int port = server.start();
//   auto session = sign_in(port, password);
//   server.kill_hard();
//   server.start(port);
#pragma once

#include <sys/types.h>

#include <string>

namespace pellam::bench {

class ServerProcess {
 public:
  // The database is `folder`/pellam.db, documents and outbox `folder`/files.
  ServerProcess(std::string binary, std::string folder);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Seeds the demo offices and returns once the seed is written; throws on failure.
  void seed_demo(const std::string& password);
  // Starts serving on `port` (0: a free one) and returns the port once the
  // server listens; throws when it does not start within 30 s.
  int start(int port = 0);
  // SIGKILL, then reaps the process.
  void kill_hard();
  // SIGTERM, then reaps the process.
  void stop();
  // Processor time the server has used so far (user and system), seconds:
  // its cost per request does not depend on what else shares the machine.
  double cpu_seconds() const;
  const std::string& db_path() const { return db_; }
  const std::string& data_dir() const { return data_; }

 private:
  std::string binary_, db_, data_;
  pid_t pid_ = -1;
};

struct Session {
  std::string cookie;  // "pellam_session=..."
  std::string org;     // the first office of the demo account
};

// Signs the demo account in; throws when it cannot.
Session sign_in(int port, const std::string& password);

// The options the load and soak benchmarks share: --connections N, --seconds S,
// --slow N (clients that send one byte and wait) and --server PATH (another
// server binary, for a baseline); what is not given keeps its default.
struct LoadOptions {
  int connections;
  double seconds;
  int slow;
  std::string binary;
};
LoadOptions read_load_options(int argc, char** argv, LoadOptions defaults);

// A new private folder under /tmp named after `name`; throws when it cannot be made.
std::string make_temp_folder(const std::string& name);

}  // namespace pellam::bench
