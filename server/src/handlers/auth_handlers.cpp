// Sign-in and sessions (/api/auth), the signed-in identity (/api/me), the
// office bootstrap summary, and the browser page that sets a new password.
#include <filesystem>
#include <fstream>

#include "http.h"
#include "store/auth_store.h"
#include "store/case_store.h"
#include "text.h"

namespace pellam {

namespace {

constexpr int kCookieMaxAge = 30 * 24 * 3600;

std::string session_cookie(const std::string& token, int max_age) {
  return std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" +
         std::to_string(max_age);
}

json user_json(const User& u) { return {{"id", u.id}, {"name", u.name}, {"email", u.email}}; }

void write_outbox(const Config& cfg, const std::string& to, const std::string& subject, const std::string& body) {
  if (cfg.data_dir.empty()) {
    std::fprintf(stderr, "pellam-server: no data directory, reset message not written\n");
    return;
  }
  namespace fs = std::filesystem;
  fs::path dir = fs::path(cfg.data_dir) / "outbox";
  std::error_code ec;
  fs::create_directories(dir, ec);
  auto stamp = iso_time(now_seconds());
  for (auto& ch : stamp)
    if (ch == ':') ch = '-';
  fs::path file = dir / (stamp + "-" + new_id() + ".eml");
  std::ofstream out(file, std::ios::binary);
  out << "From: Pellam <no-reply@pellam.test>\r\nTo: " << to << "\r\nSubject: " << subject
      << "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
      << body;
  if (!out) std::fprintf(stderr, "pellam-server: could not write to the outbox %s\n", dir.c_str());
}

std::string page(const std::string& title, const std::string& inner) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
         "</title><meta name=\"viewport\" content=\"width=device-width\"><style>"
         "body{font-family:system-ui,sans-serif;max-width:26rem;margin:4rem auto;padding:0 1rem;color:#222}"
         "label{display:block;margin:.8rem 0 .2rem}input{width:100%;padding:.5rem;box-sizing:border-box}"
         "button,a.button{margin-top:1rem;padding:.6rem 1rem;background:#7B3FC4;color:#fff;border:0;border-radius:6px;"
         "text-decoration:none;display:inline-block}.error{color:#b00020}</style></head><body><h1>" +
         html_escape(title) + "</h1>" + inner + "</body></html>";
}

void send_page(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Referrer-Policy", "same-origin");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  res.set_content(html, "text/html; charset=utf-8");
}

std::string reset_form(const std::string& token, const std::string& error) {
  std::string inner;
  if (!error.empty()) inner += "<p class=\"error\" role=\"alert\">" + html_escape(error) + "</p>";
  inner +=
      "<form method=\"post\" action=\"/reset-password\"><input type=\"hidden\" name=\"token\" value=\"" +
      html_escape(token) +
      "\"><label for=\"password\">New password</label><input id=\"password\" name=\"password\" type=\"password\" "
      "minlength=\"8\" required autocomplete=\"new-password\"><label for=\"confirm\">Confirm new password</label>"
      "<input id=\"confirm\" name=\"confirm\" type=\"password\" minlength=\"8\" required "
      "autocomplete=\"new-password\"><button type=\"submit\">Set password</button></form>";
  return page("Set a new password", inner);
}

const char* kExpired = "This reset link has expired or was already used. Ask for a new one from the sign-in page.";

}  // namespace

void register_auth_routes(Api& api) {
  api.open("GET", "/api/auth/get-session", [](Open& r) {
    if (!r.user) return r.reply(200, nullptr);
    auto s = auth_store::find_session(r.db, *session_token(r.req));
    r.reply(200, {{"user", user_json(*r.user)}, {"session", {{"id", s->id}, {"expiresAt", s->expires_at}}}});
  });

  api.open("POST", "/api/auth/sign-in/email", [](Open& r) {
    auto body = r.body();
    std::string email = body.value("email", json("")).is_string() ? body["email"].get<std::string>() : "";
    std::string password =
        body.contains("password") && body["password"].is_string() ? body["password"].get<std::string>() : "";
    auto user = auth_store::check_password(r.db, email, password);
    if (!user) fail(Err::Unauthenticated, "invalid_credentials", "That email and password don't match.");
    auth_store::SessionInfo s;
    auto token = auth_store::create_session(r.db, *user, s);
    r.res.set_header("Set-Cookie", session_cookie(token, kCookieMaxAge));
    r.reply(200, {{"user", user_json(*user)}, {"session", {{"id", s.id}, {"expiresAt", s.expires_at}}}});
  });

  api.open("POST", "/api/auth/sign-out", [](Open& r) {
    if (r.session_id) auth_store::end_session(r.db, *r.session_id);
    r.res.set_header("Set-Cookie", session_cookie("", 0));
    r.reply(200, {{"ok", true}});
  });

  api.open("POST", "/api/auth/organization/set-active", [](Open& r) {
    if (!r.user) fail(Err::Unauthenticated, "unauthenticated", "Sign in first.");
    auto body = r.body();
    auto org_id = json_text(body, "organizationId");
    if (!org_id) fail(Err::BadRequest, "bad_request", "organizationId is required.");
    auto org = auth_store::organization(r.db, *org_id, r.user->id);
    if (org.is_null()) fail(Err::Forbidden, "not_a_member", "You are not a member of this office.");
    auth_store::set_active_org(r.db, *r.session_id, *org_id);
    r.reply(200, org);
  });

  api.open("POST", "/api/auth/request-password-reset", [&api](Open& r) {
    auto body = r.body();
    auto email = json_text(body, "email");
    auto client = json_text(body, "client").value_or("");
    // The answer is the same whether or not the address has an account.
    if (email) {
      if (auto reset = auth_store::create_reset(r.db, *email, client)) {
        auto link = api.own_origin() + "/reset-password?token=" + reset->second;
        write_outbox(api.config(), reset->first.email, "Reset your Pellam password",
                     "Hello " + reset->first.name +
                         ",\r\n\r\nSomeone asked to reset the password of your Pellam account. To choose a new "
                         "password, open this link within the hour:\r\n\r\n" +
                         link + "\r\n\r\nIf you did not ask for this, you can ignore this message.\r\n");
      }
    }
    r.reply(200, {{"ok", true}});
  });

  api.open("GET", "/api/me", [](Open& r) {
    if (!r.user) fail(Err::Unauthenticated, "unauthenticated", "Sign in first.");
    r.reply(200, {{"user", user_json(*r.user)}, {"organizations", auth_store::organizations_of(r.db, r.user->id)}});
  });

  api.crm("GET", "/api/crm/bootstrap", [](Crm& r) { r.reply(200, {{"summary", case_store::summary(r.db, r.org_id)}}); });

  // The browser page behind the link of the reset message.
  api.open("GET", "/reset-password", [](Open& r) {
    auto token = r.query("token").value_or("");
    if (token.empty() || !auth_store::check_reset(r.db, token).valid)
      return send_page(r.res, 400, page("Link expired", "<p>" + std::string(kExpired) + "</p>"));
    send_page(r.res, 200, reset_form(token, ""));
  });

  api.open("POST", "/reset-password", [](Open& r) {
    auto token = r.req.has_param("token") ? r.req.get_param_value("token") : "";
    auto password = r.req.has_param("password") ? r.req.get_param_value("password") : "";
    auto confirm = r.req.has_param("confirm") ? r.req.get_param_value("confirm") : password;
    auto check = auth_store::check_reset(r.db, token);
    if (!check.valid) return send_page(r.res, 400, page("Link expired", "<p>" + std::string(kExpired) + "</p>"));
    if (code_points(password) < 8)
      return send_page(r.res, 400, reset_form(token, "Use at least 8 characters."));
    if (password != confirm) return send_page(r.res, 400, reset_form(token, "The two passwords differ."));
    if (!auth_store::complete_reset(r.db, token, password))
      return send_page(r.res, 400, page("Link expired", "<p>" + std::string(kExpired) + "</p>"));
    std::string inner = "<p>Your password is set. Sign in with it from now on.</p>";
    if (check.client == "desktop")
      inner += "<p><a class=\"button\" href=\"pellam://sign-in\">Open Pellam to sign in</a></p>";
    send_page(r.res, 200, page("Password changed", inner));
  });
}

}  // namespace pellam
