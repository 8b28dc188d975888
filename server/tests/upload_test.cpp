// Document uploads stream to a private temporary file in the documents
// folder and are renamed into place only when whole and valid: a refused,
// malformed or dropped upload leaves neither a file nor a record, and other
// clients are answered while one is under way.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "raw_client.h"
#include "test_server.h"

namespace pellam::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Kept small so that tests can go past the limit with little data.
constexpr size_t kLimit = 1000;

// The server, the signed-in client and the case are static and shared by the whole suite, and one
// test stores files for good. The others therefore compare with a snapshot taken at their start,
// not with an empty folder.
class UploadTest : public DemoOfficeTest<UploadTest> {
 public:
  static TestServer* start() {
    return new TestServer(false, true, [](Config& cfg) { cfg.max_upload_bytes = kLimit; });
  }

 protected:
  static void SetUpTestSuite() {
    // The base set-up must come first, since the request below already uses demo and org.
    DemoOfficeTest::SetUpTestSuite();
    auto list = demo->get(scoped("/api/crm/cases?status=all", org)).body;
    ASSERT_FALSE(list.empty());
    case_path = "/api/crm/cases/" + list[0]["id"].get<std::string>();
  }
  // The files in the documents folder, temporary ones included.
  static std::vector<std::string> stored_files() {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(fs::path(server->dir()) / "files" / "documents"))
      out.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted to let two snapshots of the
    // same files compare equal.
    std::sort(out.begin(), out.end());
    return out;
  }
  // An upload under way is recognised by the .part ending of its file name.
  static bool temporary_file_present() {
    for (auto& name : stored_files())
      if (name.ends_with(".part")) return true;
    return false;
  }
  static json documents() { return demo->get(scoped(case_path, org)).body["documents"]; }

  // The length is a parameter of its own, so a test can announce more body than it sends. Each
  // line in extra must end with its own line break, because the blank line that closes the head
  // follows directly.
  static std::string head(size_t length, const std::string& content_type,
                          const std::string& extra = "") {
    return "POST " + scoped(case_path + "/documents", org) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: app://.\r\nCookie: " + demo->cookie +
           "\r\nContent-Type: " + content_type + "\r\nContent-Length: " + std::to_string(length) +
           "\r\n" + extra + "\r\n";
  }
  // The closing boundary is left to the caller, which lets a test leave it out.
  static std::string file_part(const std::string& content, const std::string& name = "file") {
    return "--XyZ\r\nContent-Disposition: form-data; name=\"" + name +
           "\"; filename=\"letter.pdf\"\r\nContent-Type: application/pdf\r\n\r\n" + content +
           "\r\n";
  }
  // The boundary is given here without the two dashes that precede it on each boundary line in the
  // body.
  static constexpr const char* kMultipart = "multipart/form-data; boundary=XyZ";

  static inline std::string case_path;
};

TEST_F(UploadTest, RefusedAndMalformedUploadsLeaveNoFileAndNoRecord) {
  struct Case {
    const char* what;
    std::string content_type, body;
    int status;
    const char* code;
  } cases[] = {
      {"a file one byte past the limit", kMultipart,
       file_part(std::string(kLimit + 1, 'b')) + "--XyZ--\r\n", 413, "too_large"},
      {"far past the limit, the body still coming", kMultipart,
       file_part(std::string(kLimit * 500, 'b')), 413, "too_large"},
      {"not a multipart body", "application/pdf", "%PDF-1.4 plain", 400, "missing_file"},
      {"no part named file", kMultipart, file_part("hello", "note") + "--XyZ--\r\n", 400,
       "missing_file"},
      {"no closing boundary", kMultipart, file_part("hello"), 400, "bad_upload"},
      {"no boundary in the content type", "multipart/form-data", file_part("hello") + "--XyZ--\r\n",
       400, "bad_upload"},
  };
  auto files_before = stored_files();
  auto docs_before = documents();
  for (auto& c : cases) {
    Raw raw(server->port());
    ASSERT_TRUE(raw.connected()) << c.what;
    // The announced length matches the body in each case, so the request is whole as HTTP and the
    // refusal has to come from the form's content or size. The second case sends over 500,000
    // bytes.
    raw.send(head(c.body.size(), c.content_type) + c.body);
    auto seen = raw.read_until_closed(20s, /*one_reply=*/true);
    EXPECT_EQ(status_of(seen.text), c.status) << c.what << ": " << seen.text.substr(0, 300);
    EXPECT_NE(seen.text.find(std::string("\"code\":\"") + c.code + "\""), std::string::npos)
        << c.what;
    EXPECT_EQ(stored_files(), files_before) << c.what;
    EXPECT_EQ(documents(), docs_before) << c.what;
  }
}

TEST_F(UploadTest, AFileAtTheLimitIsStoredWhole) {
  std::string content(kLimit, 'a');
  // 7 and 256 share no factor, so 1000 steps pass through all 256 byte values, zeros and line
  // breaks included. Any treatment of the file as text would change it.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 256);
  auto r = demo->upload(scoped(case_path + "/documents", org), "at-limit.bin", content);
  // The request as a whole is longer than kLimit because of the form's own lines, so this also
  // shows that the limit applies to the file's content.
  ASSERT_EQ(r.status, 201) << r.raw;
  EXPECT_EQ(r.body["sizeBytes"], kLimit);
  auto dl =
      demo->get(scoped("/api/crm/documents/" + r.body["id"].get<std::string>() + "/download", org));
  ASSERT_EQ(dl.status, 200);
  // Compared inside EXPECT_TRUE so that a failure does not print the binary content.
  EXPECT_TRUE(dl.raw == content);
  EXPECT_FALSE(temporary_file_present());
}

// The client's headers and the start of the opening boundary line arrive
// together; the rest of the body only after the server has read them.
TEST_F(UploadTest, AnOpeningBoundarySplitAcrossReadsIsRead) {
  std::string body = file_part("split across reads") + "--XyZ--\r\n";
  Raw raw(server->port());
  ASSERT_TRUE(raw.connected());
  // Only "--Xy" of the opening line "--XyZ" goes out with the head. The Expect header makes the
  // server announce when it is ready for the rest.
  raw.send(head(body.size(), kMultipart, "Expect: 100-continue\r\n") + body.substr(0, 4));
  auto go_on = raw.read_until_closed(20s, /*one_reply=*/true);
  // The 100 reply proves that the head has been handled, so the bytes sent next arrive in a later
  // read without any timed pause.
  ASSERT_EQ(status_of(go_on.text), 100) << go_on.text;
  raw.send(body.substr(4));
  auto seen = raw.read_until_closed(20s, /*one_reply=*/true);
  ASSERT_EQ(status_of(seen.text), 201) << seen.text;
  // The record starts four characters after the start of the blank line, past its two line breaks.
  auto record = json::parse(seen.text.substr(seen.text.find("\r\n\r\n") + 4));
  auto dl =
      demo->get(scoped("/api/crm/documents/" + record["id"].get<std::string>() + "/download", org));
  EXPECT_EQ(dl.raw, "split across reads");
}

TEST_F(UploadTest, ADroppedUploadLeavesNothingAndOthersAreAnsweredMeanwhile) {
  auto files_before = stored_files();
  auto docs_before = documents();
  // The content is half the limit, so size cannot be what ends this upload.
  std::string body = file_part(std::string(kLimit / 2, 'c')) + "--XyZ--\r\n";
  auto raw = std::make_unique<Raw>(server->port());
  ASSERT_TRUE(raw->connected());
  // The full length is announced but only half the body sent, which keeps the server waiting with
  // its temporary file open.
  raw->send(head(body.size(), kMultipart) + body.substr(0, body.size() / 2));
  auto until = std::chrono::steady_clock::now() + 20s;
  // The server works in its own time, so the test polls for the file, for at most 20 s.
  while (!temporary_file_present() && std::chrono::steady_clock::now() < until) {
  }
  ASSERT_TRUE(temporary_file_present()) << "the upload never started";
  // Mid-upload, another client is served.
  EXPECT_EQ(demo->get(scoped("/api/crm/inbox/views", org)).status, 200);

  raw.reset();  // the client goes away half-way
  until = std::chrono::steady_clock::now() + 20s;
  // The server notices the lost connection only after a moment, so the folder is compared once the
  // temporary file has gone or the time is up.
  while (temporary_file_present() && std::chrono::steady_clock::now() < until) {
  }
  EXPECT_EQ(stored_files(), files_before);
  EXPECT_EQ(documents(), docs_before);
}

}  // namespace
}  // namespace pellam::testing
