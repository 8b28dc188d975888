/*
 * Creates folders and files through POSIX calls, setting each mode explicitly after creation
 * because the umask can alter the one passed to open or mkdir. For files this is done on the open
 * descriptor, before any data is written. Failures come back as return values.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pellam::files {

namespace fs = std::filesystem;

bool private_dirs(const fs::path& dir, std::error_code& ec) {
  ec.clear();
  if (dir.empty()) return true;
  if (fs::is_directory(dir, ec)) return true;
  if (dir.has_parent_path() && dir.parent_path() != dir && !private_dirs(dir.parent_path(), ec)) return false;
  // EEXIST is accepted because another process may have made the folder since the check above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  // mkdir's mode went through the umask; a permissive one must not widen it,
  // a strict one must not take the owner's own access.
  ::chmod(dir.c_str(), 0700);
  return fs::is_directory(dir, ec);
}

bool create_private(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno == EEXIST;
  bool ok = ::fchmod(fd, 0600) == 0;
  // close comes first in the condition so that the descriptor is released even when fchmod failed.
  return ::close(fd) == 0 && ok;
}

int open_private_new(const fs::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    // The file was removed again, so a retry with the same name is not stopped by O_EXCL.
    return -1;
  }
  return fd;
}

bool write_all(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    // A signal before any byte was written is no failure; the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_private(const fs::path& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, data.data(), data.size());
  return ::close(fd) == 0 && ok;
}

}  // namespace pellam::files
