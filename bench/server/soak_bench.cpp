// pellam-server-soak-bench: the server under a mix of the desktop's requests
// from many connections, with and without slow clients, and killed in the
// middle of the load.
//
//   pellam-server-soak-bench [--connections N] [--seconds S] [--slow K] [--server PATH]
//
// Against the demo office in a temporary folder, served by the server binary
// in a process of its own, N connections (default 200) each send, one after
// another, the sidebar counts, the case list, a search, a case, a new note, a
// new case and an upload (a fixed mix, see kMix) for S seconds (default 10):
//  1. without slow clients, then with K (default 32) that keep a request head
//     unfinished a byte at a time: throughput and p50/p99 of each run;
//  2. the same load with the server killed (SIGKILL) half-way and started
//     again on the same data.
// After each run every write the server acknowledged (a 201 with the new
// note's, case's or document's id) must be in the database, a document's
// file must be on disk with its size, and the database must pass
// PRAGMA integrity_check. The exit status is 1 when any of that fails.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "load_client.h"
#include "server_process.h"

using namespace pellam::bench;
using nlohmann::json;

namespace {

enum Kind { Counts, List, Search, ReadCase, AddNote, NewCase, Upload, kKinds };
const char* kKindNames[] = {"sidebar counts", "case list", "search", "case read", "new note", "new case", "upload"};
// One connection's requests in turn: mostly reads, about a third writes.
const Kind kMix[] = {Counts, ReadCase, Search, AddNote, Counts, ReadCase, Upload, Search, Counts, NewCase,
                     ReadCase, AddNote, Counts, Search, ReadCase, Upload, Counts, AddNote, ReadCase, List};

// Writes the server acknowledged, by the table that must hold them.
struct Acknowledged {
  std::vector<std::string> notes, cases;
  std::map<std::string, int64_t> documents;  // id -> size
  size_t total() const { return notes.size() + cases.size() + documents.size(); }
};

struct Load {
  std::string org, cookie;
  std::vector<std::string> case_ids;
  std::string upload_body;
  int64_t upload_size = 0;

  Request make(size_t conn, uint64_t seq) const {
    Kind kind = kMix[(conn + seq) % std::size(kMix)];
    const auto& case_id = case_ids[(conn * 7919 + seq * 31) % case_ids.size()];
    std::string scope = "organizationId=" + org;
    auto tagged = [&](Request r) {
      r.tag = conn;
      return r;
    };
    switch (kind) {
      case Counts: return tagged(Request::get(kind, "/api/crm/inbox/views?" + scope, cookie));
      case List: return tagged(Request::get(kind, "/api/crm/cases?status=all&" + scope, cookie));
      case Search: {
        static const char* words[] = {"housing", "passport", "benefits", "tax", "immigration", "road"};
        return tagged(Request::get(kind, "/api/crm/search/cases?q=" + std::string(words[seq % 6]) + "&" + scope, cookie));
      }
      case ReadCase: return tagged(Request::get(kind, "/api/crm/cases/" + case_id + "?" + scope, cookie));
      case AddNote:
        return tagged(Request::send(kind, "POST", "/api/crm/cases/" + case_id + "/notes?" + scope, cookie,
                                    "application/json",
                                    json{{"body", "Soak note " + std::to_string(conn) + "/" + std::to_string(seq)},
                                         {"isPrivate", true}}
                                        .dump()));
      case NewCase:
        return tagged(Request::send(
            kind, "POST", "/api/crm/cases?" + scope, cookie, "application/json",
            json{{"title", "Soak case " + std::to_string(conn) + "/" + std::to_string(seq)},
                 {"summary", "Made under load."},
                 {"priority", "normal"},
                 {"status", "need_more_info"},
                 {"contactMethod", "email"},
                 {"constituent", {{"firstName", "Soak"}, {"lastName", "Tester " + std::to_string(conn)}}}}
                .dump()));
      case Upload:
        return tagged(Request::send(kind, "POST", "/api/crm/cases/" + case_id + "/documents?" + scope, cookie,
                                    "multipart/form-data; boundary=soakboundary", upload_body));
      default: break;
    }
    return {};
  }
};

std::string multipart(const std::string& content) {
  return "--soakboundary\r\nContent-Disposition: form-data; name=\"file\"; filename=\"letter.txt\"\r\n"
         "Content-Type: text/plain\r\n\r\n" +
         content + "\r\n--soakboundary--\r\n";
}

void record(Acknowledged& acks, const Request& r, int status, std::string_view body, int64_t upload_size) {
  if (status != 201) return;
  auto j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return;
  // A case comes back whole; notes and documents as themselves.
  std::string id = j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
  if (id.empty()) return;
  if (r.kind == AddNote) acks.notes.push_back(id);
  else if (r.kind == NewCase) acks.cases.push_back(id);
  else if (r.kind == Upload) acks.documents[id] = upload_size;
}

// What is missing of the acknowledged writes, and the integrity check's verdict.
struct Check {
  size_t missing = 0;
  std::string integrity;
};

Check check(const std::string& db_path, const std::string& data_dir, const Acknowledged& acks) {
  Check out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    out.integrity = "cannot open";
    out.missing = acks.total();
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 10000);
  auto exists = [&](const char* sql, const std::string& id) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
  };
  for (auto& id : acks.notes) out.missing += !exists("SELECT 1 FROM notes WHERE id = ?", id);
  for (auto& id : acks.cases) out.missing += !exists("SELECT 1 FROM cases WHERE id = ?", id);
  for (auto& [id, size] : acks.documents) {
    std::error_code ec;
    auto path = std::filesystem::path(data_dir) / "documents" / id;
    bool file_ok = std::filesystem::file_size(path, ec) == static_cast<uintmax_t>(size) && !ec;
    out.missing += !(exists("SELECT 1 FROM documents WHERE id = ?", id) && file_ok);
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    if (!out.integrity.empty()) out.integrity += "; ";
    out.integrity += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

void print_run(const char* name, LoadStats& s, const Acknowledged& acks, const Check& c, double cpu_ms) {
  size_t failed = 0, lost = 0;
  for (auto& k : s.kinds) {
    failed += k.failed;
    lost += k.lost;
  }
  std::printf("| %s | %.0f | %.1f | %.1f | %.3f | %zu | %zu | %zu | %zu | %s |\n", name, s.per_second(),
              s.percentile(0.5), s.percentile(0.99), cpu_ms, failed, lost, acks.total(), c.missing,
              c.integrity.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const LoadOptions options = read_load_options(argc, argv, {200, 10, 32, PELLAM_SERVER_BINARY});
  const auto connections = static_cast<size_t>(options.connections);
  const auto slow = static_cast<size_t>(options.slow);
  const double seconds = options.seconds;
  const std::string& binary = options.binary;
  std::string dir = make_temp_folder("pellam-soak-bench");
  const std::string password = "bench-pw";
  int status = 0;
  try {
    ServerProcess server(binary, dir);
    server.seed_demo(password);
    int port = server.start();
    auto session = sign_in(port, password);

    Load load;
    load.org = session.org;
    load.cookie = session.cookie;
    {
      // The office's cases, for reads and writes.
      LoadClient one(port);
      one.run(1, 0, [&](size_t, uint64_t) {
        return Request::get(0, "/api/crm/cases?status=all&organizationId=" + load.org, load.cookie);
      }, [&](const Request&, int, std::string_view body) {
        for (auto& c : json::parse(body)) load.case_ids.push_back(c.at("id"));
      });
      if (load.case_ids.empty()) throw std::runtime_error("the demo office has no cases");
    }
    std::string content(4096, 'x');
    load.upload_body = multipart(content);
    load.upload_size = static_cast<int64_t>(content.size());

    std::printf("| run | requests/s | p50 ms | p99 ms | server CPU ms/request | refused | lost | acknowledged writes | "
                "missing | integrity |\n|---|---|---|---|---|---|---|---|---|---|\n");
    auto next = [&](size_t conn, uint64_t seq) { return load.make(conn, seq); };
    std::vector<std::pair<std::string, LoadStats>> by_kind;
    for (bool with_slow : {false, true}) {
      Acknowledged acks;
      LoadClient client(port);
      double cpu0 = server.cpu_seconds();
      LoadStats stats;
      {
        std::unique_ptr<SlowClients> slowpokes;
        if (with_slow) slowpokes = std::make_unique<SlowClients>(port, slow);
        stats = client.run(connections, seconds, next, [&](const Request& r, int st, std::string_view body) {
          record(acks, r, st, body, load.upload_size);
        });
      }
      double cpu_ms = (server.cpu_seconds() - cpu0) * 1000 / static_cast<double>(std::max<size_t>(1, stats.answered()));
      auto c = check(server.db_path(), server.data_dir(), acks);
      std::string name = with_slow ? "mix, " + std::to_string(slow) + " slow clients" : "mix";
      print_run(name.c_str(), stats, acks, c, cpu_ms);
      if (c.missing || c.integrity != "ok") status = 1;
      by_kind.emplace_back(name, std::move(stats));
    }

    // The server killed half-way through the same load, then served again on
    // the same data and port.
    {
      Acknowledged acks;
      LoadClient client(port);
      std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
        server.kill_hard();
        server.start(port);
      });
      auto stats = client.run(connections, seconds, next, [&](const Request& r, int st, std::string_view body) {
        record(acks, r, st, body, load.upload_size);
      });
      killer.join();
      server.stop();
      auto c = check(server.db_path(), server.data_dir(), acks);
      print_run("mix, server killed half-way", stats, acks, c, 0);
      if (c.missing || c.integrity != "ok") status = 1;
    }

    std::printf("\n| request | run | answered | p50 ms | p99 ms |\n|---|---|---|---|---|\n");
    for (auto& [name, stats] : by_kind)
      for (size_t k = 0; k < stats.kinds.size(); ++k)
        std::printf("| %s | %s | %zu | %.1f | %.1f |\n", kKindNames[k], name.c_str(), stats.kinds[k].ms.size(),
                    stats.kinds[k].percentile(0.5), stats.kinds[k].percentile(0.99));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pellam-server-soak-bench: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}
