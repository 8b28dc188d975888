// Everything the server writes is private to the user it runs as, even when
// it was started with a umask that lets everyone read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_server.h"

namespace pellam::testing {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(PrivateFiles, DatabaseDocumentsAndOutboxUnderAPermissiveUmask) {
  mode_t old_umask = ::umask(0);
  // The test's own folder is made by mkdtemp; the server creates everything
  // inside it, starting from a missing parent folder of the database.
  auto server = std::make_unique<TestServer>();
  ::umask(old_umask);
  Client demo(server->port());
  demo.sign_in("demo@pellam.test");
  auto org = demo.org("riverside");
  auto list = demo.get(scoped("/api/crm/cases?status=all", org)).body;
  ASSERT_FALSE(list.empty());
  ::umask(0);
  auto doc = demo.upload(scoped("/api/crm/cases/" + list[0]["id"].get<std::string>() + "/documents", org),
                         "letter.pdf", "%PDF-1.4 small");
  auto reset = demo.send("POST", "/api/auth/request-password-reset", {{"email", "staff@pellam.test"}});
  ::umask(old_umask);
  ASSERT_EQ(doc.status, 201) << doc.raw;
  ASSERT_EQ(reset.status, 200) << reset.raw;

  fs::path dir = server->dir();
  std::vector<fs::path> folders{dir / "files", dir / "files/documents", dir / "files/outbox"};
  std::vector<fs::path> private_files{dir / "pellam.db", dir / "pellam.db-wal", dir / "pellam.db-shm",
                                      dir / "files/documents" / doc.body["id"].get<std::string>()};
  for (auto& e : fs::directory_iterator(dir / "files/outbox")) private_files.push_back(e.path());
  ASSERT_EQ(private_files.size(), 5u);
  for (auto& f : folders) EXPECT_EQ(mode_of(f), 0700) << f;
  for (auto& f : private_files) EXPECT_EQ(mode_of(f), 0600) << f;
}

}  // namespace
}  // namespace pellam::testing
