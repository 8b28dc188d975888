// Case documents: where their files live under the data directory, how an
// upload is named and typed, and how it is stored: written to a temporary file
// as it streams and renamed into place once whole, so a refused, broken or
// failed upload leaves neither a file nor a record.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db.h"
#include "model.h"
#include "request_input.h"
#include "result.h"

namespace pellam::document_service {

// Checks made before an upload's body is read: NotFound without the case,
// StorageUnavailable without storage.
Result<void> can_store(Connection& c, const Config& cfg, const OfficeScope& s, const std::string& case_id);

// A file as it arrives: a private temporary file in the documents folder,
// removed when this goes unless kept.
class IncomingFile {
 public:
  explicit IncomingFile(const Config& cfg);
  ~IncomingFile();
  IncomingFile(const IncomingFile&) = delete;
  IncomingFile& operator=(const IncomingFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& id() const { return id_; }
  // False when the bytes could not all be written.
  bool write(const char* data, size_t size);
  // Closes the file and renames it into place under its id.
  bool keep();
  // Removes the file kept in place (its record could not be written).
  void discard_kept();

 private:
  std::string id_;
  std::filesystem::path temp_, final_;
  int fd_ = -1;
  bool kept_ = false;
};

// Records an upload received into `file` and answers its document record. In
// this order: TooLarge past the upload limit, StorageUnavailable when writing
// failed, BadRequest when the body did not arrive whole (`complete`) or held
// no part named "file", StorageUnavailable when the file cannot be put in
// place. On any error nothing is left behind.
Result<json> add(Connection& c, const OfficeScope& s, const std::string& case_id, IncomingFile& file,
                 const UploadReceiver& upload, bool complete);

struct Download {
  std::filesystem::path path;
  std::string filename, mime_type;  // mime_type "" when unknown
};
// A document of the office whose file is there; NotFound otherwise.
Result<Download> find(Connection& c, const Config& cfg, const OfficeScope& s, const std::string& doc_id);

// The name a stored document keeps: no directories, no control characters,
// at most 255 bytes of whole UTF-8 characters.
std::string clean_filename(const std::string& raw);
// "type/subtype" lower-cased, or "" when the value is not one.
std::string clean_mime(const std::string& raw);

}  // namespace pellam::document_service
