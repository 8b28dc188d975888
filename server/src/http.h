// The HTTP layer: one error type with one error-to-status table and one error
// body shape, the session cookie, the office scope of /api/crm/ requests and
// the registration of resource handlers.
//
//   api.crm("GET", R"(/api/crm/cases/([^/]+))", [](Crm& r) { r.reply(200, ...); });
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "db.h"

namespace pellam {

using nlohmann::json;

enum class Err {
  BadRequest,          // 400: the request is invalid
  Unauthenticated,     // 401: no valid session
  Forbidden,           // 403: not a member of the office, or not an office admin
  NotFound,            // 404: no such record in this office, or no such route
  Conflict,            // 409: a name or term is taken
  GroupConflict,       // 422: a record would carry two labels of one group
  TooLarge,            // 413: an upload over the limit
  StorageUnavailable,  // 503: document storage is not set up
  Internal,            // 500
};

int status_for(Err kind);

struct ApiError : std::exception {
  ApiError(Err k, std::string c, std::string m) : kind(k), code(std::move(c)), message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
  Err kind;
  std::string code;
  std::string message;
};

[[noreturn]] inline void fail(Err kind, std::string code, std::string message) {
  throw ApiError(kind, std::move(code), std::move(message));
}

// {"error": {"code": ..., "message": ...}}
json error_body(const std::string& code, const std::string& message);

// Run-time settings of the server, from the command line.
struct Config {
  std::string listen = "127.0.0.1";
  int port = 8787;
  std::string db_path = "pellam.db";
  std::string data_dir;  // documents and outbox; "" = storage not configured
  std::string demo_password = "pellam-demo";
  bool test_control = false;
  // Largest accepted upload, per file.
  size_t max_upload_bytes = 26214400;
};

struct User {
  std::string id, name, email;
};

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
  // The request body as a JSON object ({} when empty); 400 when it is not one.
  json body() const;
  void reply(int status, const json& body);
  // Replies with a body that is already JSON text, given as consecutive
  // pieces that are sent as they are (no copy into one buffer).
  void reply_json_pieces(int status, std::vector<std::string> pieces);
  void no_content() { res.status = 204; }
};

// A request on /api/crm/ with a signed-in member of the office it names.
struct Crm : Call {
  User user;
  std::string org_id;
  std::string role;
  bool is_admin() const { return role == "admin" || role == "platform_admin"; }
  void require_admin(const char* what) const;
};

// A request under /api/auth or /api/me, session optional.
struct Open : Call {
  std::optional<User> user;
  std::optional<std::string> session_id;
};

class Faults;

class Api {
 public:
  Api(httplib::Server& server, Database& db, Config& cfg, Faults& faults);
  using CrmHandler = std::function<void(Crm&)>;
  using OpenHandler = std::function<void(Open&)>;
  // Routes needing a session and membership of the office in ?organizationId.
  void crm(const char* method, const char* pattern, CrmHandler h);
  // Routes that look the session up but do not require it.
  void open(const char* method, const char* pattern, OpenHandler h);

  const Config& config() const { return cfg_; }
  Database& database() { return db_; }
  // The server's own origin, e.g. http://127.0.0.1:8787.
  std::string own_origin() const;

 private:
  void add(const char* method, const char* pattern, httplib::Server::Handler h);
  httplib::Server& server_;
  Database& db_;
  Config& cfg_;
  Faults& faults_;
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
