// Cases: list, detail, create, update, notes, interactions, audit, labels on
// cases, documents, similar cases, search, view counts and the office's staff.
#include <fstream>
#include <sstream>

#include "http.h"
#include "service/auth_service.h"
#include "service/case_service.h"
#include "service/document_service.h"
#include "service/label_service.h"
#include "text.h"

namespace pellam {

namespace {

// Builds both forms of the name: a quoted ASCII fallback where other bytes, quotes and backslashes
// become '_', and the percent-encoded UTF-8 form that newer clients prefer. It works byte by byte,
// so "é.pdf" gives filename="__.pdf" and filename*=UTF-8''%C3%A9.pdf. CR and LF are replaced or
// encoded too, so a stored name cannot end the header line early.
std::string content_disposition(const std::string& filename) {
  std::string ascii, encoded;
  static const char* hex = "0123456789ABCDEF";
  // The bytes must be unsigned: a negative char is undefined input for isalnum, and ch >> 4 would
  // index before the start of hex.
  for (unsigned char ch : filename) {
    ascii += (ch >= 0x20 && ch < 0x7F && ch != '"' && ch != '\\') ? static_cast<char>(ch) : '_';
    if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      encoded += static_cast<char>(ch);
    } else {
      encoded += '%';
      encoded += hex[ch >> 4];
      encoded += hex[ch & 15];
    }
  }
  return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace

// Handlers run inside Api::crm or Api::crm_upload, so r already has a leased connection and the
// caller's office. Crm derives from OfficeScope, which is why services get r.db and then r itself
// as the scope.
void register_case_routes(Api& api) {
  api.crm("GET", "/api/crm/cases", [](Crm& r) {
    case_service::ListQuery q;
    q.status = r.query("status").value_or("all");
    q.search = non_blank(r.search_text("search"));
    // An absent parameter stays nullopt, so the service can tell it from an empty one; status has
    // a default instead.
    q.queue = r.query("queue");
    q.contact_method = r.query("contactMethod");
    r.reply_json_pieces(200, case_service::list(r.db, r, q));
  });

  api.crm("POST", "/api/crm/cases", [](Crm& r) { r.reply(201, case_service::create(r.db, r, r.body())); });

  api.crm("POST", "/api/crm/cases/suggestions", [](Crm& r) { r.reply(200, case_service::similar(r.db, r, r.body())); });

  // ([^/]+) takes exactly one path segment, so this pattern does not also match the longer paths
  // below, such as /notes or /audit.
  api.crm("GET", R"(/api/crm/cases/([^/]+))", [](Crm& r) { r.reply(200, case_service::detail(r.db, r, r.param(1))); });

  api.crm("PATCH", R"(/api/crm/cases/([^/]+))",
          [](Crm& r) { r.reply(200, case_service::patch(r.db, r, r.param(1), r.body())); });

  // r.body() throws ApiError when the body is not a JSON object, so add_note is not entered and
  // the client gets a 400.
  api.crm("POST", R"(/api/crm/cases/([^/]+)/notes)",
          [](Crm& r) { r.reply(201, case_service::add_note(r.db, r, r.param(1), r.body())); });

  api.crm("POST", R"(/api/crm/cases/([^/]+)/interactions)",
          [](Crm& r) { r.reply(201, case_service::add_interaction(r.db, r, r.param(1), r.body())); });

  api.crm("GET", R"(/api/crm/cases/([^/]+)/audit)",
          [](Crm& r) { r.reply(200, case_service::audit(r.db, r, r.param(1))); });

  api.crm("POST", R"(/api/crm/cases/([^/]+)/labels)", [](Crm& r) {
    auto done = label_service::attach_to_case(r.db, r, r.param(1), r.body());
    if (!done) return r.reply_error(done.error());
    // A label that was newly attached answers 201; repeating the request answers 200 with the
    // label.
    r.reply(done->newly ? 201 : 200, done->label);
  });

  api.crm("DELETE", R"(/api/crm/cases/([^/]+)/labels/([^/]+))",
          [](Crm& r) { r.no_content(label_service::detach_from_case(r.db, r, r.param(1), r.param(2))); });

  // The file streams to a temporary file as it arrives; memory stays small
  // whatever its size. A file that cannot be created fails at its first write.
  api.crm_upload(R"(/api/crm/cases/([^/]+)/documents)", [](Crm& r, const httplib::ContentReader& read_body) {
    auto case_id = r.param(1);
    // Checked before read_body is called, so a refused upload is not received; crm_upload then
    // closes the connection because the body was left unread.
    if (auto ready = document_service::can_store(r.db, r.cfg, r, case_id); !ready) return r.reply_error(ready.error());
    // Declared before upload, whose write callback holds a reference to it: locals are destroyed
    // in reverse order, so the file outlives its writer.
    document_service::IncomingFile file(r.cfg);
    UploadReceiver upload(r.cfg.max_upload_bytes, [&](const char* data, size_t size) { return file.write(data, size); });
    auto on_part = [&](const httplib::MultipartFormData& part) {
      return upload.on_part(part.name, part.filename, part.content_type);
    };
    // A false result from either callback stops the reading, makes read_body return false and so
    // reaches add as complete == false.
    auto on_data = [&](const char* data, size_t size) { return upload.on_data(data, size); };
    // Without a multipart body there is no file part to read (answered as such).
    bool complete = !r.req.is_multipart_form_data() || read_body(on_part, on_data);
    // add gets the receiver as well as the file, so it can judge what arrived, not just whether
    // the transfer finished.
    r.reply(201, document_service::add(r.db, r, case_id, file, upload, complete));
  });

  api.crm("GET", R"(/api/crm/documents/([^/]+)/download)", [](Crm& r) {
    auto doc = document_service::find(r.db, r.cfg, r, r.param(1));
    if (!doc) return r.reply_error(doc.error());
    std::ifstream in(doc->path, std::ios::binary);
    // The record exists but its file cannot be opened; fail throws, and the client gets a 404
    // before any download header is set.
    if (!in) fail(Err::NotFound, "not_found", "The file of this document is missing.");
    std::ostringstream buf;
    // The whole file is held in memory until the answer is sent, unlike an upload, which is
    // written out as it arrives.
    buf << in.rdbuf();
    // One range (the layer above drops several) is sent as partial content.
    r.res.status = r.req.ranges.empty() ? 200 : 206;
    r.res.set_header("Content-Disposition", content_disposition(doc->filename));
    // Keeps browsers from guessing a type other than the one sent below.
    r.res.set_header("X-Content-Type-Options", "nosniff");
    r.res.set_header("Cache-Control", "no-store");
    r.res.set_content(buf.str(), doc->mime_type.empty() ? "application/octet-stream" : doc->mime_type.c_str());
  });

  api.crm("GET", "/api/crm/search/cases", [](Crm& r) {
    case_service::SearchQuery q;
    // The length limits apply to the raw text, before trimming. A missing q arrives here as an
    // empty string.
    q.text = trim(r.search_text("q"));
    q.view = r.query("view").value_or("all_open");
    q.contact_method = r.query("contactMethod");
    q.assignee = r.query("assignee");
    r.reply(200, case_service::search(r.db, r, q));
  });

  api.crm("GET", "/api/crm/inbox/views", [](Crm& r) { r.reply(200, case_service::view_counts(r.db, r)); });

  api.crm("GET", "/api/crm/members", [](Crm& r) { r.reply(200, auth_service::members(r.db, r)); });
}

}  // namespace pellam
