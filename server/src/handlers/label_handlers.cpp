// Labels of an office. Everyone may make labels; editing and deleting them is
// for office admins.
#include "http.h"
#include "store/label_store.h"

namespace pellam {

void register_label_routes(Api& api) {
  api.crm("GET", "/api/crm/labels", [](Crm& r) { r.reply(200, label_store::list(r.db, r.org_id)); });
  api.crm("POST", "/api/crm/labels", [](Crm& r) { r.reply(201, label_store::create(r.db, r.org_id, r.body())); });
  api.crm("PATCH", R"(/api/crm/labels/([^/]+))", [](Crm& r) {
    r.require_admin("edit labels");
    r.reply(200, label_store::update(r.db, r.org_id, r.param(1), r.body()));
  });
  api.crm("DELETE", R"(/api/crm/labels/([^/]+))", [](Crm& r) {
    r.require_admin("delete labels");
    label_store::remove(r.db, r.org_id, r.param(1));
    r.no_content();
  });
}

}  // namespace pellam
