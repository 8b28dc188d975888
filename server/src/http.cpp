#include "http.h"

#include <chrono>
#include <memory>
#include <thread>

#include "faults.h"
#include "store/auth_store.h"
#include "text.h"

namespace pellam {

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
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

json Call::body() const {
  if (trim(req.body).empty()) return json::object();
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) fail(Err::BadRequest, "bad_json", "The request body must be a JSON object.");
  return j;
}

void Call::reply(int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJson);
}

void Call::reply_json_pieces(int status, std::vector<std::string> pieces) {
  res.status = status;
  size_t length = 0;
  for (auto& p : pieces) length += p.size();
  auto shared = std::make_shared<std::vector<std::string>>(std::move(pieces));
  // The library asks for the body from a running offset until `length` bytes
  // are out; the pieces stay alive as long as the provider does.
  res.set_content_provider(length, kJson, [shared](size_t offset, size_t, httplib::DataSink& sink) {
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

void Crm::require_admin(const char* what) const {
  if (!is_admin()) fail(Err::Forbidden, "admin_only", std::string("Only an office admin can ") + what + ".");
}

std::optional<std::string> session_token(const httplib::Request& req) {
  auto header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    auto semi = rest.find(';');
    auto part = trim(rest.substr(0, semi));
    auto eq = part.find('=');
    if (eq != std::string::npos && part.substr(0, eq) == kSessionCookie) {
      auto v = part.substr(eq + 1);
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

bool state_changing(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

// Runs a handler body and turns every failure into the one error shape.
template <class F>
void guarded(httplib::Response& res, F&& f) {
  try {
    f();
  } catch (const ApiError& e) {
    res.headers.erase("Content-Disposition");
    send_error(res, status_for(e.kind), e.code, e.message);
  } catch (const json::exception&) {
    send_error(res, 400, "bad_request", "The request could not be read.");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellam-server: internal error: %s\n", e.what());
    send_error(res, 500, "internal", "Something went wrong on the server.");
  }
}

}  // namespace

Api::Api(httplib::Server& server, Database& db, Config& cfg, Faults& faults)
    : server_(server), db_(db), cfg_(cfg), faults_(faults) {
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/__test/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
    auto action = faults_.decide(req.method, req.path);
    if (action.latency_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(action.latency_ms));
    if (action.drop) {
      // Headers go out, then the connection closes before any body.
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink&) { return false; });
      return httplib::Server::HandlerResponse::Handled;
    }
    if (action.status) {
      send_error(res, action.status, action.status == 404 ? "not_found" : "fault", "Injected fault.");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (state_changing(req.method)) {
      auto origin = req.get_header_value("Origin");
      if (origin != "app://." && origin != own_origin() &&
          origin != "http://localhost:" + std::to_string(cfg_.port) &&
          origin != "http://127.0.0.1:" + std::to_string(cfg_.port)) {
        send_error(res, 403, "origin_refused", "This request did not come from Pellam.");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404) send_error(res, 404, "not_found", "No such endpoint.");
    else if (res.status == 413) send_error(res, 413, "too_large", "Larger than 25 MB.");
    else if (res.status >= 400) send_error(res, res.status, "error", "The request failed.");
  });
  server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    send_error(res, 500, "internal", "Something went wrong on the server.");
  });
}

std::string Api::own_origin() const { return "http://" + cfg_.listen + ":" + std::to_string(cfg_.port); }

void Api::add(const char* method, const char* pattern, httplib::Server::Handler h) {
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
      auto lease = db_.acquire();
      Crm call{{req, res, *lease, cfg_}, {}, {}, {}};
      auto token = session_token(req);
      auto session = token ? auth_store::find_session(*lease, *token) : std::nullopt;
      if (!session) fail(Err::Unauthenticated, "unauthenticated", "Sign in first.");
      call.user = session->user;
      auto org = call.query("organizationId");
      if (!org || org->empty()) fail(Err::Forbidden, "no_office", "Choose an office first.");
      auto role = auth_store::member_role(*lease, *org, call.user.id);
      if (!role) fail(Err::Forbidden, "not_a_member", "You are not a member of this office.");
      call.org_id = *org;
      call.role = *role;
      h(call);
    });
  });
}

void Api::open(const char* method, const char* pattern, OpenHandler h) {
  add(method, pattern, [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
    guarded(res, [&] {
      auto lease = db_.acquire();
      Open call{{req, res, *lease, cfg_}, {}, {}};
      if (auto token = session_token(req)) {
        if (auto s = auth_store::find_session(*lease, *token)) {
          call.user = s->user;
          call.session_id = s->id;
        }
      }
      h(call);
    });
  });
}

}  // namespace pellam
