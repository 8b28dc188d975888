/*
 * Makes the page's security policy and the nonce it names. The caller must put the same nonce into
 * the injected script tag and the header.
 */
#include "window/csp.h"

#include <glib.h>
#include <sys/random.h>

#include <cstdlib>

namespace pellam::shell {

std::string make_nonce() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked, so the loop continues from `got` until all 16
    // are filled; base64 turns them into 24 characters.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) std::abort();  // EINTR cannot happen for 16 bytes; anything else is fatal
    got += static_cast<size_t>(n);
  }
  g_autofree gchar* text = g_base64_encode(bytes, sizeof bytes);
  return text;
}

std::string build_csp(const Bundle& bundle, std::string_view html_path, std::string_view nonce) {
  std::string script_src = "'self'";
  for (std::string_view h : bundle.script_hashes) (script_src += ' ') += h;
  // Only the served file's inline hashes are added, so one page's policy does not admit another
  // page's inline scripts.
  for (const auto& html : bundle.html) {
    if (html.path != html_path) continue;
    for (std::string_view h : html.hashes) (script_src += ' ') += h;
  }
  std::string nonce_source = "'nonce-" + std::string(nonce) + "'";
  script_src += ' ' + nonce_source;

  std::string csp;
  csp += "default-src 'self'; ";
  csp += "script-src " + script_src + "; ";
  csp += "style-src 'self' " + nonce_source + "; ";
  csp += "img-src 'self' data:; ";
  csp += "font-src 'self' data:; ";
  // The page reaches the API only through the command channel.
  csp += "connect-src 'none'; ";
  csp += "frame-src 'self'; child-src 'self'; worker-src 'self'; ";
  csp += "object-src 'none'; ";
  csp += "base-uri 'self'";
  return csp;
}

}  // namespace pellam::shell
