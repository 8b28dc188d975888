// pellam-server-bench: latency percentiles of the case lists, the sidebar
// counts, a search, similar cases and the dashboard aggregates over HTTP
// against a scale office, each beside the same query the server runs, run
// directly in the sqlite3 shell on the same database, in the same run.
//
//   pellam-server-bench [--cases N] [--runs K] [--db PATH]
//
// With --db an existing scale database is reused (seeded first when empty).
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app.h"
#include "seed.h"
#include "text.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Stats {
  double p50, p95, p99;
};

// Takes a copy, so sorting leaves the caller's order alone, and needs at least one value, which
// main checks first. The index is p times the count, rounded down: with the default 30 runs p50 is
// the 16th fastest, p95 the 29th and p99 the slowest, so a single slow run sets p99.
Stats percentiles(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<size_t>(p * static_cast<double>(ms.size())))]; };
  return {at(0.5), at(0.95), at(0.99)};
}

// Doubles each quote, so O'Neil becomes 'O''Neil'. The shell script binds no parameters, so values
// go into the SQL as literals.
std::string sql_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Runs `sql` `runs` times in one sqlite3 shell and returns each run's wall time in ms.
std::vector<double> sqlite_shell_times(const std::string& db, const std::string& sql, int runs) {
  auto dir = std::filesystem::temp_directory_path();
  auto script = dir / ("pellam-bench-" + std::to_string(::getpid()) + ".sql");
  {
    std::ofstream out(script);
    // Rows are discarded and the timer prints one line per statement, which is why sql must be a
    // single statement with no semicolon of its own: a second one would add its own time to the
    // list.
    out << ".output /dev/null\n.timer on\n";
    for (int i = 0; i < runs; ++i) out << sql << ";\n";
  }
  std::string cmd = "sqlite3 " + db + " < " + script.string() + " 2>&1";
  std::vector<double> times;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[512];
    // A line such as "Run Time: real 0.012 user 0.010 sys 0.001" gives 12 ms. Other lines, error
    // messages included, are passed over, so a missing sqlite3 or a failing query shows up as too
    // few times rather than as an error.
    std::regex re(R"(Run Time: real ([0-9.]+))");
    while (fgets(line, sizeof line, p)) {
      std::cmatch m;
      if (std::regex_search(line, m, re)) times.push_back(std::stod(m[1]) * 1000.0);
    }
    pclose(p);
  }
  std::filesystem::remove(script);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  int cases = 100000, runs = 30;
  std::string db_path;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--cases" && i + 1 < argc) cases = std::atoi(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (a == "--db" && i + 1 < argc) db_path = argv[++i];
    else {
      std::fprintf(stderr, "usage: pellam-server-bench [--cases N] [--runs K] [--db PATH]\n");
      return 2;
    }
  }
  // sodium_init returns 1 when the library is already set up, so just a negative result is a
  // failure. A count that atoi cannot read becomes 0 and is refused here too.
  if (sodium_init() < 0 || cases <= 0 || runs <= 0) return 2;
  std::string tmp;
  // tmp stays empty when --db is given, and the cleanup at the end relies on that to leave the
  // caller's database in place.
  if (db_path.empty()) {
    char tmpl[] = "/tmp/pellam-bench-XXXXXX";
    tmp = mkdtemp(tmpl);
    db_path = tmp + "/scale.db";
  }
  pellam::Config cfg;
  cfg.port = 0;
  cfg.db_path = db_path;
  cfg.data_dir = "";
  const std::string password = "bench-password";
  cfg.demo_password = password;
  pellam::App app(cfg, {});
  auto t0 = Clock::now();
  if (pellam::seed_database(app.db(), {pellam::SeedSpec::Scale, cases}, password, ""))
    std::printf("seeded %d cases in %.1f s\n", cases, std::chrono::duration<double>(Clock::now() - t0).count());
  int port = app.bind();
  // Runs in this process, so client and server share its processor time. A return after this point
  // must stop the app and join first, because destroying a joinable thread ends the program.
  std::thread server([&] { app.run(); });

  httplib::Client cli("127.0.0.1", port);
  // The paths below are written already encoded, as in q=passport+renewal, and must go out
  // unchanged.
  cli.set_url_encode(false);
  cli.set_read_timeout(120, 0);
  auto signin = cli.Post("/api/auth/sign-in/email", httplib::Headers{{"Origin", "app://."}},
                         json{{"email", "demo@pellam.test"}, {"password", password}}.dump(), "application/json");
  if (!signin || signin->status != 200) {
    std::fprintf(stderr, "sign-in failed (an existing --db must use the password %s)\n", password.c_str());
    app.stop();
    server.join();
    return 1;
  }
  auto set_cookie = signin->get_header_value("Set-Cookie");
  // Keeps the pair before the first semicolon: "s=abc; Path=/" becomes "s=abc", since attributes
  // do not belong in a Cookie header.
  httplib::Headers h{{"Cookie", set_cookie.substr(0, set_cookie.find(';'))}, {"Origin", "app://."}};
  auto me = json::parse(cli.Get("/api/me", h)->body);
  std::string org = me["organizations"][0]["id"], user = me["user"]["id"];
  // The similar cases request needs the id of a case that exists, so the first one in the user's
  // queue is used.
  auto some_case = json::parse(cli.Get(("/api/crm/cases?organizationId=" + org + "&status=all&queue=mine").c_str(), h)->body)[0];
  std::string case_id = some_case["id"];

  // The SQL each request runs in the server, with its parameters filled in.
  const std::string case_cols =
      "SELECT c.id, c.reference, c.title, c.summary, c.status, c.priority, c.contact_method, c.category, "
      "c.opened_at, c.created_at, c.assigned_to_user_id, u.name, c.constituent_id, p.preferred_name, p.first_name, "
      "p.last_name, p.city, p.province, c.due_at, c.resolved_at, p.email, p.phone, p.address_line1, "
      "p.address_line2, p.postal_code FROM cases c LEFT JOIN users u ON u.id = c.assigned_to_user_id "
      "LEFT JOIN constituents p ON p.id = c.constituent_id ";
  const std::string o = sql_quote(org), me_id = sql_quote(user), me_name = sql_quote(me["user"]["name"].get<std::string>());
  // A case is mine when its assignee has the signed-in user's id or the same name, ignoring case
  // and outer spaces. The test against '' keeps a blank name from matching other blank ones.
  const std::string mine = "c.assigned_to_user_id IN (SELECT id FROM users WHERE id = " + me_id + " OR (trim(" +
                           me_name + ") <> '' AND lower(trim(name)) = lower(trim(" + me_name + "))))";
  // ISO dates sort as text in date order, so the first ten characters are enough for the range
  // tests. Negative values reach into the future: day(-7) subtracts -604800 seconds and gives the
  // date a week ahead, used as an upper bound that is itself excluded.
  auto day = [](int days_ago) {
    return pellam::iso_time(pellam::now_seconds() - static_cast<int64_t>(days_ago) * 86400).substr(0, 10);
  };
  // body is sent just when method is not GET. sql must stay in step with what the server runs for
  // path, or the ratio compares different work.
  struct Item {
    std::string name, method, path, body, sql;
  };
  // Each sql is one statement, even the sidebar counts, which gather eight subqueries in one row.
  // The plus in +c.opened_at stops SQLite from using an index for that ordering, so rows are found
  // by other terms and then sorted. The month start in the bootstrap query is the first eight
  // characters of the current time plus a fixed end: 2030-05-14T09:00:00Z gives 2030-05- and then
  // 2030-05-01T00:00:00Z.
  std::vector<Item> items = {
      {"case list: my queue", "GET", "/api/crm/cases?organizationId=" + org + "&status=all&queue=mine", "",
       case_cols + "WHERE c.org_id = " + o + " AND c.status <> 'closed' AND " + mine +
           " ORDER BY +c.opened_at DESC, c.id"},
      {"case list: my queue, closed", "GET", "/api/crm/cases?organizationId=" + org + "&status=closed&queue=mine", "",
       case_cols + "WHERE c.org_id = " + o + " AND c.status = 'closed' AND " + mine +
           " ORDER BY +c.opened_at DESC, c.id"},
      {"case list: all open", "GET", "/api/crm/cases?organizationId=" + org + "&status=all&queue=open", "",
       case_cols + "WHERE c.org_id = " + o + " AND c.status <> 'closed' ORDER BY c.opened_at DESC, c.id"},
      {"sidebar view counts", "GET", "/api/crm/inbox/views?organizationId=" + org, "",
       "SELECT (SELECT count(*) FROM cases c WHERE c.org_id = " + o + " AND c.status <> 'closed' AND " + mine +
           "), (SELECT count(*) FROM cases c WHERE c.org_id = " + o +
           " AND c.status <> 'closed' AND c.assigned_to_user_id IS NULL), (SELECT count(*) FROM cases c WHERE "
           "c.org_id = " + o + " AND c.status <> 'closed'), (SELECT count(*) FROM cases WHERE org_id = " + o +
           " AND contact_method = 'email'), (SELECT count(*) FROM cases WHERE org_id = " + o +
           " AND contact_method = 'phone'), (SELECT count(*) FROM cases WHERE org_id = " + o +
           " AND contact_method = 'walk_in'), (SELECT count(*) FROM cases WHERE org_id = " + o +
           " AND contact_method = 'mail'), (SELECT count(*) FROM cases WHERE org_id = " + o +
           " AND contact_method = 'other')"},
      {"bootstrap summary", "GET", "/api/crm/bootstrap?organizationId=" + org, "",
       "SELECT count(*), coalesce(sum(status IN ('waiting_on_client', 'waiting_on_department')), 0), "
       "coalesce(sum(priority = 'urgent'), 0), (SELECT count(*) FROM cases WHERE org_id = " + o +
           " AND status = 'closed' AND resolved_at >= '" + pellam::now_iso().substr(0, 8) +
           "01T00:00:00Z') FROM cases WHERE org_id = " + o + " AND status <> 'closed'"},
      {"search: passport renewal", "GET",
       "/api/crm/search/cases?organizationId=" + org + "&q=passport+renewal&view=all_open", "",
       case_cols + "WHERE c.org_id = " + o +
           " AND c.rowid IN (SELECT rowid FROM case_fts WHERE case_fts MATCH '\"passport\"* AND \"renewal\"*') "
           "AND c.status <> 'closed' ORDER BY c.opened_at DESC, c.id LIMIT 200"},
      {"similar cases", "POST", "/api/crm/cases/suggestions?organizationId=" + org, json{{"caseId", case_id}}.dump(),
       "SELECT c.id, c.title, c.summary FROM case_fts f JOIN cases c ON c.rowid = f.rowid WHERE case_fts MATCH "
       "'{title summary category} : (\"passport\" OR \"renewal\" OR \"delayed\" OR \"applied\" OR \"tracking\")' "
       "AND c.org_id = " + o + " ORDER BY bm25(case_fts) LIMIT 200"},
      {"dashboard: channels 6m/week", "GET", "/api/crm/dashboard/channels?organizationId=" + org + "&bucket=week&range=6m",
       "",
       "SELECT substr(opened_at, 1, 10), coalesce(contact_method, 'other'), count(*) FROM cases WHERE org_id = " + o +
           " AND opened_at >= '" + day(183) + "' AND opened_at < '" + day(-31) + "' GROUP BY 1, 2"},
      {"dashboard: open by age", "GET", "/api/crm/dashboard/open-by-age?organizationId=" + org, "",
       "SELECT sum(age < 7), sum(age >= 7 AND age <= 30), sum(age > 30 AND age <= 90), sum(age > 90), count(*) FROM "
       "(SELECT julianday('now') - julianday(opened_at) AS age FROM cases WHERE org_id = " + o +
           " AND status <> 'closed')"},
      {"dashboard: open by issue", "GET", "/api/crm/dashboard/open-by-issue?organizationId=" + org, "",
       "SELECT min(coalesce(nullif(trim(category), ''), 'Uncategorised')) AS label, count(*) AS n FROM cases "
       "WHERE org_id = " + o + " AND status <> 'closed' GROUP BY lower(coalesce(nullif(trim(category), ''), "
           "'Uncategorised')) ORDER BY n DESC, label COLLATE NOCASE"},
      {"dashboard: open by staffer", "GET", "/api/crm/dashboard/open-by-staffer?organizationId=" + org, "",
       "SELECT coalesce(c.assigned_to_user_id, 'unassigned'), coalesce(u.name, 'Unassigned'), julianday('now') - "
       "julianday(c.opened_at) FROM cases c LEFT JOIN users u ON u.id = c.assigned_to_user_id WHERE c.org_id = " + o +
           " AND c.status <> 'closed'"},
      // Every tracked term is counted in one pass over both periods' cases.
      {"dashboard: keywords 8w", "GET", "/api/crm/dashboard/keywords?organizationId=" + org + "&range=8w", "",
       "SELECT opened_at, lower(title), lower(coalesce(summary, '')) FROM cases WHERE org_id = " + o +
           " AND opened_at >= '" + day(119) + "' AND opened_at < '" + day(-7) + "'"},
  };

  std::printf("\n%-32s %10s %10s %10s | %10s %10s %10s | %8s\n", "query (ms)", "http p50", "p95", "p99", "sqlite3 p50",
              "p95", "p99", "p50 ratio");
  for (auto& it : items) {
    std::vector<double> http;
    size_t bytes = 0;
    for (int i = 0; i < runs + 2; ++i) {
      // Timed at the client, so the figure holds the query, building the answer and its transfer,
      // while the shell's timer covers the statement alone.
      auto t = Clock::now();
      auto r = it.method == "GET" ? cli.Get(it.path.c_str(), h) : cli.Post(it.path.c_str(), h, it.body, "application/json");
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
      // Stops at the first failure but keeps the runs measured so far: failing at i = 5 leaves
      // three figures.
      if (!r || r->status != 200) {
        std::fprintf(stderr, "%s failed: %d\n", it.name.c_str(), r ? r->status : -1);
        break;
      }
      bytes = r->body.size();
      if (i >= 2) http.push_back(ms);  // two warm-up runs
    }
    auto shell = sqlite_shell_times(db_path, it.sql, runs + 2);
    // Fewer than three shell times would leave nothing after the two warm-up runs are removed, and
    // percentiles needs at least one value.
    if (http.empty() || shell.size() < 3) {
      std::printf("%-32s (no figures)\n", it.name.c_str());
      continue;
    }
    shell.erase(shell.begin(), shell.begin() + 2);
    auto a = percentiles(http), b = percentiles(shell);
    // The timer can report 0.000 for a very quick query; the ratio is then printed as 0.0 instead
    // of dividing by zero.
    std::printf("%-32s %10.2f %10.2f %10.2f | %10.2f %10.2f %10.2f | %7.1fx  (%zu bytes)\n", it.name.c_str(), a.p50,
                a.p95, a.p99, b.p50, b.p95, b.p99, b.p50 > 0 ? a.p50 / b.p50 : 0.0, bytes);
  }
  app.stop();
  server.join();
  if (!tmp.empty()) std::filesystem::remove_all(tmp);
  return 0;
}
