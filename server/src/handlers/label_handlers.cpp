// Labels of an office. Admin-only changes are refused before the body is read.
#include "http.h"
#include "service/auth_service.h"
#include "service/label_service.h"

namespace pellam {

void register_label_routes(Api& api) {
  api.crm("GET", "/api/crm/labels", [](Crm& r) { r.reply(200, label_service::list(r.db, r)); });
  api.crm("POST", "/api/crm/labels", [](Crm& r) { r.reply(201, label_service::create(r.db, r, r.body())); });
  api.crm("PATCH", R"(/api/crm/labels/([^/]+))", [](Crm& r) {
    if (auto allowed = auth_service::require_admin(r, "edit labels"); !allowed) return r.reply_error(allowed.error());
    r.reply(200, label_service::update(r.db, r, r.param(1), r.body()));
  });
  api.crm("DELETE", R"(/api/crm/labels/([^/]+))", [](Crm& r) { r.no_content(label_service::remove(r.db, r, r.param(1))); });
}

}  // namespace pellam
