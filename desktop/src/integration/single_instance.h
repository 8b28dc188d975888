// One running copy per user session, over the D-Bus session bus. The first
// copy owns the well-known name "<application id>.SingleInstance" and serves
// ExecuteCallback(as argv, s cwd) on the matching object; a later copy finds
// the name taken, calls ExecuteCallback on the owner with its own command
// line and working directory, and ends.
//
//   auto instance = SingleInstance::claim({.app_id = "com.pellam.crm", .argv = argv,
//                                          .cwd = cwd, .on_second_launch = callback});
//   if (instance.role() == SingleInstance::Role::forwarded) return 0;
//
// Method calls are dispatched in the main context that was the thread's
// default when claim() ran (the GTK main loop's, when called on the main
// thread), so the callback runs there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellam::integration {

inline constexpr char kSingleInstanceInterface[] = "org.SingleInstance.DBus";
inline constexpr char kSingleInstanceMethod[] = "ExecuteCallback";

struct BusIdentity {
  std::string name;         // "<app id>.SingleInstance"
  std::string object_path;  // "/" + name with "." -> "/" and "-" -> "_"
};

BusIdentity single_instance_identity(std::string_view app_id);

class SingleInstance {
 public:
  enum class Role {
    primary,      // this copy owns the name and serves the callback
    forwarded,    // another copy runs and took our command line: end now, status 0
    unprotected,  // no usable session bus: run without the guard
    failed,       // the running copy could not be reached; error() says why
  };

  using Callback = std::function<void(std::vector<std::string> argv, std::string cwd)>;

  struct Options {
    std::string app_id;
    std::vector<std::string> argv;  // this process's full argument list, program first
    std::string cwd;
    Callback on_second_launch;
    // The bus to use; none: the session bus of this environment.
    std::optional<std::string> bus_address;
  };

  // Connects, claims the name (never replacing an owner, never allowing a
  // later replacement, never queueing) and either serves or forwards.
  static SingleInstance claim(Options options);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();  // a primary copy stops serving and releases the name

  Role role() const { return role_; }
  // For Role::failed: "failed to forward arguments to the running instance: " + the bus error.
  const std::string& error() const { return error_; }

  struct Impl;

 private:
  SingleInstance() = default;
  Role role_ = Role::unprotected;
  std::string error_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pellam::integration
