// Sign-in and sessions (/api/auth), the signed-in identity (/api/me), the
// office bootstrap summary, and the browser page that sets a new password.
#include <algorithm>

#include "http.h"
#include "service/auth_service.h"
#include "service/case_service.h"
#include "text.h"

namespace pellam {

namespace {

// In seconds, as Max-Age expects: 2592000, or 30 days.
constexpr int kCookieMaxAge = 30 * 24 * 3600;

// Over TLS the cookie is Secure: a client never sends it back over plain HTTP.
std::string session_cookie(const std::string& token, int max_age, bool secure) {
  // HttpOnly keeps the token from page scripts, and SameSite=Lax keeps it off cross-site POSTs.
  // Sign-out passes an empty token and a max_age of 0, which makes the browser drop the cookie;
  // that works only while name and path stay the same as at sign-in.
  return std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax; " +
         (secure ? "Secure; " : "") + "Max-Age=" + std::to_string(max_age);
}

// Shared by get-session, sign-in and /api/me, so a user looks the same in all three answers and
// other User fields stay out of them.
json user_json(const User& u) { return {{"id", u.id}, {"name", u.name}, {"email", u.email}}; }

// The title is escaped here, but `inner` goes in as markup: callers must escape any outside text
// they put into it.
std::string page(const std::string& title, const std::string& inner) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
         "</title><meta name=\"viewport\" content=\"width=device-width\"><style>"
         "body{font-family:system-ui,sans-serif;max-width:26rem;margin:4rem auto;padding:0 1rem;color:#222}"
         "label{display:block;margin:.8rem 0 .2rem}input{width:100%;padding:.5rem;box-sizing:border-box}"
         "button,a.button{margin-top:1rem;padding:.6rem 1rem;background:#7B3FC4;color:#fff;border:0;border-radius:6px;"
         "text-decoration:none;display:inline-block}.error{color:#b00020}</style></head><body><h1>" +
         html_escape(title) + "</h1>" + inner + "</body></html>";
}

// The reset page has its token in the URL and in the form. no-store keeps it out of caches, and
// the referrer policy keeps the URL from other sites. The content policy lets no script run, so
// the page has to work with inline styles and a plain form post to its own origin.
void send_page(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Referrer-Policy", "same-origin");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  res.set_content(html, "text/html; charset=utf-8");
}

// The token travels on in a hidden field, so the POST needs no query string. It comes from the
// request and is escaped for the attribute. An empty error shows no alert.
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

// The sign-in and reset-request handlers keep a reference to `api` for its shared limits, so it
// must outlive the routes.
void register_auth_routes(Api& api) {
  api.open("GET", "/api/auth/get-session", [](Open& r) {
    // Having no session is a normal answer here, 200 with null, unlike /api/me, which fails.
    if (!r.user) return r.reply(200, nullptr);
    r.reply(200, json{{"user", user_json(*r.user)}, {"session", {{"id", *r.session_id}, {"expiresAt", r.expires_at}}}});
  });

  api.open("POST", "/api/auth/sign-in/email", [&api](Open& r) {
    auto body = r.body();
    auto& limits = api.limits();
    // Lower case makes "Ann@x" and "ann@x" share one count. A missing email is counted under the
    // empty string.
    auto account = lower_ascii(json_text(body, "email").value_or(""));
    const auto& address = r.req.remote_addr;
    // A wait is served before the password is looked at, so guessing during
    // it learns nothing; only real checks count as failures.
    if (auto wait = std::max(limits.sign_in_account.wait_ms(account), limits.sign_in_address.wait_ms(address)))
      return r.too_many(wait, "Too many failed sign-ins. Wait a moment and try again.");
    auto in = auth_service::sign_in(r.db, body);
    if (!in && in.error().kind == Err::Unauthenticated) {
      limits.sign_in_account.failed(account);
      limits.sign_in_address.failed(address);
    }
    if (!in) return r.reply_error(in.error());
    // Only the account's limit hears of the success; failures from this address on other accounts
    // are not excused by one good sign-in.
    limits.sign_in_account.succeeded(account);
    r.res.set_header("Set-Cookie", session_cookie(in->token, kCookieMaxAge, r.cfg.tls()));
    auto& s = in->session;
    r.reply(200, json{{"user", user_json(s.user)}, {"session", {{"id", s.id}, {"expiresAt", s.expires_at}}}});
  });

  api.open("POST", "/api/auth/sign-out", [](Open& r) {
    // There is no sign-in check: session_id is passed on whether or not it is set.
    auth_service::sign_out(r.db, r.session_id);
    r.res.set_header("Set-Cookie", session_cookie("", 0, r.cfg.tls()));
    r.reply(200, json{{"ok", true}});
  });

  api.open("POST", "/api/auth/organization/set-active", [](Open& r) {
    if (!r.user) fail(Err::Unauthenticated, "unauthenticated", "Sign in first.");
    r.reply(200, auth_service::set_active_office(r.db, r.user, r.session_id, r.body()));
  });

  api.open("POST", "/api/auth/request-password-reset", [&api](Open& r) {
    // The answer is the same whether or not the address has an account, and
    // so is the throttle: every address asked for counts.
    auto body = r.body();
    auto account = lower_ascii(json_text(body, "email").value_or(""));
    if (auto wait = api.limits().reset_account.wait_ms(account))
      return r.too_many(wait, "A reset message was sent a moment ago. Wait before asking for another.");
    // failed() serves as a plain counter here: it runs before the outcome is known, and no
    // succeeded() call follows.
    api.limits().reset_account.failed(account);
    auth_service::request_reset(r.db, api.config(), api.own_origin(), body);
    r.reply(200, json{{"ok", true}});
  });

  api.open("GET", "/api/me", [](Open& r) {
    // The next line dereferences the user, so this relies on fail() leaving the handler.
    if (!r.user) fail(Err::Unauthenticated, "unauthenticated", "Sign in first.");
    r.reply(200, json{{"user", user_json(*r.user)}, {"organizations", auth_service::offices_of(r.db, *r.user)}});
  });

  api.crm("GET", "/api/crm/bootstrap", [](Crm& r) { r.reply(200, json{{"summary", case_service::summary(r.db, r)}}); });

  // The browser page behind the link of the reset message.
  api.open("GET", "/reset-password", [](Open& r) {
    auto token = r.query("token").value_or("");
    // The link is checked before the form is shown, so nobody types a password for a dead one. A
    // missing token arrives as an empty string and takes the same path.
    if (!auth_service::reset_link(r.db, token))
      return send_page(r.res, 400, page("Link expired", "<p>" + std::string(kExpired) + "</p>"));
    send_page(r.res, 200, reset_form(token, ""));
  });

  api.open("POST", "/reset-password", [](Open& r) {
    auto form = [&](const char* name) { return r.req.has_param(name) ? r.req.get_param_value(name) : ""; };
    auto token = form("token");
    auto password = form("password");
    // A post without a confirm field takes the password as its own confirmation; a field that was
    // sent but left empty is compared as it is.
    auto confirm = r.req.has_param("confirm") ? form("confirm") : password;
    auto done = auth_service::complete_reset(r.db, token, password, confirm);
    // BadRequest is something the user can correct, so the form comes back with the same token and
    // the message. Any other error ends at the expired page, which offers no form.
    if (!done && done.error().kind == Err::BadRequest)
      return send_page(r.res, 400, reset_form(token, done.error().message));
    if (!done) return send_page(r.res, 400, page("Link expired", "<p>" + std::string(kExpired) + "</p>"));
    std::string inner = "<p>Your password is set. Sign in with it from now on.</p>";
    if (*done == "desktop")
      inner += "<p><a class=\"button\" href=\"pellam://sign-in\">Open Pellam to sign in</a></p>";
    send_page(r.res, 200, page("Password changed", inner));
  });
}

}  // namespace pellam
