// Records every layer of the server shares: the run-time settings, the
// signed-in user and the office a request acts in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pellam {

using nlohmann::json;

// Bounds on connections, what a request may send and how slowly (see guard.h).
struct GuardLimits {
  size_t max_connections = 512;
  size_t max_connections_per_address = 256;
  size_t max_head_bytes = 16 * 1024;
  int64_t head_timeout_ms = 10'000;   // from the first byte of a request to its last header
  int64_t idle_timeout_ms = 5'000;    // between requests of a kept-alive connection
  int64_t grace_ms = 30'000;          // a body or an answer may take this long at any speed...
  int64_t min_bytes_per_second = 64 * 1024;  // ...and after it must average at least this
};

// Run-time settings of the server, from the command line.
struct Config {
  std::string listen = "127.0.0.1";
  int port = 8787;
  // HTTPS with this certificate chain and key (PEM) when both are set.
  std::string tls_cert, tls_key;
  // Plain HTTP on an address other than loopback, which the operator must
  // ask for: sessions and passwords would cross the network readable.
  bool allow_plain_http = false;
  bool tls() const { return !tls_cert.empty(); }
  std::string db_path = "pellam.db";
  std::string data_dir;  // documents and outbox; "" = storage not configured
  std::string demo_password = "pellam-demo";
  bool test_control = false;
  // Largest accepted upload, per file.
  size_t max_upload_bytes = 26214400;
  // Messages the outbox may hold before new ones are no longer written (it
  // is emptied by whatever delivers the mail).
  size_t max_outbox_messages = 1000;
  GuardLimits guard;
};

struct User {
  std::string id, name, email;
};

// A signed-in member acting in one office.
struct OfficeScope {
  User user;
  std::string org_id;
  std::string role;
  bool is_admin() const { return role == "admin" || role == "platform_admin"; }
};

// How a constituent is found: the texts the search index holds about them.
struct PersonNames {
  std::optional<std::string> preferred_name, first_name, last_name, email, phone;
};

}  // namespace pellam
