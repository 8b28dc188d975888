// The bundle's own scheme (app://localhost/...): serves the embedded page
// files with their content type, and the HTML entry with the command
// channel's primitives injected and its content security policy.
//
//   register_asset_protocol(context);  // once, before the first view loads
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace pellam::shell {

void register_asset_protocol(WebKitWebContext* context);

}  // namespace pellam::shell
