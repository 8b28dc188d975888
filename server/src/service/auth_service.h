// Sign-in, sessions, the office a request acts in, and password resets: the
// rules over the account tables.
//
//   auto scope = auth_service::office_scope(db, token, organization_id);
//   if (!scope) ... scope.error() is Unauthenticated or Forbidden
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "model.h"
#include "result.h"
#include "store/auth_store.h"

namespace pellam::auth_service {

// The live session of a token, if any.
std::optional<auth_store::SessionInfo> session(Connection& c, const std::optional<std::string>& token);

// The signed-in member and their role in the office; Unauthenticated without
// a live session, Forbidden without an office or when not a member of it.
Result<OfficeScope> office_scope(Connection& c, const std::optional<std::string>& token,
                                 const std::optional<std::string>& org_id);

struct SignedIn {
  std::string token;  // for the session cookie; only its hash is stored
  auth_store::SessionInfo session;
};
// {"email", "password"}; Unauthenticated when they do not match an account.
Result<SignedIn> sign_in(Connection& c, const json& body);

// Forbidden unless the member is an office admin; `what` completes "Only an
// office admin can ...".
Result<void> require_admin(const OfficeScope& scope, const char* what);

// Ends the session, if there is one.
void sign_out(Connection& c, const std::optional<std::string>& session_id);

// The offices of a user, the platform's "admin" organisation last.
json offices_of(Connection& c, const User& user);

// The office's staff, by name.
json members(Connection& c, const OfficeScope& scope);

// {"organizationId"}: the office the session works in. Unauthenticated
// without a session, Forbidden when the user is not a member.
Result<json> set_active_office(Connection& c, const std::optional<User>& user,
                               const std::optional<std::string>& session_id, const json& body);

// {"email", "client"}: writes a reset message with a link under `origin` to
// the outbox when the address has an account, and does nothing otherwise
// (the caller answers the same either way).
void request_reset(Connection& c, const Config& cfg, const std::string& origin, const json& body);

// The client ("desktop", ...) that asked for a live reset link; nullopt when
// the link is unknown, used or expired.
std::optional<std::string> reset_link(Connection& c, const std::string& token);

// Sets the new password from the reset form and returns the client that
// asked for the link. NotFound ("expired") when the link is no longer live;
// BadRequest with the form's message for a short password or two that differ.
Result<std::string> complete_reset(Connection& c, const std::string& token, const std::string& password,
                                   const std::string& confirm);

}  // namespace pellam::auth_service
