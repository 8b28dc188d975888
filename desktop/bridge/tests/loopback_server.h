// A small HTTP/1.1 server on 127.0.0.1 for the bridge tests. It records every
// request exactly as received (request line, headers in order, body bytes)
// and answers with whatever raw bytes the test's handler returns, so tests can
// send answers no well-behaved server library would (bad header bytes, bodies
// on 204). It also starts pellam-bridge-cli with pipes for the conformance
// tests. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pellam::bridge::testing {

// One request as the server parsed it; header order and repeated names are kept, because tests
// check both.
struct Recorded {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
  std::string body;

  // All values of a header, in order.
  std::vector<std::string> all(std::string_view name) const {
    // Names are compared byte for byte, so the caller passes them in lower case, as they are
    // stored.
    std::vector<std::string> out;
    for (const auto& [n, v] : headers) {
      if (n == name) out.push_back(v);
    }
    return out;
  }
  // Returns the first value of the header. The marker "<absent>" lets a test tell a missing header
  // from one sent with an empty value, which comes back as "".
  std::string header(std::string_view name) const {
    auto v = all(name);
    return v.empty() ? "<absent>" : v.front();
  }
};

// "HTTP/1.1 200 OK" + headers + Content-Length + body.
inline std::string http_answer(std::string_view status_line,
                               std::vector<std::string> headers = {}, std::string_view body = "",
                               bool content_length = true) {
  // The status line and each header come without their line end, which is added here. With
  // content_length false the body is still appended, so a test can send its own length, a wrong
  // one or none.
  std::string out(status_line);
  out += "\r\n";
  for (const auto& h : headers) out += h + "\r\n";
  if (content_length) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  out += body;
  return out;
}

// One thread accepts, and each connection gets a thread that runs serve() until the socket ends.
// The handler runs on those connection threads with no lock held, so it may call requests() or
// count(), but two connections can be in it at once and any state it shares needs its own guard.
class LoopbackServer {
 public:
  using Handler = std::function<std::string(const Recorded&)>;

  explicit LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
    // getsockname() reads the choice back below.
    addr.sin_port = 0;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd_, 64) != 0) {
      throw std::runtime_error("loopback server: cannot listen");
    }
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, in the body rather than the initialiser list, so that the mutex and the
    // vectors declared after acceptor_ exist before the thread uses them.
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  // The order matters: stop accepting, join the acceptor so that connections_ can no longer grow,
  // wake the connection threads, then join them.
  ~LoopbackServer() {
    // Set before the shutdown, so that when accept() fails the loop sees the flag and returns
    // instead of trying again.
    stopping_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    close(listen_fd_);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      // Shuts down without closing: a recv() blocked in serve() returns, and that thread then
      // closes its own socket in finish().
      for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
    }
    // Joined after the lock is released, because each thread takes the same mutex in finish() and
    // would otherwise deadlock with this one.
    for (auto& t : connections_) t.join();
  }

  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<Recorded> requests() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return log_.size();
  }
  std::size_t connections_accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  // Waits until at least `n` requests have arrived; false after the bound.
  bool wait_for_requests(std::size_t n, std::chrono::seconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    // The count is tested before the first wait, so requests that came earlier satisfy it at once.
    // A request is logged before its handler runs, so true does not mean that it has been
    // answered.
    return changed_.wait_for(lock, bound, [&] { return log_.size() >= n; });
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      // Held until both the socket and its thread are recorded; a connection that ends at once
      // waits in finish() until then.
      std::lock_guard lock(mutex_);
      ++accepted_;
      open_fds_.push_back(fd);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  static bool read_more(int fd, std::string& buf) {
    char chunk[65536];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    // Zero means the peer closed and a negative result is an error; callers end the connection for
    // both.
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  void serve(int fd) {
    // Lives as long as the connection: one read may bring the end of one request and the start of
    // the next, and the surplus must stay for the next round.
    std::string buf;
    for (;;) {
      std::size_t end;
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        // A connection that ends inside a head, or inside a body further down, leaves no entry in
        // the log.
        if (!read_more(fd, buf)) return finish(fd);
      }
      Recorded r;
      std::string head = buf.substr(0, end);
      buf.erase(0, end + 4);
      std::size_t line_end = head.find("\r\n");
      std::string request_line = head.substr(0, line_end);
      // The first and last space bound the target, so a target holding a raw space is kept whole.
      // "GET /a b HTTP/1.1" has them at 3 and 8, which gives the 4 characters "/a b".
      auto sp1 = request_line.find(' ');
      auto sp2 = request_line.rfind(' ');
      r.method = request_line.substr(0, sp1);
      r.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
      std::size_t content_length = 0;
      // With no line end in the head there are no headers, and starting at its end skips the loop.
      std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
      while (pos < head.size()) {
        std::size_t next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(pos, next - pos);
        pos = next + 2;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        // Strips leading spaces alone; trailing ones stay visible to the test. A value made of
        // spaces becomes empty, since npos erases everything.
        value.erase(0, value.find_first_not_of(' '));
        // Read before the value is moved into the record on the next line.
        if (name == "content-length") content_length = std::stoul(value);
        r.headers.emplace_back(std::move(name), std::move(value));
      }
      // Part or all of the body may already have come in with the head. Without a Content-Length
      // the body is taken as empty.
      while (buf.size() < content_length) {
        if (!read_more(fd, buf)) return finish(fd);
      }
      r.body = buf.substr(0, content_length);
      buf.erase(0, content_length);
      {
        std::lock_guard lock(mutex_);
        log_.push_back(r);
      }
      changed_.notify_all();
      std::string answer = handler_(r);
      std::size_t sent = 0;
      while (sent < answer.size()) {
        // MSG_NOSIGNAL turns a client that hung up into an error here; otherwise SIGPIPE would end
        // the test process. send() may take part of the data, hence the loop.
        ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return finish(fd);
        sent += static_cast<std::size_t>(n);
      }
      // Matches these exact bytes, case included, so a handler that wants the connection closed
      // must spell the header this way. Otherwise the connection stays open for another request.
      if (answer.find("\r\nConnection: close\r\n") != std::string::npos) return finish(fd);
    }
  }

  void finish(int fd) {
    std::lock_guard lock(mutex_);
    // Forgetting and closing the socket under one lock keeps the destructor from shutting down a
    // descriptor number that has since been reused.
    std::erase(open_fds_, fd);
    close(fd);
  }

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  // Guards log_, open_fds_, connections_ and accepted_ while the threads run.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Recorded> log_;
  std::vector<int> open_fds_;
  std::vector<std::thread> connections_;
  std::size_t accepted_ = 0;
};

// pellam-bridge-cli as a child process with pipes on stdin and stdout.
class CliProcess {
 public:
  CliProcess(const std::string& binary, const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::optional<std::string>>>& env = {}) {
    // Everything the child needs is built before fork: between fork and exec
    // a multi-threaded parent's child may only make async-signal-safe calls.
    std::vector<std::string> env_strings;
    // A variable named in env loses its inherited entry; the loop below adds it back if it has a
    // value. So {"X", "1"} replaces X, and {"X", nullopt} removes it from the child.
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      std::string name = entry.substr(0, entry.find('='));
      bool overridden = false;
      for (const auto& o : env) overridden |= o.first == name;
      if (!overridden) env_strings.push_back(std::move(entry));
    }
    for (const auto& [name, value] : env) {
      if (value) env_strings.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    // These pointers lead into env_strings, which must not change from here until the exec; the
    // same holds for arg_strings below.
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{binary};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : arg_strings) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // O_CLOEXEC drops the original pipe ends at exec, while the dup2() copies on 0 and 1 survive.
    // Without it the child would hold the write end of its own stdin and would not see end of
    // input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execve(argv[0], argv.data(), envp.data());
      // Reached when the exec failed. _exit() skips the exit handlers and stdio buffers copied
      // from the parent.
      _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, reading the child's output could not reach end of
    // file.
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }

  ~CliProcess() {
    if (stdin_ >= 0) close(stdin_);
    // After finish() has reaped the child its pid may belong to another process, so it is
    // signalled only while exited_ is false.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(stdout_);
  }

  void write_line(const std::string& line) {
    std::string data = line + "\n";
    std::size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = write(stdin_, data.data() + sent, data.size() - sent);
      if (n <= 0) throw std::runtime_error("cli stdin closed");
      sent += static_cast<std::size_t>(n);
    }
  }

  // One output line, or nothing when none came within the bound.
  std::optional<std::string> read_line(std::chrono::seconds bound = std::chrono::seconds(30)) {
    // Fixed once, so output that trickles in without a newline cannot stretch the wait.
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      // Looks in the buffer first, because one read may have brought several lines; the rest wait
      // for later calls.
      if (auto nl = pending_.find('\n'); nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{stdout_, POLLIN, 0};
      // A timeout or an interrupted poll goes round again, and the deadline check above decides
      // whether to stop.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      ssize_t n = read(stdout_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Closes stdin and returns the exit status (-1 when it did not end in time).
  int finish(std::chrono::seconds bound = std::chrono::seconds(20)) {
    // End of input on stdin is the child's cue to exit. write_line() cannot be used after this.
    close(stdin_);
    stdin_ = -1;
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        // A child ended by a signal also gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      pollfd p{stdout_, POLLIN, 0};
      poll(&p, 1, 50);  // wakes on output or on exit (EOF)
      char chunk[4096];
      if (p.revents & (POLLIN | POLLHUP)) {
        // Draining the pipe keeps a child with much left to write from blocking on it and so not
        // exiting. The bytes stay available to read_line().
        ssize_t n = read(stdout_, chunk, sizeof chunk);
        if (n > 0) pending_.append(chunk, static_cast<std::size_t>(n));
      }
    }
    // exited_ is still false here, so the destructor kills and reaps the child.
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  bool exited_ = false;
  std::string pending_;
};

}  // namespace pellam::bridge::testing
