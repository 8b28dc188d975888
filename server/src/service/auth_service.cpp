/*
 * Decides who is calling and which office they act in, and runs password resets on top of the
 * account store. A token leads to a session, and a session plus an office id leads to an
 * OfficeScope with the member's role, which require_admin then tests. Refusals come back as Result
 * errors for the caller to turn into a reply. A reset runs in two halves joined by its token:
 * request_reset puts a link in an outbox folder, and complete_reset later takes that token with
 * the new password.
 */
#include "service/auth_service.h"

#include <cstdio>
#include <filesystem>

#include "files.h"
#include "text.h"

namespace pellam::auth_service {

namespace {

Error unauthenticated() { return {Err::Unauthenticated, "unauthenticated", "Sign in first."}; }
Error not_a_member() { return {Err::Forbidden, "not_a_member", "You are not a member of this office."}; }

// Failures here go to stderr and are not reported to the caller, so request_reset ends the same
// way whether or not a message was written.
void write_outbox(const Config& cfg, const std::string& to, const std::string& subject, const std::string& body) {
  if (cfg.data_dir.empty()) {
    std::fprintf(stderr, "pellam-server: no data directory, reset message not written\n");
    return;
  }
  namespace fs = std::filesystem;
  fs::path dir = fs::path(cfg.data_dir) / "outbox";
  std::error_code ec;
  files::private_dirs(dir, ec);
  size_t held = 0;
  // Counting stops as soon as the limit is reached, so a large folder is not walked to its end. If
  // the folder can't be listed, ec ends the loop with the count so far, and the write below is
  // still tried.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end && held < cfg.max_outbox_messages; it.increment(ec))
    ++held;
  if (held >= cfg.max_outbox_messages) {
    std::fprintf(stderr, "pellam-server: the outbox %s is full, reset message not written\n", dir.c_str());
    return;
  }
  auto stamp = iso_time(now_seconds());
  // Colons are not allowed in Windows file names. The id added after the stamp keeps two messages
  // of the same second apart.
  for (auto& ch : stamp)
    if (ch == ':') ch = '-';
  fs::path file = dir / (stamp + "-" + new_id() + ".eml");
  std::string message = "From: Pellam <no-reply@pellam.test>\r\nTo: " + to + "\r\nSubject: " + subject +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
  if (!files::write_private(file, message)) std::fprintf(stderr, "pellam-server: could not write to the outbox %s\n", dir.c_str());
}

}  // namespace

std::optional<auth_store::SessionInfo> session(Connection& c, const std::optional<std::string>& token) {
  if (!token) return std::nullopt;
  return auth_store::find_session(c, *token);
}

Result<OfficeScope> office_scope(Connection& c, const std::optional<std::string>& token,
                                 const std::optional<std::string>& org_id) {
  auto s = session(c, token);
  if (!s) return unauthenticated();
  if (!org_id || org_id->empty()) return Error{Err::Forbidden, "no_office", "Choose an office first."};
  // The role is looked up on each call rather than kept with the session, so a changed or removed
  // membership counts from the next request.
  auto role = auth_store::member_role(c, *org_id, s->user.id);
  if (!role) return not_a_member();
  return OfficeScope{s->user, *org_id, *role};
}

Result<SignedIn> sign_in(Connection& c, const json& body) {
  // A missing or non-string member reads as empty text, so a malformed body ends in the ordinary
  // credentials error instead of a JSON type exception.
  auto text_of = [&](const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto user = auth_store::check_password(c, text_of("email"), text_of("password"));
  if (!user) return Error{Err::Unauthenticated, "invalid_credentials", "That email and password don't match."};
  SignedIn out;
  // create_session returns the token and fills out.session through its last argument.
  out.token = auth_store::create_session(c, *user, out.session);
  return out;
}

Result<void> require_admin(const OfficeScope& scope, const char* what) {
  if (scope.is_admin()) return {};
  return Error{Err::Forbidden, "admin_only", std::string("Only an office admin can ") + what + "."};
}

void sign_out(Connection& c, const std::optional<std::string>& session_id) {
  if (session_id) auth_store::end_session(c, *session_id);
}

json offices_of(Connection& c, const User& user) { return auth_store::organizations_of(c, user.id); }

json members(Connection& c, const OfficeScope& scope) { return auth_store::members(c, scope.org_id); }

Result<json> set_active_office(Connection& c, const std::optional<User>& user,
                               const std::optional<std::string>& session_id, const json& body) {
  if (!user || !session_id) return unauthenticated();
  auto org_id = json_text(body, "organizationId");
  if (!org_id) return bad_request("bad_request", "organizationId is required.");
  // The lookup takes the user's id as well, and a null result means no membership; this must stay
  // ahead of the write to the session.
  auto org = auth_store::organization(c, *org_id, user->id);
  if (org.is_null()) return not_a_member();
  auth_store::set_active_org(c, *session_id, *org_id);
  return org;
}

void request_reset(Connection& c, const Config& cfg, const std::string& origin, const json& body) {
  auto email = json_text(body, "email");
  if (!email) return;
  auto reset = auth_store::create_reset(c, *email, json_text(body, "client").value_or(""));
  if (!reset) return;
  auto link = origin + "/reset-password?token=" + reset->second;
  write_outbox(cfg, reset->first.email, "Reset your Pellam password",
               "Hello " + reset->first.name +
                   ",\r\n\r\nSomeone asked to reset the password of your Pellam account. To choose a new "
                   "password, open this link within the hour:\r\n\r\n" +
                   link + "\r\n\r\nIf you did not ask for this, you can ignore this message.\r\n");
}

std::optional<std::string> reset_link(Connection& c, const std::string& token) {
  if (token.empty()) return std::nullopt;
  auto check = auth_store::check_reset(c, token);
  if (!check.valid) return std::nullopt;
  return check.client;
}

Result<std::string> complete_reset(Connection& c, const std::string& token, const std::string& password,
                                   const std::string& confirm) {
  Error expired{Err::NotFound, "expired", "This reset link has expired or was already used."};
  // The client is read before the password is set, because a used link no longer yields one.
  // Checking the link first also means a dead link is reported as expired whatever was typed.
  auto client = reset_link(c, token);
  if (!client) return expired;
  if (code_points(password) < 8) return bad_request("short_password", "Use at least 8 characters.");
  if (password != confirm) return bad_request("passwords_differ", "The two passwords differ.");
  // The link can run out or be used between the check above and this call, so the store's own
  // answer decides.
  if (!auth_store::complete_reset(c, token, password)) return expired;
  return *client;
}

}  // namespace pellam::auth_service
