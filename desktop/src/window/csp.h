// The Content-Security-Policy sent with every HTML page of the bundle, and
// the per-response nonce that admits the shell's own injected script.
//
//   std::string nonce = make_nonce();
//   std::string header = build_csp(embedded_bundle(), "/index.html", nonce);
#pragma once

#include <string>
#include <string_view>

#include "window/bundle.h"

namespace pellam::shell {

// 128 random bits, base64. Aborts only if the kernel has no randomness.
std::string make_nonce();

// The policy for the HTML file `html_path`: scripts only from the bundle (its
// script assets by hash, the file's inline scripts by hash, the shell's
// injected script by nonce), no network connection of any kind, no foreign
// frames, plugins or base URL changes.
std::string build_csp(const Bundle& bundle, std::string_view html_path, std::string_view nonce);

}  // namespace pellam::shell
