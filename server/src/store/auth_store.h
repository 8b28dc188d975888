// Accounts, offices, memberships, sessions and password resets.
#pragma once

#include <optional>
#include <string>

#include "db.h"
#include "model.h"

namespace pellam::auth_store {

struct SessionInfo {
  std::string id;
  std::string expires_at;
  User user;
};

// Argon2id hash of a password (libsodium's string form).
std::string hash_password(const std::string& password);

std::optional<SessionInfo> find_session(Connection& c, const std::string& token);
// Checks the password; the user when it matches. Takes the same time whether
// or not the address has an account.
std::optional<User> check_password(Connection& c, const std::string& email, const std::string& password);
// A new session for the user; returns its token (only its hash is stored).
std::string create_session(Connection& c, const User& u, SessionInfo& out);
void end_session(Connection& c, const std::string& session_id);
std::optional<std::string> member_role(Connection& c, const std::string& org_id, const std::string& user_id);
json organization(Connection& c, const std::string& org_id, const std::string& user_id);
void set_active_org(Connection& c, const std::string& session_id, const std::string& org_id);
// Offices of a user, the platform's "admin" organisation last.
json organizations_of(Connection& c, const std::string& user_id);
json members(Connection& c, const std::string& org_id);

// A single-use reset token for the address, or nullopt when it has no account.
std::optional<std::pair<User, std::string>> create_reset(Connection& c, const std::string& email,
                                                         const std::string& client);
struct ResetCheck {
  bool valid = false;
  std::string client;
};
ResetCheck check_reset(Connection& c, const std::string& token);
// Sets the new password, spends the token and ends every session of the user.
bool complete_reset(Connection& c, const std::string& token, const std::string& password);

}  // namespace pellam::auth_store
