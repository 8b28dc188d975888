// Reply templates: everyone reads them; office admins create, change and archive them.
#include "http.h"
#include "store/template_store.h"
#include "text.h"

namespace pellam {

void register_template_routes(Api& api) {
  api.crm("GET", "/api/crm/templates", [](Crm& r) {
    r.reply(200, template_store::list(r.db, r.org_id, r.user, non_blank(r.query("q").value_or(""))));
  });
  api.crm("POST", "/api/crm/templates", [](Crm& r) {
    r.require_admin("change templates");
    r.reply(201, template_store::create(r.db, r.org_id, r.user, r.body()));
  });
  api.crm("PATCH", R"(/api/crm/templates/([^/]+))", [](Crm& r) {
    r.require_admin("change templates");
    r.reply(200, template_store::update(r.db, r.org_id, r.user, r.param(1), r.body()));
  });
  api.crm("POST", R"(/api/crm/templates/([^/]+)/archive)", [](Crm& r) {
    r.require_admin("archive templates");
    template_store::archive(r.db, r.org_id, r.user, r.param(1));
    r.no_content();
  });
}

}  // namespace pellam
