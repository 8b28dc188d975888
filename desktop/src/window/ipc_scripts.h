// The page side of the command channel.
//
// Two scripts make it: the primitives (window.__PELLAM_IPC__) in the page's
// own world, and a relay in an isolated script world where the native message
// handler lives. They talk through DOM events on the top document, which a
// frame of another origin cannot reach; the handler itself is invisible to
// the page's world and to every frame.
#pragma once

#include <string>
#include <string_view>

namespace pellam::shell {

inline constexpr char kIpcWorld[] = "pellam-ipc";
inline constexpr char kIpcHandler[] = "pellam_ipc";

// Defines window.__PELLAM_IPC__ in the top frame (does nothing in a frame).
std::string_view ipc_primitives_script();

// Forwards calls to the native handler; injected into the top frame only.
std::string_view ipc_relay_script();

// Runs a page-world callback: arguments `handler` (number) and `message`
// (JSON text of {event, id, payload}).
std::string_view ipc_dispatch_function();

// `html` with `<script nonce="...">script</script>` placed before anything
// else can run: right after the opening <head> tag, else after <html>, else
// at the start.
std::string inject_script(std::string_view html, std::string_view script, std::string_view nonce);

}  // namespace pellam::shell
