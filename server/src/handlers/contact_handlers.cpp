// Outside contacts: list, detail, create and update.
#include "http.h"
#include "service/record_services.h"

namespace pellam {

void register_contact_routes(Api& api) {
  // A missing search becomes an empty string, and one past the limits throws before list is
  // called.
  api.crm("GET", "/api/crm/contacts",
          [](Crm& r) { r.reply(200, contact_service::list(r.db, r, r.search_text("search"))); });
  api.crm("POST", "/api/crm/contacts", [](Crm& r) { r.reply(201, contact_service::create(r.db, r, r.body())); });
  api.crm("GET", R"(/api/crm/contacts/([^/]+))",
          [](Crm& r) { r.reply(200, contact_service::detail(r.db, r, r.param(1))); });
  // The id comes from the path and the changes from the body; a body that is not a JSON object
  // ends in a 400 before update runs.
  api.crm("PATCH", R"(/api/crm/contacts/([^/]+))",
          [](Crm& r) { r.reply(200, contact_service::update(r.db, r, r.param(1), r.body())); });
}

}  // namespace pellam
