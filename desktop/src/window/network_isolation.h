// The web view opens no network connection of its own: every API call goes
// through the shell's HTTP client (the `api_request` command), and the page's
// content security policy refuses direct fetches. Two things the policy does
// not govern are closed here:
//  - resource hints that act before any request (link preconnect, DNS
//    prefetch, preconnect from early hints, prefetch) are switched off in the
//    views' settings;
//  - as a backstop for whatever a switch misses, the web context's network
//    session sends every http(s) and ws(s) connection to a proxy that cannot
//    be reached (loopback port 0 always refuses), so none can succeed. The
//    application's own http origins (the development server) are exempt.
//
//   isolate_web_network(context, settings, {"app://localhost"});
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace pellam::shell {

// The feature switches (WebKit identifiers) that are turned off.
inline constexpr std::string_view kSpeculativeConnectionFeatures[] = {
    "LinkPreconnect", "LinkDNSPrefetch", "LinkPreconnectEarlyHints", "LinkPrefetch"};

// The proxy every connection of the web view is sent to.
inline constexpr char kUnreachableProxy[] = "http://127.0.0.1:0";

// "host:port" for each http(s) origin in `origins` (custom schemes need no
// network): the connections that bypass the unreachable proxy.
std::vector<std::string> direct_hosts(const std::vector<std::string>& origins);

// Turns the switches off in `settings`. Returns the identifiers this WebKit
// does not know (none on the release this was built for).
std::vector<std::string> switch_off_speculative_connections(WebKitSettings* settings);

// Both measures, before the first web view of `context` is created. An
// unknown switch is logged: the proxy still stops its connections.
void isolate_web_network(WebKitWebContext* context, WebKitSettings* settings,
                         const std::vector<std::string>& origins);

}  // namespace pellam::shell
