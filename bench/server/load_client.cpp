/*
 * Loads an HTTP server over loopback in two ways: as fast as answers come, and with heads that
 * never finish. The fast run keeps one record per connection and moves each through connecting,
 * sending, reading and the next request, with epoll events naming the record by its index. Bytes
 * read pile up in the record until the parsed head tells how long the answer is; then the result
 * is filed under the request's kind. A failure before the stop time leaves a retry time on the
 * record, which the main loop checks before each wait.
 */
#include "load_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace pellam::bench {

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// For a non-blocking socket connect normally reports EINPROGRESS, which counts as success here;
// the real outcome is read later from SO_ERROR. The caller owns the descriptor, and -1 means
// nothing is left open.
int open_socket(int port, bool blocking) {
  int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK) | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A whole answer at the front of `in`, once it is there.
struct AnswerHead {
  int status = 0;
  size_t head = 0;  // bytes of the status line and headers
  std::optional<size_t> length;
  bool close = false;
};

// Returns nothing until the blank line has arrived, so a caller can try again as bytes come in. In
// "HTTP/1.1 200 OK" the status is the three characters from offset 9; a line too short for that
// gives -1, which run counts as failed. An unset length means the body lasts until the connection
// ends.
std::optional<AnswerHead> parse_head(std::string_view in) {
  auto end = in.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  AnswerHead a;
  a.head = end + 4;
  auto line_end = in.find("\r\n");
  auto status_line = in.substr(0, line_end);
  if (status_line.size() < 12) a.status = -1;
  else a.status = std::atoi(std::string(status_line.substr(9, 3)).c_str());
  size_t pos = line_end + 2;
  while (pos < end) {
    auto next = in.find("\r\n", pos);
    auto line = in.substr(pos, next - pos);
    pos = next + 2;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto name = line.substr(0, colon);
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (iequals(name, "Content-Length")) a.length = std::strtoull(std::string(value).c_str(), nullptr, 10);
    else if (iequals(name, "Connection") && iequals(value, "close")) a.close = true;
  }
  return a;
}

}  // namespace

Request Request::get(int kind, const std::string& path, const std::string& cookie) {
  Request r;
  r.kind = kind;
  r.bytes = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n";
  return r;
}

Request Request::send(int kind, const char* method, const std::string& path, const std::string& cookie,
                      const std::string& content_type, const std::string& body) {
  Request r;
  r.kind = kind;
  r.bytes = std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: app://.\r\nCookie: " + cookie +
            "\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
  return r;
}

// Sorts ms in place, so the order of arrival is lost. The index is p times the count, rounded down
// and capped at the last entry: with 4 samples p = 0.5 gives index 2, the third smallest, and p =
// 1 gives the slowest.
double KindStats::percentile(double p) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())))];
}

size_t LoadStats::answered() const {
  size_t n = 0;
  for (auto& k : kinds) n += k.ms.size();
  return n;
}

double LoadStats::percentile(double p) const {
  KindStats all;
  for (auto& k : kinds) all.ms.insert(all.ms.end(), k.ms.begin(), k.ms.end());
  return all.percentile(p);
}

LoadStats LoadClient::run(size_t connections, double seconds, const Next& next, const Answer& answer) {
  struct Conn {
    int fd = -1;
    bool connected = false;
    bool active = false;  // a request is out or going
    Request req;
    // Above zero means the server may have seen part of the request, which decides in fail whether
    // it can be repeated.
    size_t sent = 0;
    std::string in;
    // Set when the request is taken from next, not when it is sent, so connecting and retry waits
    // count in its latency.
    Clock::time_point start;
    uint64_t seq = 0;
    std::optional<Clock::time_point> retry_at;
    std::optional<AnswerHead> head;  // of the answer coming in, once whole
  };
  LoadStats stats;
  // Grows the vector on demand, so a reference from an earlier call must not be kept across
  // another. If nothing is answered or lost, kinds stays empty.
  auto stat = [&](int kind) -> KindStats& {
    if (static_cast<size_t>(kind) >= stats.kinds.size()) stats.kinds.resize(static_cast<size_t>(kind) + 1);
    return stats.kinds[static_cast<size_t>(kind)];
  };

  int ep = ::epoll_create1(EPOLL_CLOEXEC);
  std::vector<Conn> conns(connections);
  auto t0 = Clock::now();
  auto stop_at = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto give_up_at = stop_at + std::chrono::seconds(60);
  bool stopping = false;

  auto drop_socket = [&](Conn& c) {
    if (c.fd >= 0) {
      ::epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
      ::close(c.fd);
    }
    c.fd = -1;
    c.connected = false;
    c.in.clear();
    c.head.reset();
  };
  auto watch = [&](size_t i, uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.u64 = i;
    ::epoll_ctl(ep, EPOLL_CTL_MOD, conns[i].fd, &e);
  };
  // Opens the connection when it has none; false (and a retry later) when
  // the server does not accept.
  auto ensure_open = [&](size_t i) {
    Conn& c = conns[i];
    if (c.fd >= 0) return true;
    c.fd = open_socket(port_, false);
    if (c.fd < 0) {
      c.retry_at = Clock::now() + std::chrono::milliseconds(20);
      return false;
    }
    epoll_event e{};
    e.events = EPOLLOUT;
    e.data.u64 = i;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, c.fd, &e);
    return true;
  };
  // Starts the next request, or continues one that fail kept: an active request is neither
  // replaced nor given a new start time. Once stopping is set it closes the socket instead, which
  // is how connections retire after their last answer.
  auto begin = [&](size_t i) {
    Conn& c = conns[i];
    if (stopping) {
      c.active = false;
      drop_socket(c);
      return;
    }
    if (!c.active) {
      c.req = next(i, c.seq++);
      c.active = true;
      c.sent = 0;
      c.start = Clock::now();
    }
    if (!ensure_open(i)) return;
    watch(i, EPOLLOUT);
  };
  auto fail = [&](size_t i) {
    Conn& c = conns[i];
    drop_socket(c);
    if (c.active) {
      // Nothing sent on a fresh connection (refused, reset before a byte):
      // the same request goes again on the next one.
      if (c.sent == 0 && !stopping) {
        c.retry_at = Clock::now() + std::chrono::milliseconds(20);
        return;
      }
      ++stat(c.req.kind).lost;
      c.active = false;
    }
    if (stopping) return;
    c.retry_at = Clock::now() + std::chrono::milliseconds(20);
  };

  for (size_t i = 0; i < connections; ++i) begin(i);

  std::vector<epoll_event> events(256);
  char buf[65536];
  for (;;) {
    auto now = Clock::now();
    if (!stopping && now >= stop_at) stopping = true;
    if (stopping && (now >= give_up_at || std::none_of(conns.begin(), conns.end(), [](auto& c) { return c.active; })))
      break;
    // An upper bound, so the stop time is noticed within about 50 ms even when no socket stirs.
    int timeout = 50;
    for (size_t i = 0; i < connections; ++i) {
      auto& c = conns[i];
      if (!c.retry_at) continue;
      if (*c.retry_at <= now) {
        c.retry_at.reset();
        if (c.active || !stopping) begin(i);
      } else {
        // The cast rounds down, so one is added: 12.7 ms left becomes 13, and the wait does not
        // end just before the retry is due.
        timeout = std::min(timeout, static_cast<int>(ms_between(now, *c.retry_at)) + 1);
      }
    }
    int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), timeout);
    for (int k = 0; k < n; ++k) {
      size_t i = events[k].data.u64;
      Conn& c = conns[i];
      if (c.fd < 0) continue;
      uint32_t ev = events[k].events;
      if (!c.connected && (ev & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
          fail(i);
          continue;
        }
        c.connected = true;
      }
      if (c.active && c.sent < c.req.bytes.size() && (ev & EPOLLOUT)) {
        ssize_t w = ::send(c.fd, c.req.bytes.data() + c.sent, c.req.bytes.size() - c.sent, MSG_NOSIGNAL);
        if (w < 0 && errno != EAGAIN) {
          fail(i);
          continue;
        }
        if (w > 0) c.sent += static_cast<size_t>(w);
        // Until the whole request is out the socket is watched for writing; switching now avoids
        // being woken constantly by a socket that is writable nearly all the time.
        if (c.sent == c.req.bytes.size()) watch(i, EPOLLIN);
        continue;
      }
      if (!(ev & (EPOLLIN | EPOLLERR | EPOLLHUP))) continue;
      // epoll is level-triggered here, so one read of at most 64 KiB is enough: data left over
      // raises the event again, and other connections get their turn.
      ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
      if (r < 0 && errno == EAGAIN) continue;
      if (r <= 0) {
        // The end of an answer without a length, or a failure.
        auto head = parse_head(c.in);
        if (r == 0 && c.active && head && !head->length) {
          auto t = Clock::now();
          auto body = std::string_view(c.in).substr(head->head);
          if (answer) answer(c.req, head->status, body);
          auto& s = stat(c.req.kind);
          if (head->status >= 400 || head->status < 100) ++s.failed;
          else s.ms.push_back(ms_between(c.start, t));
          c.active = false;
          drop_socket(c);
          begin(i);
          continue;
        }
        fail(i);
        continue;
      }
      c.in.append(buf, static_cast<size_t>(r));
      // The head is read once; a long body only waits for its length.
      if (!c.head) c.head = parse_head(c.in);
      auto& head = c.head;
      // Without a length the bytes are kept until the server closes, and the branch above then
      // takes them as the body.
      if (!head || !head->length || c.in.size() < head->head + *head->length) continue;
      // Taken before the callback, so the caller's work on the answer is not part of the latency.
      auto t = Clock::now();
      if (answer) answer(c.req, head->status, std::string_view(c.in).substr(head->head, *head->length));
      auto& s = stat(c.req.kind);
      if (head->status >= 400 || head->status < 100) ++s.failed;
      else s.ms.push_back(ms_between(c.start, t));
      c.active = false;
      c.in.erase(0, head->head + *head->length);
      // Dropping the socket makes begin open a new one instead of writing to one the server is
      // about to close.
      if (head->close) drop_socket(c);
      // Otherwise the next answer would be cut by this one's length.
      head.reset();
      begin(i);
    }
  }
  for (auto& c : conns) {
    if (c.active) ++stat(c.req.kind).lost;
    drop_socket(c);
  }
  ::close(ep);
  // Includes the wait for late answers, so a 3 s run whose last answer comes at 3.2 s has its rate
  // divided by 3.2.
  stats.seconds = ms_between(t0, Clock::now()) / 1000;
  return stats;
}

// The thread may use both atomics as soon as it starts; they are ready because the class declares
// them before thread_.
SlowClients::SlowClients(int port, size_t count, int interval_ms)
    : thread_([this, port, count, interval_ms] { loop(port, count, interval_ms); }) {}

void SlowClients::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void SlowClients::loop(int port, size_t count, int interval_ms) {
  static const std::string head = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  std::vector<int> fds(count, -1);
  std::vector<size_t> sent(count, 0);
  while (!stop_) {
    for (size_t i = 0; i < count; ++i) {
      if (fds[i] < 0) {
        fds[i] = open_socket(port, true);
        sent[i] = 0;
        if (fds[i] < 0) continue;
      }
      // One more byte of a head that never ends (the header's value grows).
      char byte = sent[i] < head.size() ? head[sent[i]] : 'x';
      ++sent[i];
      if (::send(fds[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
        ::close(fds[i]);
        fds[i] = -1;
        ++cut_off_;
        continue;
      }
      // The server cutting it off shows as a readable end or an answer.
      pollfd p{fds[i], POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) {
        ::close(fds[i]);
        fds[i] = -1;
        ++cut_off_;
      }
    }
    // Sleeps in 10 ms slices, 50 of them for the default 500, so a stop is noticed without waiting
    // out the interval.
    for (int waited = 0; waited < interval_ms && !stop_; waited += 10) ::usleep(10'000);
  }
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
}

}  // namespace pellam::bench
