// Throw-away TLS material made at test time: a certificate authority, a
// server certificate it signs for chosen names, and a second, unrelated
// authority for "wrong CA" cases. Nothing here is committed; every run makes
// new keys in the directory it is given.
//
//   auto pki = make_test_pki(dir, {"IP:127.0.0.1", "DNS:office.test"});
//   // pki.ca_cert, pki.server_cert, pki.server_key (0600), pki.other_ca_cert
#pragma once

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellam::test_pki {

// Holds file paths, not PEM text. With dir "/tmp/x", server_key is "/tmp/x/server.key". The files
// live as long as that directory does.
struct Pki {
  std::string ca_cert, server_cert, server_key, other_ca_cert;
};

namespace detail {

// The deleters let Key and Cert release OpenSSL objects even when a later step throws.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

inline Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("test key");
  return key;
}

// Adds one extension given in OpenSSL's configuration syntax. "hash" and "keyid" are computed from
// the certificates in ctx, so the subject's public key must already be set, and the issuer must
// already carry its own subject key identifier.
inline void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("test certificate extension " + value);
  // X509_add_ext stores a copy, so ext still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Signed by `issuer_key` as `issuer` (itself when null).
inline Cert new_cert(const std::string& common_name, EVP_PKEY* key, X509* issuer,
                     EVP_PKEY* issuer_key, long serial, bool ca, const std::string& names) {
  Cert cert(X509_new());
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past keeps a small clock difference from making the certificate not
  // yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // A self-signed certificate is its own signer, so its subject name must be filled in before it
  // is copied as the issuer name below.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_ext(cert.get(), signer, NID_subject_alt_name, names);
    add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last because the signature covers every field and extension set above. X509_sign
  // returns the signature's size, or 0 on failure.
  if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0)
    throw std::runtime_error("test certificate signature");
  return cert;
}

inline void write_cert(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f || PEM_write_X509(f, cert) != 1) throw std::runtime_error("cannot write " + path);
  std::fclose(f);
}

}  // namespace detail

// `names`: subjectAltName entries of the server certificate ("IP:127.0.0.1",
// "DNS:office.test"). Files are written into `dir`, the key as 0600.
inline Pki make_test_pki(const std::string& dir, const std::vector<std::string>& names) {
  using namespace detail;
  std::string alt;
  for (const auto& n : names) alt += (alt.empty() ? "" : ",") + n;
  Pki out{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key", dir + "/other-ca.pem"};

  Key ca_key = new_key();
  Cert ca = new_cert("Pellam Test Office CA", ca_key.get(), nullptr, nullptr, 1, true, "");
  Key other_key = new_key();
  // Has the same common name as the first authority but a different key, so a client trusting only
  // this one must reject the server certificate because of the key, not because the issuer name
  // differs.
  Cert other = new_cert("Pellam Test Office CA", other_key.get(), nullptr, nullptr, 1, true, "");
  Key server_key = new_key();
  Cert server =
      new_cert("pellam test server", server_key.get(), ca.get(), ca_key.get(), 2, false, alt);

  write_cert(out.ca_cert, ca.get());
  write_cert(out.other_ca_cert, other.get());
  write_cert(out.server_cert, server.get());
  // Passing the mode to open gives the key file its narrow permissions from the moment it is
  // created, which fopen cannot do. The mode has no effect on a file that already exists.
  int fd = ::open(out.server_key.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  // The null cipher writes the key unencrypted, so it loads without a passphrase.
  if (!f || PEM_write_PrivateKey(f, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("cannot write " + out.server_key);
  std::fclose(f);
  return out;
}

}  // namespace pellam::test_pki
