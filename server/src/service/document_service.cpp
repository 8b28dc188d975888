/*
 * Takes uploads in and finds stored documents again. A caller asks can_store, streams the body
 * into an IncomingFile and hands that to add, which judges the upload, renames the file and only
 * then writes the record. In that order no record is written for a file that could not be kept.
 * File and record share one id, made by IncomingFile, and find follows it from the record back to
 * the path.
 */
#include "service/document_service.h"

#include <unistd.h>

#include <regex>

#include "files.h"
#include "store/case_store.h"
#include "text.h"

namespace pellam::document_service {

namespace {

namespace fs = std::filesystem;

fs::path documents_dir(const Config& cfg) { return fs::path(cfg.data_dir) / "documents"; }

bool storage_ready(const Config& cfg) {
  // An empty data_dir would make the path plain "documents", relative to the working directory.
  if (cfg.data_dir.empty()) return false;
  std::error_code ec;
  return files::private_dirs(documents_dir(cfg), ec);
}

Error storage_failed() { return {Err::StorageUnavailable, "storage_failed", "The file could not be stored."}; }

}  // namespace

std::string clean_filename(const std::string& raw) {
  std::string name = raw;
  // Either separator counts, so "C:\scans\a.pdf" becomes "a.pdf".
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string out;
  for (char ch : name)
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) out += ch;
  out = trim(out);
  if (out.size() > 255) {
    // The cut must not split a character: if one fills bytes 254 to 256, byte 255 is a
    // continuation byte, so cut steps back to 254 and the whole character goes.
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty() || out == "." || out == "..") out = "document";
  return out;
}

std::string clean_mime(const std::string& raw) {
  static const std::regex ok(R"(^[A-Za-z0-9!#$&^_.+-]+/[A-Za-z0-9!#$&^_.+-]+$)");
  // Without a ";" find gives npos and substr takes the whole text. "Text/Plain; charset=utf-8"
  // ends as "text/plain".
  auto t = trim(raw.substr(0, raw.find(';')));
  return std::regex_match(t, ok) ? lower_ascii(t) : "";
}

Result<void> can_store(Connection& c, const Config& cfg, const OfficeScope& s, const std::string& case_id) {
  if (!case_store::exists(c, s.org_id, case_id)) return not_found("This case isn't available.");
  if (!storage_ready(cfg))
    return Error{Err::StorageUnavailable, "no_storage", "File storage isn't set up on this server."};
  return {};
}

IncomingFile::IncomingFile(const Config& cfg) : id_(new_id()) {
  final_ = documents_dir(cfg) / id_;
  temp_ = documents_dir(cfg) / (id_ + ".part");
  fd_ = files::open_private_new(temp_);
}

IncomingFile::~IncomingFile() {
  if (fd_ >= 0) ::close(fd_);
  std::error_code ec;
  if (!kept_) fs::remove(temp_, ec);
}

bool IncomingFile::write(const char* data, size_t size) { return fd_ >= 0 && files::write_all(fd_, data, size); }

bool IncomingFile::keep() {
  if (fd_ < 0) return false;
  bool closed = ::close(fd_) == 0;
  // Cleared before the result is looked at, so the destructor cannot close the descriptor again.
  fd_ = -1;
  std::error_code ec;
  if (!closed) return false;
  fs::rename(temp_, final_, ec);
  // After a failed rename kept_ stays false, and the destructor removes the temporary file.
  kept_ = !ec;
  return kept_;
}

void IncomingFile::discard_kept() {
  std::error_code ec;
  if (kept_) fs::remove(final_, ec);
}

Result<json> add(Connection& c, const OfficeScope& s, const std::string& case_id, IncomingFile& file,
                 const UploadReceiver& upload, bool complete) {
  if (upload.too_large()) return Error{Err::TooLarge, "too_large", "Larger than 25 MB."};
  if (upload.write_failed()) return storage_failed();
  if (!complete) return bad_request("bad_upload", "The upload did not arrive whole. Try again.");
  if (!upload.has_file()) return bad_request("missing_file", "Send the file in a form part named \"file\".");
  case_store::StoredDocument doc{file.id(), clean_filename(upload.filename()), clean_mime(upload.content_type()),
                                 static_cast<int64_t>(upload.size())};
  if (!file.keep()) return storage_failed();
  try {
    return case_store::insert_document(c, case_id, doc, s.user.name, now_iso());
  } catch (...) {
    // The insert threw after the rename, when the destructor no longer removes anything, so the
    // file is taken away here.
    file.discard_kept();
    throw;
  }
}

Result<Download> find(Connection& c, const Config& cfg, const OfficeScope& s, const std::string& doc_id) {
  auto doc = case_store::find_document(c, s.org_id, doc_id);
  if (!doc) return not_found("No such document.");
  auto path = documents_dir(cfg) / doc->id;
  std::error_code ec;
  if (cfg.data_dir.empty() || !fs::is_regular_file(path, ec)) return not_found("The file of this document is missing.");
  return Download{path, doc->filename, doc->mime_type};
}

}  // namespace pellam::document_service
