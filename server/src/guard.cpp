#include "guard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace pellam {

namespace {

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string address_of(const sockaddr_storage& a) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
  else if (a.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, buf, sizeof buf);
  return buf;
}

int port_of(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return 0;
}

// Waits until `fd` is ready for `events` or `deadline` (steady ms) passes.
bool wait_for(int fd, short events, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

void send_all_now(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string canned(int status, const char* reason, const char* code, const char* message) {
  std::string body = std::string("{\"error\":{\"code\":\"") + code + "\",\"message\":\"" + message + "\"}}";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Grows a worker per waiting job up to `max`, so that connections below the
// cap never wait behind slow ones; idle workers stay for the next jobs.
class ElasticPool : public httplib::TaskQueue {
 public:
  explicit ElasticPool(size_t max) : max_(max) {}
  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mu_);
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_ && workers_.size() < max_) workers_.emplace_back([this] { work(); });
    else cv_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    // Workers are only added under the lock, and none after stop_.
    for (auto& w : workers_) w.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mu_);
        ++idle_;
        cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  size_t max_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stop_ = false;
};

// The only way the HTTP library reads a request or writes an answer.
class GuardStream : public httplib::Stream {
 public:
  // With `tls`, every byte goes through it (the handshake done).
  GuardStream(int fd, const GuardLimits& limits, std::string peer, int peer_port, tls::Connection* tls)
      : fd_(fd), limits_(limits), peer_(std::move(peer)), peer_port_(peer_port), tls_(tls) {}

  // Waits for the first byte of the next request (or the client's close).
  bool await_request(int64_t timeout_ms) {
    return buffered() || wait_for(fd_, POLLIN, now_ms() + timeout_ms);
  }
  // Sends a refusal of our own at once, bounded by a short deadline.
  void send_now(const std::string& text) {
    if (!tls_) return send_all_now(fd_, text);
    int64_t until = now_ms() + 1000;
    auto wait = [this, until](short events) { return wait_for(fd_, events, until); };
    for (size_t done = 0; done < text.size();) {
      ssize_t n = tls_->write(text.data() + done, text.size() - done, wait);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void begin_head() {
    phase_ = Phase::Head;
    budget_ = limits_.max_head_bytes;
    deadline_ = now_ms() + limits_.head_timeout_ms;
    head_overflow_ = false;
  }
  // The headers are in: what follows is the body, at most `length` bytes.
  void begin_body(uint64_t length) {
    phase_ = Phase::Body;
    budget_ = length;
    start_ = now_ms();
    moved_ = 0;
  }
  bool head_overflow() const { return head_overflow_; }
  bool close_after = false;

  bool is_readable() const override { return buffered() || wait_for(fd_, POLLIN, current_deadline()); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, current_deadline()); }

  ssize_t read(char* ptr, size_t size) override {
    if (budget_ == 0) {
      if (phase_ == Phase::Head) {
        head_overflow_ = true;
        return -1;
      }
      return 0;  // the end of the body as declared
    }
    size = static_cast<size_t>(std::min<uint64_t>(size, budget_));
    if (phase_ != Phase::Body) return read_some(ptr, size);
    // A body read returns all it asks for that the body still holds: the
    // library's multipart parser drops the start of a body whose first read
    // ends inside the opening boundary line, and fails the upload.
    size_t got = 0;
    while (got < size) {
      ssize_t n = read_some(ptr + got, size - got);
      if (n <= 0) return got > 0 ? static_cast<ssize_t>(got) : n;
      got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
  }

  // At most `size` bytes, within the budget: what is buffered, or one receive.
  ssize_t read_some(char* ptr, size_t size) {
    if (pos_ == filled_) {
      // Never read ahead past the body's end: what follows belongs to the
      // next request, whose head has its own limits.
      size_t want = phase_ == Phase::Body ? static_cast<size_t>(std::min<uint64_t>(sizeof buf_, budget_)) : sizeof buf_;
      ssize_t n = receive(want);
      if (n <= 0) return n;
      pos_ = 0;
      filled_ = static_cast<size_t>(n);
    }
    size_t n = std::min(size, filled_ - pos_);
    std::memcpy(ptr, buf_ + pos_, n);
    pos_ += n;
    budget_ -= n;
    moved_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    // The library answers a head it could not finish with a 400; ours (431)
    // goes out instead.
    if (head_overflow_) return static_cast<ssize_t>(size);
    // A "100 Continue" goes out before the body is read: the body keeps its budget.
    if (phase_ != Phase::Write && !(phase_ == Phase::Body && budget_ > 0)) {
      phase_ = Phase::Write;
      start_ = now_ms();
      moved_ = 0;
    }
    ssize_t n;
    if (tls_) {
      n = tls_->write(ptr, size, waiter());
    } else {
      if (!wait_for(fd_, POLLOUT, current_deadline())) return -1;
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }
    if (n > 0) moved_ += static_cast<uint64_t>(n);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_;
    port = peer_port_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      ip = address_of(a);
      port = port_of(a);
    }
  }
  socket_t socket() const override { return fd_; }

 private:
  enum class Phase { Head, Body, Write };
  // Bytes already in hand that polling the socket would not show.
  bool buffered() const { return pos_ < filled_ || (tls_ && tls_->pending()); }
  // Waits on the socket within the current deadline (for TLS records).
  tls::Wait waiter() const {
    return [this](short events) { return wait_for(fd_, events, current_deadline()); };
  }
  ssize_t receive(size_t want) {
    if (tls_) return tls_->read(buf_, want, waiter());
    if (!wait_for(fd_, POLLIN, current_deadline())) return -1;
    return ::recv(fd_, buf_, want, 0);
  }
  // Heads have a fixed deadline; bodies and answers a grace period and
  // then a floor on the average rate.
  int64_t current_deadline() const {
    if (phase_ == Phase::Head) return deadline_;
    return start_ + limits_.grace_ms +
           static_cast<int64_t>(moved_ * 1000 / std::max<int64_t>(1, limits_.min_bytes_per_second));
  }

  int fd_;
  const GuardLimits& limits_;
  std::string peer_;
  int peer_port_;
  tls::Connection* tls_;
  Phase phase_ = Phase::Head;
  uint64_t budget_ = 0;
  int64_t deadline_ = 0;
  int64_t start_ = 0;
  uint64_t moved_ = 0;
  bool head_overflow_ = false;
  char buf_[4096];
  size_t pos_ = 0, filled_ = 0;
};

thread_local GuardStream* current_stream = nullptr;

bool is_body_method(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

}  // namespace

GuardedServer::GuardedServer(GuardLimits limits) : limits_(limits) {
  size_t workers = limits_.max_connections + 16;
  new_task_queue = [workers] { return new ElasticPool(workers); };
  set_tcp_nodelay(true);
}

void GuardedServer::close_after_answer() {
  if (current_stream) current_stream->close_after = true;
}

void GuardedServer::widen_accept_queue() {
  // Calling listen() again on a listening socket changes only its queue.
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool GuardedServer::admit(const std::string& address) {
  std::lock_guard lock(mu_);
  auto& mine = per_address_[address];
  if (open_ >= limits_.max_connections || mine >= limits_.max_connections_per_address) {
    if (mine == 0) per_address_.erase(address);
    return false;
  }
  ++open_;
  ++mine;
  return true;
}

void GuardedServer::release(const std::string& address) {
  std::lock_guard lock(mu_);
  --open_;
  if (--per_address_[address] == 0) per_address_.erase(address);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  ::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len);
  std::string address = address_of(peer);

  if (!admit(address)) {
    if (!tls_)
      send_all_now(sock, canned(503, "Service Unavailable", "too_many_connections",
                                "Too many connections. Try again in a moment."));
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  // The handshake counts as part of the first request's head.
  std::unique_ptr<tls::Connection> secure;
  if (tls_) {
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    int64_t until = now_ms() + limits_.head_timeout_ms;
    bool shaken = false;
    try {
      secure = std::make_unique<tls::Connection>(*tls_, sock);
      shaken = secure->handshake([sock, until](short events) { return wait_for(sock, events, until); });
    } catch (const std::exception&) {
    }
    if (!shaken) {
      secure.reset();
      ::shutdown(sock, SHUT_RDWR);
      ::close(sock);
      release(address);
      return true;
    }
  }

  GuardStream strm(sock, limits_, address, port_of(peer), secure.get());
  current_stream = &strm;
  bool first = true;
  for (size_t count = keep_alive_max_count_; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
    if (!strm.await_request(first ? limits_.head_timeout_ms : limits_.idle_timeout_ms)) break;
    first = false;
    strm.begin_head();
    bool closed = false;
    bool ok = process_request(strm, count == 1, closed, [&strm](httplib::Request& req) {
      // Called once the headers are in, before routing.
      uint64_t length = 0;
      if (is_body_method(req.method) && !req.has_header("Transfer-Encoding")) {
        auto declared = declared_length(req);
        length = declared.value_or(0);
      }
      strm.begin_body(length);
      // One range or none: several ranges get the whole file.
      if (req.ranges.size() > 1) req.ranges.clear();
    });
    if (strm.head_overflow()) {
      strm.close_after = true;
      strm.send_now(canned(431, "Request Header Fields Too Large", "headers_too_large",
                                "The request line and headers are too long."));
    }
    if (!ok || closed || strm.close_after) break;
  }
  current_stream = nullptr;
  if (secure) secure->close_notify();

  if (strm.close_after) {
    // The client may still be sending what was refused: let it read the
    // answer before the connection goes, within bounds.
    ::shutdown(sock, SHUT_WR);
    int64_t until = now_ms() + 1000;
    size_t drained = 0;
    char sink[4096];
    while (drained < (1u << 20) && wait_for(sock, POLLIN, until)) {
      ssize_t n = ::recv(sock, sink, sizeof sink, 0);
      if (n <= 0) break;
      drained += static_cast<size_t>(n);
    }
  }
  secure.reset();
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  release(address);
  return true;
}

std::optional<uint64_t> declared_length(const httplib::Request& req) {
  if (req.get_header_value_count("Content-Length") != 1) {
    return req.has_header("Content-Length") ? std::nullopt : std::optional<uint64_t>(0);
  }
  const auto& text = req.get_header_value("Content-Length");
  if (text.empty() || text.size() > 15 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoull(text);
}

}  // namespace pellam
