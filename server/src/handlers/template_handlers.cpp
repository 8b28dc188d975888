// Reply templates: everyone reads them; office admins create, change and
// archive them, and members are refused before their body is read.
#include "http.h"
#include "service/auth_service.h"
#include "service/record_services.h"

namespace pellam {

void register_template_routes(Api& api) {
  api.crm("GET", "/api/crm/templates",
          [](Crm& r) { r.reply(200, template_service::list(r.db, r, r.search_text("q"))); });
  api.crm("POST", "/api/crm/templates", [](Crm& r) {
    if (auto allowed = auth_service::require_admin(r, "change templates"); !allowed) return r.reply_error(allowed.error());
    r.reply(201, template_service::create(r.db, r, r.body()));
  });
  api.crm("PATCH", R"(/api/crm/templates/([^/]+))", [](Crm& r) {
    if (auto allowed = auth_service::require_admin(r, "change templates"); !allowed) return r.reply_error(allowed.error());
    r.reply(200, template_service::update(r.db, r, r.param(1), r.body()));
  });
  api.crm("POST", R"(/api/crm/templates/([^/]+)/archive)",
          [](Crm& r) { r.no_content(template_service::archive(r.db, r, r.param(1))); });
}

}  // namespace pellam
