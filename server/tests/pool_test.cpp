// The server's worker pool under concurrent clients: reads and writes from
// several connections at once all succeed, each write is there afterwards,
// and (in the ThreadSanitizer build) the shared paths run without a race.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "test_server.h"

namespace pellam::testing {
namespace {

TEST(WorkerPool, ConcurrentClientsReadAndWriteWithoutLosingAnything) {
  TestServer server;
  Client first(server.port());
  first.sign_in("demo@pellam.test");
  const auto org = first.org("riverside");
  const auto me = first.get("/api/me").body["user"]["id"].get<std::string>();

  // Six clients with five rounds each save 30 cases. Raising either number also raises the hits
  // that the single search answer at the end must hold.
  constexpr int kClients = 6;
  constexpr int kRounds = 5;
  // Every thread waits here until the last one has arrived, so the requests overlap instead of the
  // first client finishing before the last has started.
  std::latch start(kClients);
  std::atomic<int> failures{0};
  // Sized before the threads start and never resized. Thread `t` appends only to `created[t]`, so
  // no lock is needed.
  std::vector<std::vector<std::string>> created(kClients);
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    // `t` is captured by value because the loop goes on changing it; everything else is shared by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      Client client(server.port());
      client.cookie = first.cookie;  // one session, many connections
      // Reports the failure and carries on, so one bad reply does not hide later ones. The counter
      // is atomic because all the threads share it.
      auto expect = [&](const Reply& r, int status) {
        if (r.status != status) {
          ++failures;
          ADD_FAILURE() << "client " << t << ": " << r.status << " " << r.raw;
        }
      };
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        auto made = client.send("POST", scoped("/api/crm/cases", org),
                                {{"title", "Zorbulate check " + std::to_string(t) + "-" + std::to_string(round)},
                                 {"contactMethod", "phone"},
                                 {"assignedToUserId", me},
                                 {"constituent", {{"firstName", "Pool"}, {"lastName", "Tester"}}}});
        expect(made, 201);
        // Without an id the follow-up requests make no sense. The missing case is caught again by
        // the size check after the join.
        if (made.status != 201) continue;
        auto id = made.body["id"].get<std::string>();
        created[t].push_back(id);
        expect(client.send("POST", scoped("/api/crm/cases/" + id + "/notes", org), {{"body", "Checked"}}), 201);
        expect(client.send("PATCH", scoped("/api/crm/cases/" + id, org), {{"status", "review"}}), 200);
        expect(client.get(scoped("/api/crm/cases/" + id, org)), 200);
        expect(client.get(scoped("/api/crm/inbox/views", org)), 200);
        // Other clients are still saving, so the number of hits is not known yet and only the
        // status is checked.
        expect(client.get(scoped("/api/crm/search/cases?q=zorbulate&view=my_queue&assignee=" + me, org)), 200);
      }
    });
  }
  // `created` may be read only after the join, which also guarantees that every write has been
  // answered.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);

  for (int t = 0; t < kClients; ++t) {
    ASSERT_EQ(created[t].size(), static_cast<size_t>(kRounds)) << "client " << t;
    for (auto& id : created[t]) {
      auto detail = first.get(scoped("/api/crm/cases/" + id, org)).body;
      EXPECT_EQ(detail["case"]["status"], "review") << id;
      // Each case was given one note and one change of status, so any other number means that a
      // write was lost or applied twice.
      EXPECT_EQ(detail["notes"].size(), 1u) << id;
      EXPECT_EQ(detail["statusEvents"].size(), 1u) << id;
    }
  }
  // All the cases are assigned to the signed-in user and share the made-up word, so nothing from
  // the demo data can add to the 30 hits.
  auto search = first.get(scoped("/api/crm/search/cases?q=zorbulate&view=my_queue&assignee=" + me, org));
  EXPECT_EQ(search.body["hits"].size(), static_cast<size_t>(kClients * kRounds));
}

}  // namespace
}  // namespace pellam::testing
