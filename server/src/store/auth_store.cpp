/*
 * Keeps passwords, sessions and reset links in the database. Passwords are hashed with libsodium,
 * while session and reset tokens go out in plain form once and are stored only as SHA-256, so
 * later calls hash the token they are given and look that up. A login runs check_password and then
 * create_session; a reset runs create_reset, optionally check_reset, and complete_reset. Offices
 * and roles are read through memberships, so organization finds nothing for a user who does not
 * belong.
 */
#include "store/auth_store.h"

#include <sodium.h>

#include "text.h"

namespace pellam::auth_store {

namespace {
// 30 days, or 2,592,000 seconds, counted from login; find_session does not extend it.
constexpr int64_t kSessionSeconds = 30 * 24 * 3600;
constexpr int64_t kResetSeconds = 3600;

json office_from_row(const Query& q) {
  return {{"id", q.text("id")}, {"name", q.text("name")}, {"slug", q.text("slug")}, {"role", q.text("role")}};
}

// Stands in for the stored hash when an email is unknown, so check_password does one verification
// either way. It is made once, on first use, by the same function and limits as real hashes.
const std::string& dummy_hash() {
  static const std::string h = hash_password("not-a-real-password");
  return h;
}
}  // namespace

// The text libsodium returns carries its own salt and cost settings, so one column is enough to
// verify against. Hashing the same password twice gives different texts, so hashes cannot be
// compared for equality.
std::string hash_password(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

// Expiry is compared as text, so iso_time and now_iso must write one format whose text order is
// the order of time.
std::optional<SessionInfo> find_session(Connection& c, const std::string& token) {
  auto q = c.query(
      "SELECT s.id AS session_id, s.expires_at, u.id AS user_id, u.name, u.email FROM sessions s "
      "JOIN users u ON u.id = s.user_id WHERE s.token_hash = ? AND s.expires_at > ?",
      sha256_hex(token), now_iso());
  if (!q.step()) return std::nullopt;
  return SessionInfo{q.text("session_id"), q.text("expires_at"), {q.text("user_id"), q.text("name"), q.text("email")}};
}

std::optional<User> check_password(Connection& c, const std::string& email, const std::string& password) {
  std::optional<User> user;
  std::string hash = dummy_hash();
  {
    auto q = c.query("SELECT id, name, email, password_hash FROM users WHERE email = ?", trim(email));
    if (q.step()) {
      user = User{q.text("id"), q.text("name"), q.text("email")};
      hash = q.text("password_hash");
    }
  }
  bool ok = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  // The user is tested as well, because a match with the dummy hash is no login.
  if (!ok || !user) return std::nullopt;
  return user;
}

// The returned token cannot be read from the database again; the caller has to pass it on. The id,
// expiry and user go into out.
std::string create_session(Connection& c, const User& u, SessionInfo& out) {
  auto token = random_token();
  out.id = new_id();
  out.expires_at = iso_time(now_seconds() + kSessionSeconds);
  out.user = u;
  std::optional<std::string> first_office;
  {
    // The comparison with 'admin' yields 0 or 1, so that office sorts last and is picked only when
    // the user has no other. Without a membership the session starts with no active office.
    auto q = c.query(
        "SELECT o.id FROM memberships m JOIN organizations o ON o.id = m.org_id WHERE m.user_id = ? "
        "ORDER BY o.slug = 'admin', o.rowid LIMIT 1",
        u.id);
    if (q.step()) first_office = q.text("id");
  }
  // Each login clears the expired sessions of all users. The "<=" is the exact opposite of the ">"
  // in find_session, so no session still accepted there is deleted.
  c.query("DELETE FROM sessions WHERE expires_at <= ?", now_iso()).run();
  c.query("INSERT INTO sessions (id, token_hash, user_id, active_org_id, created_at, expires_at) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          out.id, sha256_hex(token), u.id, first_office, now_iso(), out.expires_at)
      .run();
  return token;
}

void end_session(Connection& c, const std::string& session_id) {
  c.query("DELETE FROM sessions WHERE id = ?", session_id).run();
}

std::optional<std::string> member_role(Connection& c, const std::string& org_id, const std::string& user_id) {
  auto q = c.query("SELECT role FROM memberships WHERE org_id = ? AND user_id = ?", org_id, user_id);
  if (!q.step()) return std::nullopt;
  return q.text("role");
}

// JSON null when the office does not exist or the user is not a member; the two look the same to
// the caller.
json organization(Connection& c, const std::string& org_id, const std::string& user_id) {
  auto q = c.query(
      "SELECT o.id, o.name, o.slug, m.role FROM organizations o JOIN memberships m ON m.org_id = o.id "
      "WHERE o.id = ? AND m.user_id = ?",
      org_id, user_id);
  if (!q.step()) return nullptr;
  return office_from_row(q);
}

void set_active_org(Connection& c, const std::string& session_id, const std::string& org_id) {
  c.query("UPDATE sessions SET active_org_id = ? WHERE id = ?", org_id, session_id).run();
}

// Sorted as in create_session, so the first entry is the office a new session would start in.
json organizations_of(Connection& c, const std::string& user_id) {
  json out = json::array();
  auto q = c.query(
      "SELECT o.id, o.name, o.slug, m.role FROM memberships m JOIN organizations o ON o.id = m.org_id "
      "WHERE m.user_id = ? ORDER BY o.slug = 'admin', o.rowid",
      user_id);
  while (q.step()) out.push_back(office_from_row(q));
  return out;
}

json members(Connection& c, const std::string& org_id) {
  json out = json::array();
  auto q = c.query(
      "SELECT u.id, u.name FROM memberships m JOIN users u ON u.id = m.user_id WHERE m.org_id = ? "
      "ORDER BY u.name COLLATE NOCASE, u.id",
      org_id);
  while (q.step()) out.push_back({{"id", q.text("id")}, {"name", q.text("name")}});
  return out;
}

// An unknown email gives nullopt and leaves no row. Earlier links of the user stay valid; they end
// by expiry or when one of them is used.
std::optional<std::pair<User, std::string>> create_reset(Connection& c, const std::string& email,
                                                         const std::string& client) {
  std::optional<User> user;
  {
    auto q = c.query("SELECT id, name, email FROM users WHERE email = ?", trim(email));
    if (q.step()) user = User{q.text("id"), q.text("name"), q.text("email")};
  }
  if (!user) return std::nullopt;
  auto token = random_token();
  c.query("INSERT INTO password_resets (token_hash, user_id, client, created_at, expires_at) VALUES (?, ?, ?, ?, ?)",
          sha256_hex(token), user->id, client, now_iso(), iso_time(now_seconds() + kResetSeconds))
      .run();
  return std::make_pair(*user, token);
}

// Only looks, without using the link up, so it can be asked repeatedly before complete_reset. A
// null client is answered as empty text.
ResetCheck check_reset(Connection& c, const std::string& token) {
  auto q = c.query(
      "SELECT coalesce(client, '') AS client FROM password_resets WHERE token_hash = ? AND used_at IS NULL AND "
      "expires_at > ?",
      sha256_hex(token), now_iso());
  if (!q.step()) return {};
  return {true, q.text("client")};
}

bool complete_reset(Connection& c, const std::string& token, const std::string& password) {
  // Spending the link, changing the password and ending the sessions take effect together or not
  // at all, so a failure partway leaves the link usable.
  Transaction tx(c);
  std::string user_id;
  {
    // The link is tested again here, since it may have expired or been used after check_reset.
    auto q = c.query(
        "SELECT user_id FROM password_resets WHERE token_hash = ? AND used_at IS NULL AND expires_at > ?",
        sha256_hex(token), now_iso());
    if (!q.step()) return false;
    user_id = q.text("user_id");
  }
  // Using one link ends every other link of the account still outstanding.
  c.query("UPDATE password_resets SET used_at = ? WHERE user_id = ? AND used_at IS NULL", now_iso(), user_id).run();
  c.query("UPDATE users SET password_hash = ? WHERE id = ?", hash_password(password), user_id).run();
  // Sessions opened with the old password end too, so the user has to log in again everywhere.
  c.query("DELETE FROM sessions WHERE user_id = ?", user_id).run();
  tx.commit();
  return true;
}

}  // namespace pellam::auth_store
