/*
 * Supplies the JavaScript for the command channel and places a script in an HTML page. A call goes
 * from invoke as a DOM event to the relay, which posts it to the native handler and sends the
 * answer back as another event, matched to its promise by id. Native events take a shorter way:
 * the dispatch function calls a registered callback directly. The scripts share event names and
 * the layout of the JSON text, so a change to either must be made on both sides.
 */
#include "window/ipc_scripts.h"

#include <algorithm>
#include <cctype>

namespace pellam::shell {

// Each invoke stores its promise under a new id, and the first reply with that id removes it, so a
// repeated reply is ignored. The id must stay the first key of the call's text, because the relay
// reads it with a pattern anchored at the start.
std::string_view ipc_primitives_script() {
  // A second run in the same document returns at once, which keeps pending calls and callback ids.
  // Only one body is held at a time and a handled reply clears it. A once callback is removed
  // before it is called, so a nested dispatch cannot run it again.
  return R"JS((() => {
  if (window.top !== window.self || window.__PELLAM_IPC__) return;
  const CALL = "pellam-ipc-call";
  const REPLY = "pellam-ipc-reply";
  const BODY = "pellam-ipc-body";
  const pending = new Map();
  const callbacks = new Map();
  let nextCall = 1;
  let nextCallback = 1;
  // An ApiResponse's base64 body comes as its own event right before its
  // reply, so that megabytes are never spliced into, nor parsed out of, JSON.
  let body = null;
  document.addEventListener(BODY, (event) => {
    body = typeof event.detail === "string" ? event.detail : null;
  });
  document.addEventListener(REPLY, (event) => {
    let reply;
    try {
      reply = JSON.parse(event.detail);
    } catch {
      // An answer that does not parse still settles its call: the id leads the text.
      const id = /^\{"id":(\d+),/.exec(String(event.detail));
      if (!id) return;
      reply = { id: Number(id[1]), ok: false, error: "Invalid command result" };
    }
    if (reply.body === true) {
      if (body !== null && reply.value && typeof reply.value === "object") {
        reply.value.body = body;
      } else {
        reply = { id: reply.id, ok: false, error: "Invalid command result" };
      }
    }
    body = null;
    const waiting = pending.get(reply.id);
    if (!waiting) return;
    pending.delete(reply.id);
    if (reply.ok) waiting.resolve(reply.value);
    else waiting.reject(new Error(reply.error));
  });
  const ipc = {
    invoke(command, args = {}, options = {}) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        let text;
        try {
          text = JSON.stringify({ id, cmd: String(command), args, headers: (options && options.headers) || {} });
        } catch (error) {
          reject(new Error("Command arguments are not serialisable: " + error.message));
          return;
        }
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent(CALL, { detail: text }));
      });
    },
    registerCallback(callback, once = false) {
      const id = nextCallback++;
      callbacks.set(id, { callback, once });
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };
  Object.defineProperty(ipc, "__dispatch", {
    value(id, data) {
      const entry = callbacks.get(id);
      if (!entry) return false;
      if (entry.once) callbacks.delete(id);
      entry.callback(data);
      return true;
    },
  });
  Object.freeze(ipc);
  Object.defineProperty(window, "__PELLAM_IPC__", { value: ipc, enumerable: false });
})();)JS";
}

// The shape of the native result decides the reply. For call 7, the text [1,2] becomes
// {"id":7,"ok":true,"value":[1,2]}, while a head and body pair is sent as two events.
// dispatchEvent runs listeners synchronously, so no other reply can come between those two.
std::string_view ipc_relay_script() {
  // The handler name here must equal kIpcHandler. Without that handler no listener is installed,
  // and calls from the page stay pending.
  return R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pellam_ipc;
  if (!handler) return;
  const send = (detail) => document.dispatchEvent(new CustomEvent("pellam-ipc-reply", { detail }));
  const reply = (message) => send(JSON.stringify(message));
  document.addEventListener("pellam-ipc-call", (event) => {
    if (typeof event.detail !== "string") return;
    // The primitives write the id first; the shell reads and checks the rest,
    // so a call (an upload is megabytes) is not parsed here.
    const match = /^\{"id":(\d+),/.exec(event.detail);
    if (!match) return;
    const id = Number(match[1]);
    if (!Number.isSafeInteger(id)) return;
    let sent;
    try {
      sent = handler.postMessage(event.detail);
    } catch (error) {
      reply({ id, ok: false, error: String((error && error.message) || error) });
      return;
    }
    sent.then(
      (result) => {
        // A result in JSON text is spliced in rather than parsed and written
        // again here; the page's side parses it once, and settles the call if
        // it cannot.
        if (typeof result === "string") {
          send('{"id":' + id + ',"ok":true,"value":' + result + "}");
          return;
        }
        // An ApiResponse: its head in JSON text and its base64 body apart,
        // handed over as it came.
        if (result && typeof result.head === "string" && typeof result.body === "string") {
          document.dispatchEvent(new CustomEvent("pellam-ipc-body", { detail: result.body }));
          send('{"id":' + id + ',"ok":true,"value":' + result.head + ',"body":true}');
          return;
        }
        reply({ id, ok: false, error: "Invalid command result" });
      },
      (error) => reply({ id, ok: false, error: String((error && error.message) || error) }),
    );
  });
})();)JS";
}

// Gives false when the primitives are absent or the callback id is not registered, and true once
// the callback has run.
std::string_view ipc_dispatch_function() {
  return "const ipc = window.__PELLAM_IPC__;\n"
         "return ipc ? ipc.__dispatch(handler, JSON.parse(message)) : false;";
}

std::string inject_script(std::string_view html, std::string_view script, std::string_view nonce) {
  // Lowercasing byte by byte keeps the length, so offsets found in this copy are valid in html
  // too.
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto after_open_tag = [&](std::string_view tag) -> size_t {
    size_t pos = 0;
    while ((pos = lower.find(tag, pos)) != std::string::npos) {
      char next = pos + tag.size() < lower.size() ? lower[pos + tag.size()] : '\0';
      // The name must end here, or "<header>" would be taken for "<head". At the end of the text
      // next is '\0', which does not match.
      if (next == '>' || std::isspace(static_cast<unsigned char>(next))) {
        size_t end = lower.find('>', pos);
        return end == std::string::npos ? std::string::npos : end + 1;
      }
      pos += tag.size();
    }
    return std::string::npos;
  };
  // A tag that is absent or never closed gives npos, which leads to the next choice. For
  // "<head><title>" the offset is 6.
  size_t at = after_open_tag("<head");
  if (at == std::string::npos) at = after_open_tag("<html");
  if (at == std::string::npos) at = 0;
  std::string out;
  // The fixed markup takes 26 of the 64 spare bytes, leaving 38 for the nonce; a longer one only
  // costs a reallocation.
  out.reserve(html.size() + script.size() + 64);
  out.append(html.substr(0, at));
  // Nonce and script are inserted unescaped, so the nonce must hold no double quote and the script
  // no closing script tag.
  out.append("<script nonce=\"").append(nonce).append("\">");
  out.append(script);
  out.append("</script>");
  out.append(html.substr(at));
  return out;
}

}  // namespace pellam::shell
