// The HTTP layer: one error type with one error-to-status table and one error
// body shape, the session cookie, the office scope of /api/crm/ requests and
// the registration of resource handlers.
//
//   api.crm("GET", R"(/api/crm/cases/([^/]+))", [](Crm& r) { r.reply(200, ...); });
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "db.h"
#include "model.h"
#include "request_input.h"
#include "result.h"
#include "throttle.h"

namespace pellam {

int status_for(Err kind);

// How the HTTP layer itself gives up on a request (a body that is not JSON,
// no session, a query parameter it cannot read); services return errors
// as values instead.
struct ApiError : std::exception {
  explicit ApiError(Error e) : error(std::move(e)) {}
  const char* what() const noexcept override { return error.message.c_str(); }
  Error error;
};

[[noreturn]] inline void fail(Err kind, std::string code, std::string message) {
  throw ApiError(Error{kind, std::move(code), std::move(message)});
}

// {"error": {"code": ..., "message": ...}}
json error_body(const std::string& code, const std::string& message);

// Answers a request whose handler threw: the layer's own ApiError with its
// status, anything else (a database failure, a JSON error in the server's
// own code) as 500.
void send_exception(httplib::Response& res, std::exception_ptr e);

// The JSON content type used on every API answer. The parameter keeps the
// HTTP library from compressing answers, which the client cannot read.
inline constexpr const char* kJson = "application/json; charset=utf-8";

// Common request access for all handlers.
struct Call {
  const httplib::Request& req;
  httplib::Response& res;
  Connection& db;
  const Config& cfg;

  std::string param(size_t i) const { return req.matches[i]; }
  std::optional<std::string> query(const char* name) const;
  // A search text from the query string ("" when absent); 400 past
  // kMaxQueryChars code points or kMaxQueryWords words.
  std::string search_text(const char* name) const;
  // The request body as a JSON object ({} when empty); 400 when it is not one.
  json body() const;
  void reply(int status, const json& body);
  // Replies with the value, or with the error's status and error body.
  void reply(int status, const Result<json>& result);
  // 204 on success.
  void no_content(const Result<void>& result);
  // Replies with a body that is already JSON text, given as consecutive
  // pieces that are sent as they are (no copy into one buffer).
  void reply_json_pieces(int status, Result<std::vector<std::string>> pieces);
  void reply_error(const Error& e);
  // 429 with Retry-After in whole seconds (at least one).
  void too_many(int64_t wait_ms, const std::string& message);
};

// A request on /api/crm/ with a signed-in member of the office it names.
struct Crm : Call, OfficeScope {};

// A request under /api/auth or /api/me, session optional.
struct Open : Call {
  std::optional<User> user;
  std::optional<std::string> session_id;
  std::string expires_at;  // of the session, when there is one
};

class Faults;

class Api {
 public:
  Api(httplib::Server& server, Database& db, Config& cfg, Faults& faults, Limits& limits);
  using CrmHandler = std::function<void(Crm&)>;
  using OpenHandler = std::function<void(Open&)>;
  using UploadHandler = std::function<void(Crm&, const httplib::ContentReader&)>;
  // Routes needing a session and membership of the office in ?organizationId.
  void crm(const char* method, const char* pattern, CrmHandler h);
  // A /api/crm/ route whose body the handler reads as it streams, once the
  // session and office are known. A body left unread or read only in part
  // ends the connection after the answer.
  void crm_upload(const char* pattern, UploadHandler h);
  // Routes that look the session up but do not require it.
  void open(const char* method, const char* pattern, OpenHandler h);

  const Config& config() const { return cfg_; }
  Database& database() { return db_; }
  Limits& limits() { return limits_; }
  // The server's own origin, e.g. http://127.0.0.1:8787.
  std::string own_origin() const;

 private:
  void add(const char* method, const char* pattern, httplib::Server::Handler h);
  httplib::Server& server_;
  Database& db_;
  Config& cfg_;
  Faults& faults_;
  Limits& limits_;
};

inline constexpr const char* kSessionCookie = "pellam_session";
// The session token of a request's cookie header, if any.
std::optional<std::string> session_token(const httplib::Request& req);

// Every handler module registers its routes here.
void register_auth_routes(Api& api);
void register_case_routes(Api& api);
void register_label_routes(Api& api);
void register_constituent_routes(Api& api);
void register_contact_routes(Api& api);
void register_template_routes(Api& api);
void register_dashboard_routes(Api& api);

}  // namespace pellam
