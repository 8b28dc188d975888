// A raw client connection for tests that must send exactly the bytes they
// choose: partial heads and bodies, oversized or malformed requests, and
// connections dropped half-way.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace pellam::testing {

// A raw client connection that sends exactly the bytes it is given.
class Raw {
 public:
  explicit Raw(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { ::close(fd_); }
  bool connected() const { return connected_; }
  // Sends what the socket takes without waiting; false once the peer is gone.
  bool send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, 200) <= 0) return true;  // the server stopped reading: fine
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  struct Seen {
    std::string text;
    bool closed = false;
  };
  // What arrives until the server closes the connection or `bound` passes
  // (or, with `one_reply`, until one whole answer is in).
  Seen read_until_closed(std::chrono::milliseconds bound, bool one_reply = false) {
    Seen out;
    auto until = std::chrono::steady_clock::now() + bound;
    char buf[4096];
    while (std::chrono::steady_clock::now() < until && !(one_reply && complete(out.text))) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        out.closed = true;
        break;
      }
      out.text.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  static bool complete(const std::string& text) {
    auto end = text.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    auto at = text.find("Content-Length: ");
    if (at == std::string::npos || at > end) return true;
    return text.size() >= end + 4 + std::stoul(text.substr(at + 16));
  }
  int fd_;
  bool connected_ = false;
};

inline int status_of(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return -1;
  return std::stoi(reply.substr(9, 3));
}

}  // namespace pellam::testing
