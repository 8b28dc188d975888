/*
 * Carries a request from its headers to a handler, and turns the outcome into a JSON answer. The
 * pre-routing handler set up in Api's constructor sees a request first and can answer it from its
 * headers alone. Otherwise the route added through crm, crm_upload or open leases a connection,
 * looks up the session and runs the handler inside guarded. Unusable input is thrown as ApiError,
 * while services return errors as values for reply_error; both paths end in the same error_body
 * shape. Answers given before a body is read must also close the connection.
 */
#include "http.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "faults.h"
#include "guard.h"
#include "service/auth_service.h"
#include "text.h"

namespace pellam {

// The switch has no default so that a compiler can warn when a new Err lacks a status; the final
// return covers values outside the enumerators.
int status_for(Err kind) {
  switch (kind) {
    case Err::BadRequest: return 400;
    case Err::Unauthenticated: return 401;
    case Err::Forbidden: return 403;
    case Err::NotFound: return 404;
    case Err::Conflict: return 409;
    case Err::GroupConflict: return 422;
    case Err::TooLarge: return 413;
    case Err::StorageUnavailable: return 503;
    case Err::Internal: return 500;
  }
  return 500;
}

json error_body(const std::string& code, const std::string& message) {
  return {{"error", {{"code", code}, {"message", message}}}};
}

std::optional<std::string> Call::query(const char* name) const {
  // Separates a missing parameter from an empty one: "?search=" returns "", no parameter returns
  // nullopt.
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

std::string Call::search_text(const char* name) const {
  auto text = query(name).value_or("");
  if (auto checked = check_search_text(text); !checked) throw ApiError(std::move(checked).error());
  return text;
}

json Call::body() const {
  // Relies on the library having read the body into req.body. That does not happen on crm_upload
  // routes, where the body goes through the reader.
  auto parsed = parse_json_body(req.body);
  if (!parsed) throw ApiError(std::move(parsed).error());
  return std::move(*parsed);
}

void Call::reply(int status, const json& body) {
  res.status = status;
  // With the replace handler, invalid UTF-8 from stored data becomes U+FFFD; the default handler
  // would throw and turn the whole answer into a 500.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

void Call::reply(int status, const Result<json>& result) {
  if (!result) return reply_error(result.error());
  reply(status, *result);
}

void Call::no_content(const Result<void>& result) {
  if (!result) return reply_error(result.error());
  res.status = 204;
}

void Call::reply_error(const Error& e) {
  res.status = status_for(e.kind);
  // A handler may have set this header before it failed; left in place, it would make a browser
  // save the error as a file.
  res.headers.erase("Content-Disposition");
  res.set_content(error_body(e.code, e.message).dump(), kJson);
}

void Call::too_many(int64_t wait_ms, const std::string& message) {
  res.status = 429;
  // Rounds up, so a client does not come back too early: 1500 ms gives 2 and 1 ms gives 1. A wait
  // of 0 would give 0 and is raised to 1.
  res.set_header("Retry-After", std::to_string(std::max<int64_t>(1, (wait_ms + 999) / 1000)));
  res.set_content(error_body("too_many_attempts", message).dump(), kJson);
}

void Call::reply_json_pieces(int status, Result<std::vector<std::string>> result) {
  if (!result) return reply_error(result.error());
  auto pieces = std::move(*result);
  res.status = status;
  size_t length = 0;
  // This sum is sent as Content-Length, so it has to equal the bytes the provider writes.
  for (auto& p : pieces) length += p.size();
  // The provider is stored in a std::function, which must be copyable; sharing the vector means a
  // copy does not duplicate the text. The pieces own their bytes, as the provider runs after the
  // handler has returned its connection.
  auto shared = std::make_shared<std::vector<std::string>>(std::move(pieces));
  // The library asks for the body from a running offset until `length` bytes
  // are out; the pieces stay alive as long as the provider does.
  res.set_content_provider(length, kJson, [shared](size_t offset, size_t, httplib::DataSink& sink) {
    // Finds the piece that holds offset and writes the rest of it, one piece per call. With pieces
    // of 5 and 7 bytes, offset 5 skips the first and writes the second whole, and offset 8 writes
    // its last 4 bytes. Empty pieces are passed over.
    size_t start = 0;
    for (auto& p : *shared) {
      if (offset < start + p.size()) {
        size_t from = offset - start;
        return sink.write(p.data() + from, p.size() - from);
      }
      start += p.size();
    }
    return true;
  });
}

std::optional<std::string> session_token(const httplib::Request& req) {
  auto header = req.get_header_value("Cookie");
  // A view into header, which therefore has to stay alive for the whole loop.
  std::string_view rest = header;
  while (!rest.empty()) {
    auto semi = rest.find(';');
    // Without a semicolon, semi is npos and substr takes all that is left. In "a=1;
    // pellam_session=x" the trim removes the space before the second name, so that it compares
    // equal.
    auto part = trim(rest.substr(0, semi));
    auto eq = part.find('=');
    if (eq != std::string::npos && part.substr(0, eq) == kSessionCookie) {
      auto v = part.substr(eq + 1);
      // An empty value does not end the search; a later cookie of the same name can still supply
      // the token.
      if (!v.empty()) return v;
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

namespace {

void send_error(httplib::Response& res, int status, const std::string& code, const std::string& message) {
  res.status = status;
  res.set_content(error_body(code, message).dump(), kJson);
}

// Decides which requests get the body and origin checks in the pre-routing handler; other methods,
// such as GET, skip both.
bool state_changing(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

// Runs a handler body and turns every failure into the one error shape.
template <class F>
void guarded(httplib::Response& res, F&& f) {
  try {
    f();
  } catch (...) {
    send_exception(res, std::current_exception());
  }
}

// Looks up the session and the office of ?organizationId; answers the error
// and returns false when the caller is not a member of it.
bool enter_office(Crm& call) {
  auto scope = auth_service::office_scope(call.db, session_token(call.req), call.query("organizationId"));
  if (!scope) {
    call.reply_error(scope.error());
    return false;
  }
  // Assigns just the OfficeScope base of call. Its Call base holds references, which cannot be
  // assigned again.
  static_cast<OfficeScope&>(call) = std::move(*scope);
  return true;
}

}  // namespace

void send_exception(httplib::Response& res, std::exception_ptr e) {
  res.headers.erase("Content-Disposition");
  // Rethrowing lets the catch clauses sort the failure by type. ApiError comes first because it
  // derives from std::exception, whose clause would otherwise take it and answer 500. The text of
  // other exceptions goes to stderr, while the client gets a fixed message.
  try {
    std::rethrow_exception(e);
  } catch (const ApiError& failure) {
    send_error(res, status_for(failure.error.kind), failure.error.code, failure.error.message);
  } catch (const std::exception& other) {
    // The client's own JSON is read without exceptions (Call::body), so a
    // JSON error here is the server's fault like any other.
    std::fprintf(stderr, "pellam-server: internal error: %s\n", other.what());
    send_error(res, 500, "internal", "Something went wrong on the server.");
  } catch (...) {
    send_error(res, 500, "internal", "Something went wrong on the server.");
  }
}

Api::Api(httplib::Server& server, Database& db, Config& cfg, Faults& faults, Limits& limits)
    : server_(server), db_(db), cfg_(cfg), faults_(faults), limits_(limits) {
  // The order matters: body headers first, then injected faults, then the origin. Unhandled passes
  // the request on to its route; Handled sends what is in res.
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Bodies are judged by their headers before a byte of them is read; a
    // refused one is never read, so its connection closes after the answer.
    if (state_changing(req.method)) {
      auto refuse = [&](int status, const char* code, const std::string& message) {
        send_error(res, status, code, message);
        res.set_header("Connection", "close");
        GuardedServer::close_after_answer();
        return httplib::Server::HandlerResponse::Handled;
      };
      // A chunked body announces no total size, and the limits below depend on knowing it
      // beforehand.
      if (req.has_header("Transfer-Encoding"))
        return refuse(411, "length_required", "Send the request body with a Content-Length.");
      // The library would inflate a compressed body past every limit above
      // (a few hundred kilobytes become gigabytes); the app never sends one.
      if (req.has_header("Content-Encoding") &&
          (req.get_header_value_count("Content-Encoding") != 1 || req.get_header_value("Content-Encoding") != "identity"))
        return refuse(415, "unsupported_encoding", "Send the request body uncompressed.");
      auto length = declared_length(req);
      if (!length) return refuse(400, "bad_length", "The Content-Length header is not a number.");
      // rfind from position 0 is a prefix test, and the compare checks the last 10 characters, the
      // length of "/documents". So POST /api/crm/cases/7/documents gets the upload limit, with
      // extra room for the multipart framing, and other bodies get the JSON limit.
      bool upload = req.method == "POST" && req.path.rfind("/api/crm/cases/", 0) == 0 && req.path.size() > 10 &&
                    req.path.compare(req.path.size() - 10, 10, "/documents") == 0;
      if (upload && *length > cfg_.max_upload_bytes + kMultipartRoom)
        return refuse(413, "too_large", "Larger than 25 MB.");
      if (!upload && *length > kMaxJsonBodyBytes) return refuse(413, "too_large", "The request body is too large.");
    }
    // Paths under /__test/ skip the faults and the origin check, but have already passed the body
    // checks above.
    if (req.path.rfind("/__test/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
    auto action = faults_.decide(req.method, req.path);
    // Holds up this worker thread but no database connection, since leases are taken later, in the
    // route wrappers.
    if (action.latency_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(action.latency_ms));
    if (action.drop) {
      // Headers go out, then the connection closes before any body.
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink&) { return false; });
      return httplib::Server::HandlerResponse::Handled;
    }
    // An answer given before the body is read ends the connection, or the
    // unread body would be taken for the next request.
    auto body_left_unread = [&] {
      // Without a body nothing is left on the connection, so it can stay open for the next
      // request.
      if (!state_changing(req.method) || declared_length(req).value_or(0) == 0) return;
      res.set_header("Connection", "close");
      GuardedServer::close_after_answer();
    };
    if (action.status) {
      send_error(res, action.status, action.status == 404 ? "not_found" : "fault", "Injected fault.");
      body_left_unread();
      return httplib::Server::HandlerResponse::Handled;
    }
    if (state_changing(req.method)) {
      auto origin = req.get_header_value("Origin");
      if (origin != "app://." && origin != own_origin() &&
          origin != "http://localhost:" + std::to_string(cfg_.port) &&
          origin != "http://127.0.0.1:" + std::to_string(cfg_.port)) {
        send_error(res, 403, "origin_refused", "This request did not come from Pellam.");
        body_left_unread();
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The library also calls this for errors that handlers answered themselves. Without this test,
    // a handler's own 404 would be replaced by "No such endpoint."
    if (!res.body.empty()) return;
    if (res.status == 404) send_error(res, 404, "not_found", "No such endpoint.");
    else if (res.status == 413) send_error(res, 413, "too_large", "Larger than 25 MB.");
    else if (res.status >= 400) send_error(res, res.status, "error", "The request failed.");
  });
  // Last resort for exceptions thrown outside guarded, which catches those of the handlers itself.
  server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send_error(res, 500, "internal", "Something went wrong on the server.");
  });
}

std::string Api::own_origin() const {
  return (cfg_.tls() ? "https://" : "http://") + cfg_.listen + ":" + std::to_string(cfg_.port);
}

void Api::add(const char* method, const char* pattern, httplib::Server::Handler h) {
  // Copied into a string so that == compares the text and not the pointers. An unsupported method
  // throws at registration, before the route can serve a request.
  std::string m = method;
  if (m == "GET") server_.Get(pattern, std::move(h));
  else if (m == "POST") server_.Post(pattern, std::move(h));
  else if (m == "PATCH") server_.Patch(pattern, std::move(h));
  else if (m == "PUT") server_.Put(pattern, std::move(h));
  else if (m == "DELETE") server_.Delete(pattern, std::move(h));
  else throw std::logic_error("unsupported method " + m);
}

void Api::crm(const char* method, const char* pattern, CrmHandler h) {
  add(method, pattern, [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    guarded(res, [&] {
      // The lease lasts as long as the handler and is given back during unwinding if it throws.
      // The handler captures this, so the Api must outlive the server's use of its routes.
      auto lease = db_.acquire();
      // The second pair of braces leaves the OfficeScope empty; enter_office fills it, and h does
      // not run unless that succeeds.
      Crm call{{req, res, *lease, cfg_}, {}};
      if (enter_office(call)) h(call);
    });
  });
}

void Api::crm_upload(const char* pattern, UploadHandler h) {
  server_.Post(pattern, [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res,
                                                 const httplib::ContentReader& reader) {
    // Stays false when the handler never reads, and is set to the reader's result when it does, so
    // a read that was stopped halfway also counts as unfinished below.
    bool body_read = false;
    httplib::ContentReader tracked(
        [&](httplib::ContentReceiver receiver) { return body_read = reader(std::move(receiver)); },
        [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receiver) {
          return body_read = reader(std::move(header), std::move(receiver));
        });
    guarded(res, [&] {
      auto lease = db_.acquire();
      Crm call{{req, res, *lease, cfg_}, {}};
      if (enter_office(call)) h(call, tracked);
    });
    // What is left of the body would be read as the next request.
    if (!body_read && declared_length(req).value_or(0) > 0) {
      res.set_header("Connection", "close");
      GuardedServer::close_after_answer();
    }
  });
}

void Api::open(const char* method, const char* pattern, OpenHandler h) {
  add(method, pattern, [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    guarded(res, [&] {
      auto lease = db_.acquire();
      Open call{{req, res, *lease, cfg_}, {}, {}, {}};
      // With no valid session the fields stay empty and the handler still runs; it has to test
      // user itself where it needs one.
      if (auto s = auth_service::session(*lease, session_token(req))) {
        call.user = s->user;
        call.session_id = s->id;
        call.expires_at = s->expires_at;
      }
      h(call);
    });
  });
}

}  // namespace pellam
