// Outside contacts: list, detail, create and update.
#include "http.h"
#include "store/contact_store.h"
#include "text.h"

namespace pellam {

void register_contact_routes(Api& api) {
  api.crm("GET", "/api/crm/contacts", [](Crm& r) {
    r.reply(200, contact_store::list(r.db, r.org_id, non_blank(r.query("search").value_or(""))));
  });
  api.crm("POST", "/api/crm/contacts", [](Crm& r) { r.reply(201, contact_store::create(r.db, r.org_id, r.body())); });
  api.crm("GET", R"(/api/crm/contacts/([^/]+))",
          [](Crm& r) { r.reply(200, contact_store::detail(r.db, r.org_id, r.param(1))); });
  api.crm("PATCH", R"(/api/crm/contacts/([^/]+))",
          [](Crm& r) { r.reply(200, contact_store::update(r.db, r.org_id, r.param(1), r.body())); });
}

}  // namespace pellam
