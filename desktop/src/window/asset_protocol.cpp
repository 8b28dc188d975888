/*
 * Answers requests on the bundle's scheme from the embedded file table. A request passes through
 * an origin check, path decoding, lookup and decompression, and each of these steps can end it
 * early with a plain-text error. HTML also gets the injected script and a policy carrying the same
 * nonce. Every answer, error or page, leaves through `finish`.
 */
#include "window/asset_protocol.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/config.h"
#include "window/assets.h"
#include "window/csp.h"
#include "window/ipc_scripts.h"
#include "window/permissions.h"

namespace pellam::shell {
namespace {

// Takes over `headers`: the response owns them after set_http_headers, so callers must not free or
// reuse them. `bytes` stays the caller's, since the stream holds its own reference.
void finish(WebKitURISchemeRequest* request, guint status, const char* reason, GBytes* bytes,
            SoupMessageHeaders* headers) {
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, reason);
  if (const char* type = soup_message_headers_get_one(headers, "Content-Type")) {
    webkit_uri_scheme_response_set_content_type(response, type);
  }
  // set_http_headers replaces every header, the content type included.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void finish_with_text(WebKitURISchemeRequest* request, guint status, const char* reason,
                      const char* text) {
  g_autoptr(GBytes) bytes = g_bytes_new(text, std::strlen(text));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  finish(request, status, reason, bytes, headers);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (origin_of(uri) != config::kBundleOrigin) {
    finish_with_text(request, 404, "Not Found", "Not found");
    return;
  }
  // Unescaping comes before the lookup, so the table search and the dot-segment check see plain
  // text: "/a%20b.js" is looked up as "/a b.js". A malformed escape yields null and is answered
  // with 400.
  g_autofree char* path =
      g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
  if (!path) {
    finish_with_text(request, 400, "Bad Request", "Bad request path");
    return;
  }
  const Bundle& bundle = embedded_bundle();
  auto resolved = resolve_asset(bundle, path);
  if (!resolved) {
    finish_with_text(request, 404, "Not Found", "Not found");
    return;
  }
  const BundleFile& file = *resolved->file;
  auto body = decompress_asset(file);
  if (!body) {
    finish_with_text(request, 500, "Internal Server Error", "Damaged bundle entry");
    return;
  }

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string content_type(file.mime);
  if (file.mime == "text/html") {
    // One fresh nonce per response goes into both the script and the policy; if they differed, the
    // injected script would be blocked. The policy is built for file.path, not the requested path,
    // so a route answered by "/index.html" gets that file's inline hashes.
    std::string nonce = make_nonce();
    *body = inject_script(*body, ipc_primitives_script(), nonce);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                build_csp(bundle, file.path, nonce).c_str());
    content_type += "; charset=utf-8";
  } else if (file.mime == "text/javascript" || file.mime == "text/css") {
    content_type += "; charset=utf-8";
  }
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");

  // The body is handed to WebKit without another copy.
  auto owned = std::make_unique<std::string>(std::move(*body));
  // The string is already on the heap, so this pointer stays valid after release(), even for a
  // short body stored inside the string object. The free function deletes the string once the last
  // reference to the bytes is gone.
  const char* data = owned->data();
  const std::size_t size = owned->size();
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      data, size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned.release());
  finish(request, 200, "OK", bytes, headers);
}

}  // namespace

void register_asset_protocol(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, config::kBundleScheme, serve_asset, nullptr,
                                         nullptr);
}

}  // namespace pellam::shell
