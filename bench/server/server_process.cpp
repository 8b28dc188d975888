/*
 * Runs the benchmarked server as a forked child and keeps its process id as the one piece of state
 * that changes. Seeding runs the binary once to completion, while starting leaves it running and
 * learns its port from the line it prints. Both use the same database, data folder and log, so a
 * restart finds the earlier data. Sign-in then needs that port and the seeded demo account.
 */
#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace pellam::bench {

namespace {

// Runs the server binary with `args`; its standard output comes back on
// `out_fd` when asked for, its errors go to `log`.
pid_t spawn(const std::string& binary, const std::vector<std::string>& args, const std::string& log,
            const std::string& password, int* out_fd) {
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec drops both pipe ends in the child at execv; the copy dup2 makes on descriptor 1
  // lacks that flag and stays open.
  if (out_fd && ::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (err >= 0) ::dup2(err, 2);
    if (out_fd) ::dup2(pipe_fds[1], 1);
    ::setenv("PELLAM_DEMO_PASSWORD", password.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  // The parent must give up its write end, or reading would never reach end of file when the child
  // dies early.
  if (out_fd) {
    ::close(pipe_fds[1]);
    *out_fd = pipe_fds[0];
  }
  return pid;
}

}  // namespace

ServerProcess::ServerProcess(std::string binary, std::string folder)
    : binary_(std::move(binary)), db_(folder + "/pellam.db"), data_(folder + "/files") {}

ServerProcess::~ServerProcess() { stop(); }

void ServerProcess::seed_demo(const std::string& password) {
  pid_t pid = spawn(binary_, {"--db", db_, "--data-dir", data_, "--seed", "demo", "--seed-only"}, db_ + ".log",
                    password, nullptr);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A binary that cannot be executed also ends here, through the child's exit status 127.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("seeding failed; see " + db_ + ".log");
}

int ServerProcess::start(int port) {
  int out = -1;
  pid_ = spawn(binary_, {"--db", db_, "--data-dir", data_, "--port", std::to_string(port)}, db_ + ".log", "", &out);
  // "pellam-server listening on http://127.0.0.1:PORT"
  std::string text;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The line may arrive in pieces, so reading goes on until a newline, end of file or the
  // deadline. All polls share that deadline: after 12 s of waiting, the next gets at most 18 s.
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{out, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    ssize_t n = ::read(out, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(out);
  auto colon = text.rfind(':');
  if (text.find("listening on") == std::string::npos || colon == std::string::npos) {
    kill_hard();
    throw std::runtime_error("the server did not start; see " + db_ + ".log");
  }
  return std::atoi(text.c_str() + colon + 1);
}

void ServerProcess::kill_hard() {
  // Without this guard, kill with -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ServerProcess::stop() {
  // Makes a repeated call harmless, such as the destructor's after an explicit stop.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

double ServerProcess::cpu_seconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th, stime the 15th.
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // The command name may itself hold spaces or parentheses, so counting starts two characters past
  // the last one, at field 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  // With 100 ticks per second, utime 250 and stime 50 give 3.0 s.
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

Session sign_in(int port, const std::string& password) {
  httplib::Client c("127.0.0.1", port);
  auto in = c.Post("/api/auth/sign-in/email", httplib::Headers{{"Origin", "app://."}},
                   nlohmann::json{{"email", "demo@pellam.test"}, {"password", password}}.dump(), "application/json");
  if (!in || in->status != 200) throw std::runtime_error("sign-in failed");
  Session s;
  s.cookie = in->get_header_value("Set-Cookie");
  // Keeps only name=value, dropping attributes; without a semicolon the whole header stays.
  s.cookie = s.cookie.substr(0, s.cookie.find(';'));
  auto me = c.Get("/api/me", httplib::Headers{{"Cookie", s.cookie}});
  if (!me || me->status != 200) throw std::runtime_error("/api/me failed");
  s.org = nlohmann::json::parse(me->body).at("organizations").at(0).at("id");
  return s;
}

LoadOptions read_load_options(int argc, char** argv, LoadOptions options) {
  // Arguments are taken in pairs: an unknown name is skipped with its value, and a last name
  // without one is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--connections") options.connections = std::atoi(argv[i + 1]);
    else if (a == "--seconds") options.seconds = std::atof(argv[i + 1]);
    else if (a == "--slow") options.slow = std::atoi(argv[i + 1]);
    else if (a == "--server") options.binary = argv[i + 1];
  }
  return options;
}

std::string make_temp_folder(const std::string& name) {
  std::string path = "/tmp/" + name + "-XXXXXX";
  // mkdtemp replaces the X's in place, so path holds the real name afterwards.
  if (!mkdtemp(path.data())) throw std::runtime_error("cannot make a folder under /tmp");
  return path;
}

}  // namespace pellam::bench
