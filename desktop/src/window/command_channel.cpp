#include "window/command_channel.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "trace.h"
#include "window/main_thread.h"
#include "wire.h"

namespace pellam::shell {
namespace {

// An ApiResponse with a small body goes to the relay as one JSON text, like
// any other answer: one string crosses to the web process and is parsed once.
// From this size on it goes as {head, body}, the head as JSON text without the
// body and the body as base64, which the relay hands to the page as its own
// string, so that megabytes are never spliced into JSON nor parsed out of it
// again. (Replies cross to the web process as plain values: strings, numbers,
// arrays, objects; an ArrayBuffer would arrive as an empty object.) Such a
// body is written as base64 by the engine itself, from a buffer over the
// response's own bytes: one native pass that yields a one-byte string, where
// a string made from UTF-8 text would be scanned and widened. An object reply
// and the extra event cost more than they save below this size.
constexpr std::size_t kEngineBase64From = 64 * 1024;

// The base64 of `response`'s body as a string of `context`.
JSCValue* body_value(JSCContext* context, const bridge::SharedResponse& response) {
  const std::string& body = response->body;
  if (body.size() >= kEngineBase64From) {
    // The buffer keeps the response alive and reads its bytes in place; no
    // script of this process writes to it.
    auto keep = std::make_unique<bridge::SharedResponse>(response);
    g_autoptr(JSCValue) buffer = jsc_value_new_array_buffer(
        context, const_cast<char*>(body.data()), body.size(),
        [](gpointer kept) {
          std::unique_ptr<bridge::SharedResponse>(static_cast<bridge::SharedResponse*>(kept));
        },
        keep.get());
    if (buffer) keep.release();  // the buffer's to release now
    g_autoptr(JSCValue) encode =
        jsc_context_evaluate(context, "(b) => new Uint8Array(b).toBase64()", -1);
    JSCValue* encoded = buffer && encode && jsc_value_is_function(encode)
                            ? jsc_value_function_call(encode, JSC_TYPE_VALUE, buffer, G_TYPE_NONE)
                            : nullptr;
    if (encoded && jsc_value_is_string(encoded)) return encoded;
    // An engine without the encoder: written here instead.
    if (encoded) g_object_unref(encoded);
    jsc_context_clear_exception(context);
  }
  std::string text;
  bridge::base64_append(text, body);
  return jsc_value_new_string(context, text.c_str());
}

JSCValue* response_value(JSCContext* context, const bridge::SharedResponse& response) {
  JSCValue* value = jsc_value_new_object(context, nullptr, nullptr);
  std::string head_text = bridge::response_head_json_text(*response);
  g_autoptr(JSCValue) head = jsc_value_new_string(context, head_text.c_str());
  jsc_value_object_set_property(value, "head", head);
  g_autoptr(JSCValue) body = body_value(context, response);
  jsc_value_object_set_property(value, "body", body);
  return value;
}

// A call's answer, kept until it is given. Answers go back as JSON text, or as
// {head, body} for an ApiResponse with a large body; the relay parses them in
// its own world.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(static_cast<JSCContext*>(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void settle(const bridge::CommandOutcome& outcome) const {
    if (outcome.ok && outcome.response && outcome.response->body.size() < kEngineBase64From) {
      answer_text(reply_, context_, bridge::response_json_text(*outcome.response));
      bridge::trace_mark("channel.replied");
    } else if (outcome.ok && outcome.response) {
      g_autoptr(JSCValue) value = response_value(context_, outcome.response);
      bridge::trace_mark("channel.value_built");
      webkit_script_message_reply_return_value(reply_, value);
      bridge::trace_mark("channel.replied");
    } else if (outcome.ok) {
      answer_text(reply_, context_, bridge::outcome_value_json(outcome));
    } else {
      webkit_script_message_reply_return_error_message(reply_, outcome.error.c_str());
    }
  }

  static void answer_text(WebKitScriptMessageReply* reply, JSCContext* context,
                          const std::string& text) {
    g_autoptr(JSCValue) result = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

void reject(WebKitScriptMessageReply* reply, const std::string& message) {
  webkit_script_message_reply_return_error_message(reply, message.c_str());
}

}  // namespace

void CommandChannel::handle(const ChannelWindow& window, JSCValue* message,
                            WebKitScriptMessageReply* reply) const {
  if (!jsc_value_is_string(message)) {
    reject(reply, "Invalid command call");
    return;
  }
  JSCContext* js = jsc_value_get_context(message);
  g_autofree char* text = jsc_value_to_string(message);
  nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    reject(reply, "Invalid command call");
    return;
  }
  bridge::trace_mark("channel.parsed");
  std::string command = call["cmd"];
  nlohmann::json args = call.value("args", nlohmann::json::object());
  if (args.is_null()) args = nlohmann::json::object();

  // The channel is reachable only from the top frame, so the view's current
  // address is the origin of the calling document.
  const char* uri = webkit_web_view_get_uri(window.view);
  switch (permissions_.check(window.label, uri ? uri : "", command)) {
    case CallCheck::unknown_command:
      reject(reply, Permissions::unknown_command_message(command));
      return;
    case CallCheck::not_permitted:
      reject(reply, Permissions::not_permitted_message(command, window.label));
      return;
    case CallCheck::allowed:
      break;
  }

  if (command == "event_listen") {
    auto result = window.listeners.listen(args);
    if (result.id) {
      PendingReply::answer_text(reply, js, bridge::json_text(nlohmann::json(*result.id)));
    } else {
      reject(reply, result.error);
    }
    return;
  }
  if (command == "event_unlisten") {
    std::string error = window.listeners.unlisten(args);
    if (error.empty()) {
      PendingReply::answer_text(reply, js, "null");
    } else {
      reject(reply, error);
    }
    return;
  }
  if (bridge::is_bridge_command(command)) {
    // The completion may run, be copied and be destroyed on a network thread:
    // it only hands the reply on, so the reply is used and released on the
    // main thread alone. An answer given at once on this thread (a cached
    // one, a refusal) is settled at once, without a trip through the loop.
    auto handoff = std::make_shared<std::atomic<PendingReply*>>(
        std::make_unique<PendingReply>(reply, js).release());
    const std::thread::id main_thread = std::this_thread::get_id();
    bridge::run_command(
        api_, command, args, [handoff, main_thread](bridge::CommandOutcome outcome) {
          std::shared_ptr<PendingReply> pending(handoff->exchange(nullptr));
          if (!pending) return;
          if (std::this_thread::get_id() == main_thread) {
            pending->settle(outcome);
            return;
          }
          auto settled = std::make_shared<bridge::CommandOutcome>(std::move(outcome));
          bridge::trace_mark("channel.posting");
          post_to_main([pending = std::move(pending), settled = std::move(settled)] {
            bridge::trace_mark("main.settling");
            pending->settle(*settled);
          });
        });
    return;
  }
  reject(reply, Permissions::unknown_command_message(command));
}

}  // namespace pellam::shell
