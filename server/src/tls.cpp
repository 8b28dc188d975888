/*
 * Runs the server side of TLS over sockets whose waiting is left to the caller. A context is
 * loaded once from the certificate and key files, and each connection then makes its own session
 * from it. Handshake, read and write all pass through one loop, which repeats an OpenSSL call
 * until it succeeds, fails or the caller's wait gives up. That loop also notes fatal errors, which
 * decide whether a closing message may still be sent.
 */
#include "tls.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pellam::tls {

namespace {

// Reports the oldest queued error and drops the rest, so that they do not turn up in the message
// of a later failure.
std::string openssl_error() {
  unsigned long e = ERR_get_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

// A PEM private key is read from the opened file, so that the mode checked is
// the mode of the very file read (symbolic links, as certificate tools make
// them, are followed).
std::vector<char> read_key_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot read the TLS key " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("the TLS key " + path + " is not a regular file");
  }
  if (st.st_mode & (S_IROTH | S_IWOTH)) {
    ::close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    throw std::runtime_error(
        "refusing the TLS key " + path + ": its mode " + mode +
        " lets every user on this machine read or replace it (make it 0600, or 0640 "
        "for a group such as ssl-cert)");
  }
  std::vector<char> data;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal may interrupt the read before any data came; that is no error, so it is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    // The size is tested before each chunk is added, so a file that goes on past 1 MiB ends in an
    // error instead of filling memory.
    if (n < 0 || data.size() > (1u << 20)) {
      ::close(fd);
      OPENSSL_cleanse(data.data(), data.size());
      throw std::runtime_error("cannot read the TLS key " + path);
    }
    if (n == 0) break;
    data.insert(data.end(), chunk, chunk + n);
  }
  OPENSSL_cleanse(chunk, sizeof chunk);
  ::close(fd);
  return data;
}

// Keys protected by a passphrase are refused instead of prompting on a
// terminal the service does not have.
int no_passphrase(char*, int, int, void*) { return -1; }

}  // namespace

std::shared_ptr<Context> Context::load(const std::string& cert_file, const std::string& key_file) {
  SSL_CTX* raw = SSL_CTX_new(TLS_server_method());
  if (!raw) throw std::runtime_error("TLS could not start: " + openssl_error());
  // From here the shared pointer owns the raw context, so each throw below frees it through the
  // destructor.
  std::shared_ptr<Context> ctx(new Context(raw));
  SSL_CTX_set_min_proto_version(raw, TLS1_2_VERSION);
  // With the last of these options, a peer that drops the connection without a closing message is
  // treated as having closed it normally.
  SSL_CTX_set_options(raw, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                               SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Writes may be partial and retried from a moved buffer; idle connections
  // give their buffers back.
  SSL_CTX_set_mode(raw, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                            SSL_MODE_RELEASE_BUFFERS);
  if (SSL_CTX_use_certificate_chain_file(raw, cert_file.c_str()) != 1)
    throw std::runtime_error("cannot load the TLS certificate " + cert_file + ": " +
                             openssl_error());

  auto key_text = read_key_file(key_file);
  BIO* bio = BIO_new_mem_buf(key_text.data(), static_cast<int>(key_text.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, no_passphrase, nullptr) : nullptr;
  BIO_free(bio);
  // The memory BIO reads straight from this buffer without copying it, so the wipe has to wait
  // until the key is parsed and the BIO freed.
  OPENSSL_cleanse(key_text.data(), key_text.size());
  if (!key)
    throw std::runtime_error("cannot load the TLS key " + key_file +
                             " (a PEM key without a passphrase is needed): " + openssl_error());
  int used = SSL_CTX_use_PrivateKey(raw, key);
  // The context holds its own reference to the key, so this one is released whether or not the
  // call worked.
  EVP_PKEY_free(key);
  if (used != 1)
    throw std::runtime_error("cannot use the TLS key " + key_file + ": " + openssl_error());
  if (SSL_CTX_check_private_key(raw) != 1)
    throw std::runtime_error("the TLS key " + key_file + " does not belong to the certificate " +
                             cert_file);
  return ctx;
}

Context::~Context() { SSL_CTX_free(ctx_); }

Connection::Connection(const Context& ctx, int fd) : ssl_(SSL_new(ctx.get())) {
  if (!ssl_ || SSL_set_fd(ssl_, fd) != 1)
    throw std::runtime_error("TLS connection: " + openssl_error());
  SSL_set_accept_state(ssl_);
}

Connection::~Connection() { SSL_free(ssl_); }

// Returns the positive result of op, 0 when the peer closed the session, or -1 on an error or when
// wait returns false. The op may run several times, so it must repeat the same call with the same
// arguments.
int Connection::drive(const std::function<int()>& op, const Wait& wait, bool* clean_close) {
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, where a leftover entry would make a
    // simple need to wait look like a failure.
    ERR_clear_error();
    int r = op();
    if (r > 0) return r;
    switch (SSL_get_error(ssl_, r)) {
      case SSL_ERROR_WANT_READ:
        // Either direction can be asked for by any operation: a handshake both reads and writes,
        // and a read may have to send protocol data first.
        if (!wait(POLLIN)) return -1;
        break;
      case SSL_ERROR_WANT_WRITE:
        if (!wait(POLLOUT)) return -1;
        break;
      case SSL_ERROR_ZERO_RETURN:
        if (clean_close) *clean_close = true;
        return 0;
      default:
        // A fatal error: no close notification may follow it.
        SSL_set_quiet_shutdown(ssl_, 1);
        ERR_clear_error();
        return -1;
    }
  }
}

bool Connection::handshake(const Wait& wait) {
  return drive([this] { return SSL_accept(ssl_); }, wait) == 1;
}

ssize_t Connection::read(char* ptr, size_t size, const Wait& wait) {
  // OpenSSL takes an int length, so a larger request is cut to INT_MAX and the caller gets a
  // shorter count.
  int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
  bool closed = false;
  int n = drive([&] { return SSL_read(ssl_, ptr, want); }, wait, &closed);
  return closed ? 0 : n;
}

ssize_t Connection::write(const char* ptr, size_t size, const Wait& wait) {
  // SSL_write has no defined behaviour for a length of zero.
  if (size == 0) return 0;
  int want = static_cast<int>(std::min<size_t>(size, INT_MAX));
  int n = drive([&] { return SSL_write(ssl_, ptr, want); }, wait);
  // The count may be less than size, since partial writes are on, and the caller sends the rest. A
  // session closed by the peer gives 0 in drive and becomes -1 here.
  return n > 0 ? n : -1;
}

// Bytes OpenSSL has already taken from the socket do not show up in poll, so a caller should ask
// this before waiting for input.
bool Connection::pending() const { return SSL_has_pending(ssl_) == 1; }

void Connection::close_notify() {
  // Sends the closing message once and does not wait for the peer's. It is skipped before the
  // handshake is done and after a fatal error, where drive has set quiet shutdown.
  if (SSL_is_init_finished(ssl_) && !SSL_get_quiet_shutdown(ssl_)) SSL_shutdown(ssl_);
  ERR_clear_error();
}

}  // namespace pellam::tls
