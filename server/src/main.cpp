// pellam-server: the local API server of Pellam.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <thread>

#include <sodium.h>

#include "app.h"
#include "files.h"
#include "seed.h"

namespace {

const char* kUsage =
    "usage: pellam-server [--listen ADDR] [--port N] [--db PATH] [--data-dir DIR]\n"
    "                     [--tls-cert FILE --tls-key FILE] [--allow-plain-http]\n"
    "                     [--seed demo|scale:cases=N] [--seed-only] [--demo-password PW]\n"
    "                     [--fault RULE]... [--test-control]\n"
    "\n"
    "  --listen ADDR        address to listen on (default 127.0.0.1)\n"
    "  --port N             port (default 8787; 0 picks a free one and prints it)\n"
    "  --tls-cert FILE      serve HTTPS with this certificate chain (PEM, the server's first)\n"
    "  --tls-key FILE       ...and this private key (PEM, no passphrase); refused when other\n"
    "                       users may read or write it\n"
    "  --allow-plain-http   serve plain HTTP on an address other than loopback (otherwise refused)\n"
    "  --db PATH            SQLite database, created when absent (default pellam.db)\n"
    "  --data-dir DIR       uploaded documents and the mail outbox (default: pellam-files beside the\n"
    "                       database; 'none' turns document storage off)\n"
    "  --seed SPEC          fill an empty database: 'demo' or 'scale:cases=N'; a database that\n"
    "                       already holds data is left alone\n"
    "  --seed-only          seed, then exit instead of serving\n"
    "  --demo-password PW   password of the seeded accounts (default pellam-demo;\n"
    "                       also read from PELLAM_DEMO_PASSWORD)\n"
    "  --fault RULE         404:PATTERN, 500:PATTERN, drop:PATTERN, latency:MS[@PATTERN],\n"
    "                       fail:RATE[@PATTERN]; PATTERN is [METHOD ]PATH-GLOB\n"
    "  --test-control       accept POST /__test/faults (loopback only) to change faults at run time\n";

// Status 2 stands for a bad command line; main returns 1 when starting or serving throws, and 0
// after a normal end.
int usage_error(const std::string& msg) {
  std::fprintf(stderr, "pellam-server: %s\n\n%s", msg.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // libsodium must be initialised before its other functions are used. A result of 1 means it
  // already was, so only a negative one is a failure.
  if (sodium_init() < 0) {
    std::fprintf(stderr, "pellam-server: libsodium could not start\n");
    return 1;
  }
  pellam::Config cfg;
  // Read before the options so that --demo-password overrides it; an empty variable counts as
  // unset.
  if (const char* pw = std::getenv("PELLAM_DEMO_PASSWORD"); pw && *pw) cfg.demo_password = pw;
  std::optional<pellam::SeedSpec> seed;
  bool seed_only = false;
  bool data_dir_given = false;
  std::vector<pellam::FaultRule> faults;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the option and moves i onto it, so the loop's own ++i steps past
    // both: with --port at i = 1, argv[2] is returned and the next option is read at 3. Gives
    // nullopt when nothing follows.
    auto value = [&](const char* name) -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      (void)name;
      return std::string(argv[++i]);
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--listen") {
      auto v = value("--listen");
      if (!v) return usage_error("--listen needs an address");
      cfg.listen = *v;
    } else if (a == "--port") {
      auto v = value("--port");
      char* end = nullptr;
      long p = v ? std::strtol(v->c_str(), &end, 10) : -1;
      // !v is tested first because end is still null without a value. A leftover character refuses
      // "80x", and the range is checked on the long, before the cast, so a huge number cannot wrap
      // into a valid port.
      if (!v || *end || p < 0 || p > 65535) return usage_error("--port needs a number from 0 to 65535");
      cfg.port = static_cast<int>(p);
    } else if (a == "--tls-cert" || a == "--tls-key") {
      auto v = value(a.c_str());
      if (!v || v->empty()) return usage_error(a + " needs a file");
      (a == "--tls-cert" ? cfg.tls_cert : cfg.tls_key) = *v;
    } else if (a == "--allow-plain-http") {
      cfg.allow_plain_http = true;
    } else if (a == "--db") {
      auto v = value("--db");
      if (!v || v->empty()) return usage_error("--db needs a path");
      cfg.db_path = *v;
    } else if (a == "--data-dir") {
      auto v = value("--data-dir");
      if (!v || v->empty()) return usage_error("--data-dir needs a directory (or 'none')");
      // The empty string means no document storage; data_dir_given then keeps the default further
      // down from replacing it.
      cfg.data_dir = *v == "none" ? "" : *v;
      data_dir_given = true;
    } else if (a == "--seed") {
      auto v = value("--seed");
      std::string err;
      if (!v || !(seed = pellam::parse_seed(*v, err))) return usage_error(v ? err : "--seed needs a value");
    } else if (a == "--seed-only") {
      seed_only = true;
    } else if (a == "--demo-password") {
      auto v = value("--demo-password");
      if (!v || v->empty()) return usage_error("--demo-password needs a value");
      cfg.demo_password = *v;
    } else if (a == "--fault") {
      auto v = value("--fault");
      std::string err;
      auto rule = v ? pellam::parse_fault(*v, err) : std::nullopt;
      if (!rule) return usage_error(v ? err : "--fault needs a rule");
      faults.push_back(*rule);
    } else if (a == "--test-control") {
      cfg.test_control = true;
    } else {
      return usage_error("unknown option " + a);
    }
  }
  // Combinations are judged after the loop, since options may come in any order.
  if (seed_only && !seed) return usage_error("--seed-only needs --seed");
  // True when just one of the two is set. cfg.tls() looks at the certificate alone, so this check
  // has to come before tls() is relied on.
  if (cfg.tls_cert.empty() != cfg.tls_key.empty()) return usage_error("--tls-cert and --tls-key go together");
  if (cfg.tls() && cfg.allow_plain_http) return usage_error("--allow-plain-http has no use with --tls-cert");
  // Refused before anything is created or seeded.
  if (auto refusal = pellam::plain_http_refusal(cfg); !refusal.empty() && !seed_only) return usage_error(refusal);
  if (!data_dir_given) {
    // A bare pellam.db has an empty parent, which gives pellam-files in the working directory;
    // data/pellam.db gives data/pellam-files.
    auto dir = std::filesystem::path(cfg.db_path).parent_path();
    cfg.data_dir = (dir / "pellam-files").string();
  }

  // Signals are taken by one thread that stops the server; block them everywhere else.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // New threads inherit this mask, so it must be set before the App or the waiter can start one.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  try {
    auto parent = std::filesystem::path(cfg.db_path).parent_path();
    std::error_code dir_error;
    // SQLite creates a missing database file but not its directory, so this comes before the App
    // is built.
    if (!parent.empty() && !pellam::files::private_dirs(parent, dir_error))
      throw std::runtime_error("cannot create " + parent.string() + ": " + dir_error.message());
    pellam::App app(cfg, faults);
    if (seed) {
      // A database that already holds data is no failure: the start goes on, and --seed-only still
      // ends with 0.
      if (pellam::seed_database(app.db(), *seed, cfg.demo_password, cfg.data_dir))
        std::fprintf(stderr, "pellam-server: seeded %s\n", cfg.db_path.c_str());
      else
        std::fprintf(stderr, "pellam-server: %s already holds data; not seeding\n", cfg.db_path.c_str());
    }
    if (seed_only) return 0;
    int port = app.bind();
    std::printf("pellam-server listening on %s://%s:%d\n", cfg.tls() ? "https" : "http", cfg.listen.c_str(), port);
    // stdout is fully buffered when it is a pipe or a file, and run() below blocks; without the
    // flush a program waiting to learn the port would not see the line.
    std::fflush(stdout);
    std::thread waiter([&app, signals] {
      int sig = 0;
      // A signal that came after the mask was set is still pending and is taken at once. stop()
      // runs in an ordinary thread here, free of the limits on signal handlers.
      sigwait(&signals, &sig);
      app.stop();
    });
    app.run();
    // run() also returns when listening fails; wake the waiter so it can end.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // The thread holds a reference to app, so it must end before app is destroyed; destroying a
    // std::thread that is still joinable would also terminate the process.
    waiter.join();
    std::fprintf(stderr, "pellam-server: stopped\n");
    return 0;
  } catch (const pellam::DbError& e) {
    std::fprintf(stderr, "pellam-server: database error: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellam-server: %s\n", e.what());
    return 1;
  }
}
