// What a service answers: a value, or an error as a value. The HTTP layer
// turns an error's kind into a status (one table, in http.cpp); nothing below
// it knows about HTTP.
//
//   Result<json> r = label_service::create(db, scope, body);
//   if (!r) return r.error();          // pass the error on
//   use(*r);
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace pellam {

enum class Err {
  BadRequest,          // the request is invalid
  Unauthenticated,     // no valid session
  Forbidden,           // not a member of the office, or not an office admin
  NotFound,            // no such record in this office, or no such route
  Conflict,            // a name or term is taken
  GroupConflict,       // a record would carry two labels of one group
  TooLarge,            // an upload over the limit
  StorageUnavailable,  // document storage is not set up or failed
  Internal,
};

struct Error {
  Err kind;
  std::string code;     // stable, machine-readable ("bad_status")
  std::string message;  // shown to people
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  const Error& error() const& { return std::get<1>(v_); }
  Error&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

// A result with no value: success, or an error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : e_(std::move(e)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { return e_; }
  Error&& error() && { return std::move(e_); }

 private:
  Error e_{Err::Internal, {}, {}};
  bool failed_ = false;
};

inline Error not_found(std::string message) { return {Err::NotFound, "not_found", std::move(message)}; }
inline Error bad_request(std::string code, std::string message) {
  return {Err::BadRequest, std::move(code), std::move(message)};
}

}  // namespace pellam
