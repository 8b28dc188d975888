// Cases: list, detail, create, update, notes, interactions, audit, labels on
// cases, documents, similar cases, search, view counts and the office's staff.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "http.h"
#include "store/auth_store.h"
#include "store/case_store.h"
#include "store/label_store.h"
#include "text.h"

namespace pellam {

namespace {

namespace fs = std::filesystem;

// The name a stored document keeps: no directories, no control characters.
std::string clean_filename(const std::string& raw) {
  std::string name = raw;
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string out;
  for (char ch : name)
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) out += ch;
  out = trim(out);
  if (out.size() > 255) {
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty() || out == "." || out == "..") out = "document";
  return out;
}

std::string clean_mime(const std::string& raw) {
  static const std::regex ok(R"(^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$)");
  auto t = trim(raw.substr(0, raw.find(';')));
  return std::regex_match(t, ok) ? lower_ascii(t) : "";
}

std::string content_disposition(const std::string& filename) {
  std::string ascii, encoded;
  static const char* hex = "0123456789ABCDEF";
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

fs::path documents_dir(const Config& cfg) { return fs::path(cfg.data_dir) / "documents"; }

bool storage_ready(const Config& cfg) {
  if (cfg.data_dir.empty()) return false;
  std::error_code ec;
  fs::create_directories(documents_dir(cfg), ec);
  return !ec && fs::is_directory(documents_dir(cfg), ec);
}

}  // namespace

void register_case_routes(Api& api) {
  api.crm("GET", "/api/crm/cases", [](Crm& r) {
    case_store::ListFilter f;
    f.status = r.query("status").value_or("all");
    if (auto s = r.query("search")) f.search = non_blank(*s);
    f.queue = r.query("queue");
    f.contact_method = r.query("contactMethod");
    r.reply_json_pieces(200, case_store::list(r.db, r.org_id, r.user, f));
  });

  api.crm("POST", "/api/crm/cases", [](Crm& r) { r.reply(201, case_store::create(r.db, r.org_id, r.user, r.body())); });

  api.crm("POST", "/api/crm/cases/suggestions",
          [](Crm& r) { r.reply(200, case_store::similar(r.db, r.org_id, r.body())); });

  api.crm("GET", R"(/api/crm/cases/([^/]+))",
          [](Crm& r) { r.reply(200, case_store::detail(r.db, r.org_id, r.param(1))); });

  api.crm("PATCH", R"(/api/crm/cases/([^/]+))",
          [](Crm& r) { r.reply(200, case_store::patch(r.db, r.org_id, r.user, r.param(1), r.body())); });

  api.crm("POST", R"(/api/crm/cases/([^/]+)/notes)",
          [](Crm& r) { r.reply(201, case_store::add_note(r.db, r.org_id, r.user, r.param(1), r.body())); });

  api.crm("POST", R"(/api/crm/cases/([^/]+)/interactions)",
          [](Crm& r) { r.reply(201, case_store::add_interaction(r.db, r.org_id, r.user, r.param(1), r.body())); });

  api.crm("GET", R"(/api/crm/cases/([^/]+)/audit)",
          [](Crm& r) { r.reply(200, case_store::audit(r.db, r.org_id, r.param(1))); });

  api.crm("POST", R"(/api/crm/cases/([^/]+)/labels)", [](Crm& r) {
    bool attached = false;
    auto label = label_store::attach_to_case(r.db, r.org_id, r.param(1), r.body(), attached);
    r.reply(attached ? 201 : 200, label);
  });

  api.crm("DELETE", R"(/api/crm/cases/([^/]+)/labels/([^/]+))", [](Crm& r) {
    label_store::detach_from_case(r.db, r.org_id, r.param(1), r.param(2));
    r.no_content();
  });

  api.crm("POST", R"(/api/crm/cases/([^/]+)/documents)", [](Crm& r) {
    case_store::require_case(r.db, r.org_id, r.param(1));
    if (!storage_ready(r.cfg)) fail(Err::StorageUnavailable, "no_storage", "File storage isn't set up on this server.");
    if (!r.req.is_multipart_form_data() || !r.req.has_file("file"))
      fail(Err::BadRequest, "missing_file", "Send the file in a form part named \"file\".");
    auto file = r.req.get_file_value("file");
    if (file.content.size() > r.cfg.max_upload_bytes) fail(Err::TooLarge, "too_large", "Larger than 25 MB.");
    auto id = new_id();
    auto final_path = documents_dir(r.cfg) / id;
    auto temp_path = documents_dir(r.cfg) / (id + ".part");
    {
      std::ofstream out(temp_path, std::ios::binary);
      out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
      if (!out.flush()) {
        std::error_code ec;
        fs::remove(temp_path, ec);
        fail(Err::StorageUnavailable, "storage_failed", "The file could not be stored.");
      }
    }
    std::error_code ec;
    fs::rename(temp_path, final_path, ec);
    if (ec) {
      fs::remove(temp_path, ec);
      fail(Err::StorageUnavailable, "storage_failed", "The file could not be stored.");
    }
    try {
      r.reply(201, case_store::add_document(r.db, r.org_id, r.user, r.param(1), id, clean_filename(file.filename),
                                            clean_mime(file.content_type), static_cast<int64_t>(file.content.size())));
    } catch (...) {
      fs::remove(final_path, ec);
      throw;
    }
  });

  api.crm("GET", R"(/api/crm/documents/([^/]+)/download)", [](Crm& r) {
    auto doc = case_store::find_document(r.db, r.org_id, r.param(1));
    if (!doc) fail(Err::NotFound, "not_found", "No such document.");
    std::ifstream in(documents_dir(r.cfg) / doc->id, std::ios::binary);
    if (r.cfg.data_dir.empty() || !in) fail(Err::NotFound, "not_found", "The file of this document is missing.");
    std::ostringstream buf;
    buf << in.rdbuf();
    r.res.status = 200;
    r.res.set_header("Content-Disposition", content_disposition(doc->filename));
    r.res.set_header("X-Content-Type-Options", "nosniff");
    r.res.set_header("Cache-Control", "no-store");
    r.res.set_content(buf.str(), doc->mime_type.empty() ? "application/octet-stream" : doc->mime_type.c_str());
  });

  api.crm("GET", "/api/crm/search/cases", [](Crm& r) {
    r.reply(200, case_store::search(r.db, r.org_id, trim(r.query("q").value_or("")), r.query("view").value_or("all_open"),
                                    r.query("contactMethod"), r.query("assignee")));
  });

  api.crm("GET", "/api/crm/inbox/views", [](Crm& r) { r.reply(200, case_store::view_counts(r.db, r.org_id, r.user)); });

  api.crm("GET", "/api/crm/members", [](Crm& r) { r.reply(200, auth_store::members(r.db, r.org_id)); });
}

}  // namespace pellam
