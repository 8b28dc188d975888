/*
 * Turns an office's cases into counts by channel, keyword, age, issue and staffer. The channel and
 * keyword answers share the calendar helpers: a range becomes one span ending with the current
 * unit, the span is cut into periods, and each case is placed by its opening day. The three
 * open-case answers ignore ranges and look at cases whose status is not closed. Tracked keywords
 * are stored here too, and their stored sequence sets the order of the terms.
 */
#include "store/dashboard_store.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "text.h"

namespace pellam::dashboard_store {

namespace {

constexpr int64_t kDay = 86400;

// The second modulo keeps the remainder positive for times before 1970, where C++ gives a negative
// one: t = -1 leaves 86399 and floors to -86400, not to 0.
int64_t day_floor(int64_t t) { return t - ((t % kDay) + kDay) % kDay; }
// Day 4 (Monday 5 January 1970) gives (4 + 3) % 7 = 0 and stays; day 10, the Sunday after, gives 6
// and goes back to day 4.
int64_t week_floor(int64_t t) {
  int64_t d = day_floor(t);
  int64_t weekday = ((d / kDay) + 3) % 7;  // 1970-01-01 was a Thursday; Monday = 0
  return d - weekday * kDay;
}
std::tm utc(int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm;
}
// Counts months from January 1900 so that adding or subtracting carries over years. February 2024
// less 3 is 124 × 12 + 1 - 3 = 1486, which splits into year 123 and month 10: November 2023.
// timegm reads the fields as UTC, matching gmtime_r.
int64_t month_floor(int64_t t, int add_months = 0) {
  auto tm = utc(t);
  int m = tm.tm_year * 12 + tm.tm_mon + add_months;
  std::tm s{};
  s.tm_year = m / 12;
  s.tm_mon = m % 12;
  s.tm_mday = 1;
  return static_cast<int64_t>(timegm(&s));
}

// Half-open: start belongs to the period, end to the next one.
struct Period {
  int64_t start, end;
};

int64_t floor_to(Unit u, int64_t t) {
  return u == Unit::Day ? day_floor(t) : u == Unit::Week ? week_floor(t) : month_floor(t);
}
// Days and weeks have a fixed length in UTC, months don't, so a month step goes through the
// calendar and lands on the first of a month even from a date inside one.
int64_t step(Unit u, int64_t t, int n = 1) {
  return u == Unit::Day ? t + n * kDay : u == Unit::Week ? t + n * 7 * kDay : month_floor(t, n);
}

// Cuts the span at unit boundaries and clips the outer periods to it. Weeks over May 2024 start
// from Monday 29 April, so the first period is 1 to 6 May and the last 27 May to 1 June.
std::vector<Period> periods(Unit unit, int64_t from, int64_t to) {
  std::vector<Period> out;
  for (int64_t p = floor_to(unit, from); p < to; p = step(unit, p)) {
    out.push_back({std::max(p, from), std::min(step(unit, p), to)});
  }
  return out;
}

// The end is the close of the current unit, so the newest period is usually still filling. For 8
// weeks on Wednesday 15 May 2024, the end is Monday 20 May and the start Monday 25 March.
Period range_period(const Range& r, int64_t now) {
  int64_t end = step(r.unit, floor_to(r.unit, now));
  return {step(r.unit, end, -r.count), end};
}

// Gives "May" or "May 2024" for months and "May 6" for days and weeks; with_year matters only for
// months.
std::string label(Unit unit, int64_t t, bool with_year) {
  auto tm = utc(t);
  char buf[32];
  if (unit == Unit::Month) std::strftime(buf, sizeof buf, with_year ? "%b %Y" : "%b", &tm);
  else std::snprintf(buf, sizeof buf, "%s %d", [&] { static char m[8]; std::strftime(m, sizeof m, "%b", &tm); return m; }(), tm.tm_mday);
  return buf;
}

// Returns ps.size() when no period holds the time; callers must test for it before indexing.
size_t index_of(const std::vector<Period>& ps, int64_t t) {
  for (size_t i = 0; i < ps.size(); ++i)
    if (t >= ps[i].start && t < ps[i].end) return i;
  return ps.size();
}

const char* channel_label(const std::string& id) {
  if (id == "email") return "Email";
  if (id == "phone") return "Phone";
  if (id == "walk_in") return "Walk-in";
  if (id == "mail") return "Mail";
  return "Other";
}

}  // namespace

// The bucket unit may differ from the range's own unit, for example weeks within a range of
// months.
json channels(Connection& c, const std::string& org, Unit unit, const Range& r) {
  auto span = range_period(r, now_seconds());
  auto ps = periods(unit, span.start, span.end);
  // The end is exclusive, so one second is taken off; otherwise a span ending at midnight on 1
  // January would count as crossing years.
  bool crosses_year = utc(span.start).tm_year != utc(span.end - 1).tm_year;
  std::vector<std::map<std::string, int64_t>> counts(ps.size());
  // One row per UTC day and method. Buckets begin and end at midnight, so a day's count falls into
  // a single bucket.
  auto q = c.query("SELECT substr(opened_at, 1, 10) AS day, coalesce(contact_method, 'other') AS method, "
                   "count(*) AS n FROM cases WHERE org_id = ? AND opened_at >= ? AND opened_at < ? GROUP BY 1, 2",
                   org, iso_time(span.start), iso_time(span.end));
  while (q.step()) {
    auto day = parse_iso(q.text("day"));
    if (!day) continue;
    auto i = index_of(ps, *day);
    if (i < ps.size()) counts[i][q.text("method")] += q.i64("n");
  }
  json buckets = json::array();
  for (size_t i = 0; i < ps.size(); ++i) {
    json cs = json::object();
    // Every known method gets a number, 0 when it has no cases, so all buckets have the same keys.
    for (auto& m : kContactMethods) cs[m] = counts[i].count(m) ? counts[i][m] : 0;
    buckets.push_back({{"label", label(unit, ps[i].start, crosses_year)}, {"start", iso_time(ps[i].start)}, {"counts", cs}});
  }
  json out = {{"buckets", buckets}};
  // The insight compares the last two buckets and is left out when there are fewer, or when no
  // method changed.
  if (ps.size() >= 2) {
    auto& last = counts[ps.size() - 1];
    auto& prev = counts[ps.size() - 2];
    std::string best;
    int64_t best_change = 0;
    for (auto& m : kContactMethods) {
      int64_t change = last[m] - prev[m];
      // The largest change in either direction wins, and a tie keeps the earlier method. Email
      // going 4 to 7 loses to phone going 9 to 4: "Phone cases fell from 9 to 4 in the latest
      // week."
      if (std::llabs(change) > std::llabs(best_change)) {
        best_change = change;
        best = m;
      }
    }
    if (!best.empty()) {
      const char* period = unit == Unit::Day ? "day" : unit == Unit::Week ? "week" : "month";
      out["insight"] = std::string(channel_label(best)) + " cases " + (best_change > 0 ? "rose" : "fell") + " from " +
                       std::to_string(prev[best]) + " to " + std::to_string(last[best]) + " in the latest " + period + ".";
    }
  }
  return out;
}

json keywords(Connection& c, const std::string& org, const Range& r) {
  auto span = range_period(r, now_seconds());
  auto ps = periods(r.unit, span.start, span.end);
  // The comparison period has the same number of units and ends where the current span starts.
  int64_t prev_start = step(r.unit, span.start, -r.count);
  struct Term {
    std::string id, term, needle;
    std::vector<int64_t> series;
    int64_t previous = 0;
  };
  std::vector<Term> tracked;
  {
    auto q = c.query("SELECT id, term FROM tracked_keywords WHERE org_id = ? ORDER BY seq, id", org);
    while (q.step()) {
      auto term = q.text("term");
      // The series starts with a zero for each period, so quiet periods show up and the index
      // found below fits.
      tracked.push_back({q.text("id"), term, lower_ascii(term), std::vector<int64_t>(ps.size(), 0)});
    }
  }
  if (!tracked.empty()) {
    // One pass over the cases of both periods for all terms: a case counts for
    // a term when its title or summary holds the term, ignoring ASCII case.
    auto q = c.query("SELECT opened_at, lower(title) AS title, lower(coalesce(summary, '')) AS summary FROM cases "
                     "WHERE org_id = ? AND opened_at >= ? AND opened_at < ?",
                     org, iso_time(prev_start), iso_time(span.end));
    while (q.step()) {
      auto opened = parse_iso(q.text("opened_at").substr(0, 10));
      if (!opened) continue;
      // ps.size() marks the comparison period. The query admits nothing older than prev_start, so
      // a case before span.start must belong there.
      size_t period = ps.size();
      if (*opened >= span.start) {
        period = index_of(ps, *opened);
        // A current case without a period is skipped here, or the marker would count it as
        // previous.
        if (period == ps.size()) continue;
      }
      auto title = q.text("title"), summary = q.text("summary");
      for (auto& t : tracked) {
        // A case counts once per term even if both texts hold it, and may count for several terms.
        if (title.find(t.needle) == std::string::npos && summary.find(t.needle) == std::string::npos) continue;
        if (period == ps.size()) ++t.previous;
        else ++t.series[period];
      }
    }
  }
  json terms = json::array();
  for (auto& t : tracked) {
    int64_t count = 0;
    for (auto v : t.series) count += v;
    // With 7 matches now and 4 before, delta is 3; it is negative when matches drop.
    terms.push_back({{"id", t.id}, {"term", t.term}, {"count", count}, {"delta", count - t.previous},
                     {"comparison", r.comparison}, {"series", t.series}});
  }
  return {{"terms", terms}};
}

// NOCASE folds ASCII letters only. insert_keyword does not make this check itself.
bool term_tracked(Connection& c, const std::string& org, const std::string& term) {
  return c.query("SELECT 1 FROM tracked_keywords WHERE org_id = ? AND term = ? COLLATE NOCASE", org, term).step();
}

std::string insert_keyword(Connection& c, const std::string& org, const std::string& term) {
  auto id = new_id();
  // max without GROUP BY yields a row even for an office with no terms, so the first gets 0 + 1 =
  // 1; after 1, 2 and 5 comes 6.
  c.query("INSERT INTO tracked_keywords (id, org_id, term, created_at, seq) "
          "SELECT ?1, ?2, ?3, ?4, coalesce(max(seq), 0) + 1 FROM tracked_keywords WHERE org_id = ?2",
          id, org, term, now_iso())
      .run();
  return id;
}

json open_by_age(Connection& c, const std::string& org) {
  // Each comparison is 0 or 1, so sum counts the matches; coalesce covers the null sum of no rows.
  // Ages are fractional: exactly 7 days falls in the second bucket, 30.5 in the third.
  auto q = c.query("SELECT coalesce(sum(age < 7), 0) AS under_7, coalesce(sum(age >= 7 AND age <= 30), 0) AS d7_30, "
                   "coalesce(sum(age > 30 AND age <= 90), 0) AS d31_90, coalesce(sum(age > 90), 0) AS over_90, "
                   "count(*) AS total FROM "
                   "(SELECT julianday(?) - julianday(opened_at) AS age FROM cases WHERE org_id = ? AND status <> 'closed')",
                   now_iso(), org);
  q.step();
  json buckets = json::array();
  // The ids double as column aliases in the query, so both must change together.
  for (auto [id, label] : {std::pair{"under_7", "Under 7 days"}, std::pair{"d7_30", "7–30 days"},
                           std::pair{"d31_90", "31–90 days"}, std::pair{"over_90", "Over 90 days"}})
    buckets.push_back({{"id", id}, {"label", label}, {"count", q.i64(id)}});
  return {{"buckets", buckets}, {"openTotal", q.i64("total")}};
}

json open_by_issue(Connection& c, const std::string& org) {
  json issues = json::array();
  // Groups by trimmed category ignoring ASCII case; blank or null ones become Uncategorised. min
  // picks one spelling to show: "Housing" and "housing" share a row labelled "Housing", as
  // capitals sort first.
  auto q = c.query("SELECT min(coalesce(nullif(trim(category), ''), 'Uncategorised')) AS label, count(*) AS n FROM cases "
                   "WHERE org_id = ? AND status <> 'closed' GROUP BY lower(coalesce(nullif(trim(category), ''), "
                   "'Uncategorised')) ORDER BY n DESC, label COLLATE NOCASE",
                   org);
  while (q.step()) issues.push_back({{"label", q.text("label")}, {"count", q.i64("n")}});
  return {{"issues", issues}};
}

// Fetches one row per open case and gathers the ages per assignee, since the median needs them
// all. Grouping by id keeps two people with the same name apart.
json open_by_staffer(Connection& c, const std::string& org) {
  struct Row {
    std::string id, name;
    std::vector<double> ages;
  };
  std::map<std::string, Row> rows;
  auto now = now_iso();
  auto q = c.query("SELECT coalesce(c.assigned_to_user_id, 'unassigned') AS id, coalesce(u.name, 'Unassigned') AS name, "
                   "julianday(?) - julianday(c.opened_at) AS age FROM cases c LEFT JOIN users u ON u.id = c.assigned_to_user_id "
                   "WHERE c.org_id = ? AND c.status <> 'closed'",
                   now, org);
  while (q.step()) {
    auto id = q.text("id");
    auto& row = rows[id];
    row.id = id;
    row.name = q.text("name");
    row.ages.push_back(q.dbl("age"));
  }
  std::vector<Row> sorted;
  // Moves the values out, so the map must not be read afterwards.
  for (auto& [k, v] : rows) sorted.push_back(std::move(v));
  std::sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
    if (a.ages.size() != b.ages.size()) return a.ages.size() > b.ages.size();
    return a.name < b.name;
  });
  json staff = json::array();
  for (auto& r : sorted) {
    auto ages = r.ages;
    std::sort(ages.begin(), ages.end());
    size_t n = ages.size();
    // n is at least 1, because a row is created only along with an age. Ages 2, 10, 31 and 45 give
    // (10 + 31) / 2 = 20.5, with two older than 30.
    double median = n % 2 ? ages[n / 2] : (ages[n / 2 - 1] + ages[n / 2]) / 2;
    int64_t older = std::count_if(ages.begin(), ages.end(), [](double a) { return a > 30; });
    // Rounds to a tenth, 12.34 becoming 12.3; a case opened after now can't push the median below
    // 0.
    staff.push_back({{"id", r.id}, {"name", r.name}, {"open", static_cast<int64_t>(n)}, {"olderThan30", older},
                     {"medianAgeDays", std::round(std::max(0.0, median) * 10) / 10}});
  }
  return {{"staff", staff}};
}

}  // namespace pellam::dashboard_store
