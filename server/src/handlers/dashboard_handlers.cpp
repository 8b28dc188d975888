// Overview dashboard aggregates and tracked keywords.
#include "http.h"
#include "service/record_services.h"

namespace pellam {

void register_dashboard_routes(Api& api) {
  api.crm("GET", "/api/crm/dashboard/channels", [](Crm& r) {
    // The parameters go to the service as raw text, with no check here. Without them the chart
    // uses weekly buckets over "8w", the same default range as the keywords below, so both cover
    // the same period.
    r.reply(200, dashboard_service::channels(r.db, r, r.query("bucket").value_or("week"),
                                             r.query("range").value_or("8w")));
  });
  api.crm("GET", "/api/crm/dashboard/keywords",
          [](Crm& r) { r.reply(200, dashboard_service::keywords(r.db, r, r.query("range").value_or("8w"))); });
  api.crm("POST", "/api/crm/dashboard/keywords",
          [](Crm& r) { r.reply(201, dashboard_service::add_keyword(r.db, r, r.body())); });
  // The three open-by routes read no filters from the query; the office in r is their scope.
  api.crm("GET", "/api/crm/dashboard/open-by-age", [](Crm& r) { r.reply(200, dashboard_service::open_by_age(r.db, r)); });
  api.crm("GET", "/api/crm/dashboard/open-by-issue",
          [](Crm& r) { r.reply(200, dashboard_service::open_by_issue(r.db, r)); });
  api.crm("GET", "/api/crm/dashboard/open-by-staffer",
          [](Crm& r) { r.reply(200, dashboard_service::open_by_staffer(r.db, r)); });
}

}  // namespace pellam
