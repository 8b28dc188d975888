// Overview dashboard aggregates and tracked keywords.
#include "http.h"
#include "store/dashboard_store.h"

namespace pellam {

void register_dashboard_routes(Api& api) {
  api.crm("GET", "/api/crm/dashboard/channels", [](Crm& r) {
    r.reply(200, dashboard_store::channels(r.db, r.org_id, r.query("bucket").value_or("week"),
                                           r.query("range").value_or("8w")));
  });
  api.crm("GET", "/api/crm/dashboard/keywords", [](Crm& r) {
    r.reply(200, dashboard_store::keywords(r.db, r.org_id, r.query("range").value_or("8w")));
  });
  api.crm("POST", "/api/crm/dashboard/keywords",
          [](Crm& r) { r.reply(201, dashboard_store::add_keyword(r.db, r.org_id, r.body())); });
  api.crm("GET", "/api/crm/dashboard/open-by-age",
          [](Crm& r) { r.reply(200, dashboard_store::open_by_age(r.db, r.org_id)); });
  api.crm("GET", "/api/crm/dashboard/open-by-issue",
          [](Crm& r) { r.reply(200, dashboard_store::open_by_issue(r.db, r.org_id)); });
  api.crm("GET", "/api/crm/dashboard/open-by-staffer",
          [](Crm& r) { r.reply(200, dashboard_store::open_by_staffer(r.db, r.org_id)); });
}

}  // namespace pellam
