// pellam-server-upload-bench: the server's memory while it receives uploads.
//
//   pellam-server-upload-bench [--baseline SERVER] [--rounds N]
//
// Starts the server built beside it (and, with --baseline, another server
// binary, for example one built from an earlier commit) on the demo office in
// a temporary folder, and uploads a 1 KB and a 25 MB document to each, N
// times (default 3) in turn. For each upload it reads the server process's
// peak resident memory (reset before each upload) and reports the medians
// and the ratio of the 25 MB peak to the 1 KB peak: 1.0 means the server's
// memory does not grow with the upload.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "bench-upload-pw";

// A server process of its own on a free port, stopped when this goes.
class ServerProcess {
 public:
  ServerProcess(const std::string& binary, const fs::path& dir) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::string db = (dir / "p.db").string(), data = (dir / "files").string();
      ::execl(binary.c_str(), binary.c_str(), "--port", "0", "--db", db.c_str(), "--data-dir",
              data.c_str(), "--seed", "demo", "--demo-password", kPassword,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // "pellam-server listening on http://127.0.0.1:PORT"
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    auto colon = line.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("server did not start: " + line);
    port_ = std::stoi(line.substr(colon + 1));
  }
  ~ServerProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  // Peak resident memory since the last reset, in kB.
  long peak_kb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    long value = 0;
    while (in >> key) {
      if (key == "VmHWM:") {
        in >> value;
        return value;
      }
      in.ignore(1 << 12, '\n');
    }
    return 0;
  }
  void reset_peak() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Sample {
  long peak_kb;
  double ms;
};

struct Target {
  std::string name;
  std::unique_ptr<ServerProcess> server;
  std::unique_ptr<httplib::Client> client;
  std::string cookie, case_path;
  std::vector<Sample> small, large;
};

void connect(Target& t) {
  t.client = std::make_unique<httplib::Client>("127.0.0.1", t.server->port());
  t.client->set_read_timeout(120, 0);
  t.client->set_write_timeout(120, 0);
  json creds = {{"email", "demo@pellam.test"}, {"password", kPassword}};
  auto in = t.client->Post("/api/auth/sign-in/email", httplib::Headers{{"Origin", "app://."}},
                           creds.dump(), "application/json");
  if (!in || in->status != 200) throw std::runtime_error("sign-in failed");
  t.cookie = in->get_header_value("Set-Cookie");
  t.cookie = t.cookie.substr(0, t.cookie.find(';'));
  httplib::Headers h{{"Cookie", t.cookie}};
  auto me = json::parse(t.client->Get("/api/me", h)->body);
  std::string org = me["organizations"][0]["id"];
  auto cases = json::parse(
      t.client->Get(("/api/crm/cases?status=all&organizationId=" + org).c_str(), h)->body);
  t.case_path =
      "/api/crm/cases/" + cases[0]["id"].get<std::string>() + "/documents?organizationId=" + org;
}

Sample upload(Target& t, const std::string& content) {
  t.server->reset_peak();
  httplib::Headers h{{"Cookie", t.cookie}, {"Origin", "app://."}};
  httplib::MultipartFormDataItems items{{"file", content, "bench.bin", "application/octet-stream"}};
  auto start = Clock::now();
  auto r = t.client->Post(t.case_path.c_str(), h, items);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!r || r->status != 201) throw std::runtime_error(t.name + ": upload failed");
  return {t.server->peak_kb(), ms};
}

template <class F>
double median(const std::vector<Sample>& v, F f) {
  std::vector<double> x;
  for (auto& s : v) x.push_back(f(s));
  std::sort(x.begin(), x.end());
  return x.empty() ? 0 : x[x.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string baseline;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--baseline")
      baseline = argv[i + 1];
    else if (a == "--rounds")
      rounds = std::stoi(argv[i + 1]);
  }
  auto work = fs::temp_directory_path() / ("pellam-upload-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::vector<Target> targets;
  targets.push_back({"pellam-server", nullptr, nullptr, {}, {}, {}, {}});
  if (!baseline.empty())
    targets.push_back({"baseline " + baseline, nullptr, nullptr, {}, {}, {}, {}});
  for (size_t i = 0; i < targets.size(); ++i) {
    auto dir = work / std::to_string(i);
    fs::create_directories(dir);
    targets[i].server =
        std::make_unique<ServerProcess>(i == 0 ? PELLAM_SERVER_BINARY : baseline, dir);
    connect(targets[i]);
  }
  std::string small(1024, 's');
  std::string large(25 * 1024 * 1024, 'l');
  for (int r = 0; r < rounds; ++r) {
    for (auto& t : targets) {
      t.small.push_back(upload(t, small));
      t.large.push_back(upload(t, large));
    }
  }
  std::printf(
      "| server | peak RSS, 1 KB upload | peak RSS, 25 MB upload | ratio | 25 MB upload time |\n");
  std::printf("|---|---|---|---|---|\n");
  for (auto& t : targets) {
    double s = median(t.small, [](const Sample& x) { return static_cast<double>(x.peak_kb); });
    double l = median(t.large, [](const Sample& x) { return static_cast<double>(x.peak_kb); });
    std::printf("| %s | %.1f MB | %.1f MB | %.2f | %.0f ms |\n", t.name.c_str(), s / 1024, l / 1024,
                l / s, median(t.large, [](const Sample& x) { return x.ms; }));
  }
  targets.clear();
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
