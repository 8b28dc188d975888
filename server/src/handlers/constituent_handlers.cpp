// Constituents: search, paged list and the record page's reads.
#include <cstdlib>

#include "http.h"
#include "service/record_services.h"

namespace pellam {

void register_constituent_routes(Api& api) {
  api.crm("GET", "/api/crm/constituents", [](Crm& r) {
    r.reply(200, constituent_service::search(r.db, r, r.search_text("search")));
  });
  // Has to be registered before the table below: the library tries patterns in order of
  // registration, and /constituents/([^/]+) would also match this path and take "list" for an id.
  api.crm("GET", "/api/crm/constituents/list", [](Crm& r) {
    auto raw = r.query("page").value_or("1");
    char* end = nullptr;
    long page = std::strtol(raw.c_str(), &end, 10);
    // *end catches trailing text as in "12abc". An empty value parses as 0 and fails page < 1; an
    // overflowing one becomes LONG_MAX and fails the upper bound, which also makes the cast to int
    // below lossless.
    if (*end || page < 1 || page > 1000000) fail(Err::BadRequest, "bad_page", "page is a number from 1.");
    r.reply(200, constituent_service::page(r.db, r, static_cast<int>(page), r.search_text("search")));
  });
  using Section = constituent_service::Section;
  struct Route {
    const char* pattern;
    Section section;
  };
  static const Route routes[] = {
      {R"(/api/crm/constituents/([^/]+))", Section::Record},
      {R"(/api/crm/constituents/([^/]+)/profile)", Section::Profile},
      {R"(/api/crm/constituents/([^/]+)/activity)", Section::Activity},
      {R"(/api/crm/constituents/([^/]+)/documents)", Section::Documents},
      {R"(/api/crm/constituents/([^/]+)/appointments)", Section::Appointments},
      {R"(/api/crm/constituents/([^/]+)/audit)", Section::Audit},
  };
  for (auto& route : routes) {
    // Copied so that the handler owns its section; it runs long after this loop has ended.
    auto section = route.section;
    api.crm("GET", route.pattern,
            [section](Crm& r) { r.reply(200, constituent_service::read(r.db, r, r.param(1), section)); });
  }
}

}  // namespace pellam
