// Constituents: search, paged list and the record page's reads.
#include "http.h"
#include "store/constituent_store.h"
#include "text.h"

namespace pellam {

void register_constituent_routes(Api& api) {
  api.crm("GET", "/api/crm/constituents", [](Crm& r) {
    r.reply(200, constituent_store::search(r.db, r.org_id, non_blank(r.query("search").value_or(""))));
  });
  api.crm("GET", "/api/crm/constituents/list", [](Crm& r) {
    auto raw = r.query("page").value_or("1");
    char* end = nullptr;
    long page = std::strtol(raw.c_str(), &end, 10);
    if (*end || page < 1 || page > 1000000) fail(Err::BadRequest, "bad_page", "page is a number from 1.");
    r.reply(200, constituent_store::page(r.db, r.org_id, static_cast<int>(page),
                                         non_blank(r.query("search").value_or(""))));
  });
  using Read = json (*)(Connection&, const std::string&, const std::string&);
  struct Route {
    const char* pattern;
    Read read;
  };
  static const Route routes[] = {
      {R"(/api/crm/constituents/([^/]+))", constituent_store::record},
      {R"(/api/crm/constituents/([^/]+)/profile)", constituent_store::profile},
      {R"(/api/crm/constituents/([^/]+)/activity)", constituent_store::activity},
      {R"(/api/crm/constituents/([^/]+)/documents)", constituent_store::documents},
      {R"(/api/crm/constituents/([^/]+)/appointments)", constituent_store::appointments},
      {R"(/api/crm/constituents/([^/]+)/audit)", constituent_store::audit},
  };
  for (auto& route : routes) {
    auto read = route.read;
    api.crm("GET", route.pattern, [read](Crm& r) { r.reply(200, read(r.db, r.org_id, r.param(1))); });
  }
}

}  // namespace pellam
