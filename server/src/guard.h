// The HTTP server behind guards for hostile input. The HTTP library parses
// requests, but every byte it reads comes through a stream of ours that
// enforces, as the request streams:
//   - a cap on the request line and headers together (431 past it) and a
//     deadline for them, so a client that sends a byte and waits is cut off;
//   - a body of at most its declared length: the library never reads past
//     it, and a body without a length is empty (the layer above refuses
//     chunked bodies and lengths past the route's limit before any is read);
//   - a rate floor for bodies and answers after a grace period, so a slow
//     sender or reader cannot hold a worker forever;
//   - an idle deadline between requests of a kept-alive connection.
// Connections are capped in total and per client address (503 past either);
// workers grow on demand up to the cap, so connections below it never wait
// for one. A request with more than one range is answered with the whole
// file. Answers go out with TCP_NODELAY.
//
// With a TLS context every connection is TLS: the handshake must finish
// within the head deadline, and the limits above apply to the decrypted
// bytes. A connection past the caps is closed without an answer (answering
// would first cost a handshake).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <httplib.h>

#include "model.h"
#include "tls.h"

namespace pellam {


class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(GuardLimits limits);
  const GuardLimits& guard_limits() const { return limits_; }

  // For the layer above, during a request on this thread: the request's
  // connection closes once the answer is out (its body was refused unread).
  static void close_after_answer();

  // Serves TLS only, from the next connection on.
  void use_tls(std::shared_ptr<tls::Context> ctx) { tls_ = std::move(ctx); }
  bool serves_tls() const { return tls_ != nullptr; }

  // Once bound: lets the kernel queue as many connections waiting to be
  // accepted as it allows. The library listens with a queue of 5, and past
  // it the kernel drops new connections, which then wait for the client's
  // retransmission (1 s, 3 s, 7 s...) before they are served.
  void widen_accept_queue();

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool admit(const std::string& address);
  void release(const std::string& address);

  GuardLimits limits_;
  std::shared_ptr<tls::Context> tls_;
  std::mutex mu_;
  size_t open_ = 0;
  std::map<std::string, size_t> per_address_;
};

// The body length a request declares: 0 without Content-Length, nullopt when
// the header is repeated or not a plain number.
std::optional<uint64_t> declared_length(const httplib::Request& req);

}  // namespace pellam
