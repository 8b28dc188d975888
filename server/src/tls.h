// TLS for the guarded server: one context loaded from the operator's
// certificate chain and private key, and a connection over one accepted,
// non-blocking socket. A connection never waits by itself: whenever it needs
// the socket to become readable or writable it asks the caller's `wait`, which
// applies the caller's deadline, so a slow TLS client is cut off exactly like
// a slow plain one and every byte counted by the caller is a decrypted byte.
//
//   auto ctx = tls::Context::load("server.pem", "server.key");  // throws
//   tls::Connection conn(*ctx, fd);
//   if (!conn.handshake(wait)) return;                          // timed out or refused
//   ssize_t n = conn.read(buf, sizeof buf, wait);
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

using SSL_CTX = struct ssl_ctx_st;
using SSL = struct ssl_st;

namespace pellam::tls {

// Waits until the socket is ready for `events` (POLLIN or POLLOUT); false
// once the caller's deadline has passed or the socket failed.
using Wait = std::function<bool(short events)>;

class Context {
 public:
  // Loads the certificate chain (PEM, the server's certificate first) and the
  // private key (PEM). Throws std::runtime_error with a message for the
  // operator when a file cannot be read or parsed, when the key does not
  // belong to the certificate, or when the key file is readable or writable
  // by users other than its owner and group: anyone on the machine could
  // then take the key and pose as this server.
  static std::shared_ptr<Context> load(const std::string& cert_file, const std::string& key_file);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  SSL_CTX* get() const { return ctx_; }

 private:
  explicit Context(SSL_CTX* ctx) : ctx_(ctx) {}
  SSL_CTX* ctx_;
};

class Connection {
 public:
  // `fd` must be non-blocking; it stays owned by the caller.
  Connection(const Context& ctx, int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Completes the server side of the handshake. False when the client does
  // not finish it before `wait` gives up or speaks something else than TLS.
  bool handshake(const Wait& wait);
  // Up to `size` decrypted bytes: > 0 read, 0 the client closed, -1 failure
  // or deadline.
  ssize_t read(char* ptr, size_t size, const Wait& wait);
  // Encrypts and sends some of `ptr` (at least one byte): the count, or -1.
  ssize_t write(const char* ptr, size_t size, const Wait& wait);
  // Decrypted or received bytes the library holds that polling the socket
  // would not show.
  bool pending() const;
  // Sends the close notification if the socket takes it at once.
  void close_notify();

 private:
  // Retries `op` while the library wants the socket; its result, or -1.
  int drive(const std::function<int()>& op, const Wait& wait, bool* clean_close = nullptr);
  SSL* ssl_;
};

}  // namespace pellam::tls
