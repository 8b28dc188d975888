/*
 * Limits a web context's network use to the application's own hosts. isolate_web_network first
 * switches off the listed WebKit features, then sets a custom proxy for all traffic except the
 * hosts that direct_hosts derives from the origins. A feature this WebKit does not know is only
 * logged, as the proxy setting still applies.
 */
#include "window/network_isolation.h"

#include <webkit2/webkit2.h>

#include <algorithm>

namespace pellam::shell {

std::vector<std::string> direct_hosts(const std::vector<std::string>& origins) {
  std::vector<std::string> hosts;
  for (const auto& origin : origins) {
    g_autoptr(GUri) uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri || !g_uri_get_host(uri)) continue;
    const char* scheme = g_uri_get_scheme(uri);
    int port = g_uri_get_port(uri);
    if (g_strcmp0(scheme, "http") == 0) {
      if (port < 0) port = 80;
    } else if (g_strcmp0(scheme, "https") == 0) {
      if (port < 0) port = 443;
    } else {
      continue;
    }
    std::string host = g_uri_get_host(uri);
    if (host.find(':') != std::string::npos) host = "[" + host + "]";  // IPv6 literal
    hosts.push_back(host + ":" + std::to_string(port));
  }
  return hosts;
}

std::vector<std::string> switch_off_speculative_connections(WebKitSettings* settings) {
  // Starts with every wanted name and drops each one found, so what remains is what WebKit lacks.
  std::vector<std::string> unknown(std::begin(kSpeculativeConnectionFeatures),
                                   std::end(kSpeculativeConnectionFeatures));
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    auto known = std::find(unknown.begin(), unknown.end(), webkit_feature_get_identifier(feature));
    if (known == unknown.end()) continue;
    webkit_settings_set_feature_enabled(settings, feature, FALSE);
    unknown.erase(known);
  }
  return unknown;
}

void isolate_web_network(WebKitWebContext* context, WebKitSettings* settings,
                         const std::vector<std::string>& origins) {
  for (const auto& id : switch_off_speculative_connections(settings)) {
    g_warning("WebKit has no feature switch %s; its connections stop at the proxy", id.c_str());
  }
  std::vector<std::string> direct = direct_hosts(origins);
  std::vector<const char*> ignore;
  // These pointers borrow from direct, which must stay unchanged until the proxy settings are
  // built. The null added below ends the list.
  for (const auto& host : direct) ignore.push_back(host.c_str());
  ignore.push_back(nullptr);
  WebKitNetworkProxySettings* proxy =
      webkit_network_proxy_settings_new(kUnreachableProxy, ignore.data());
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
      proxy);
  webkit_network_proxy_settings_free(proxy);
}

}  // namespace pellam::shell
