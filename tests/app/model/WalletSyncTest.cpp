/*
 * Tests the model's wallet syncing against a fake server that gives canned responses and an
 * adjustable latency. The cases cover adding wallets, one sync per wallet at a time, a removal or
 * a contract change during a sync, parallel reads, staleness, and contract addresses. Each test
 * loads the model, adds wallets and seeds their holdings. It then calls WalletSync's callback
 * methods and waits on a Completion before checking the library state, the notice and how many
 * GraphQL reads reached the server. The fixture's add() turns addWallet's callback into a returned
 * outcome.
 */
#include "tests/app/model/ModelHarness.hpp"
#include "tests/support/LibraryFixtures.hpp"

#include "core/base/TavoluneError.hpp"
#include "tests/support/ModelEdits.hpp"

namespace tavolune {
namespace {

using testsupport::CannedResponse;
using testsupport::Completion;
using testsupport::ModelHarness;
using testsupport::RecordedRequest;
using testsupport::tezosAddress;
using testsupport::waitForSignal;

class SyncingWallets : public ModelHarness {
 protected:
  // Counts every POST to the GraphQL path since the test began; the tests use it as the number of
  // wallet reads.
  std::size_t objktReads() const { return server.requests("POST", "/v3/graphql").size(); }

  WalletSync::AddWalletOutcome add(const std::string& text, WalletRole role) {
    WalletSync::AddWalletOutcome outcome;
    Completion done;
    model->walletSync().addWallet(text, role, [&outcome, cb = done.callback()](WalletSync::AddWalletOutcome o) {
      outcome = o;
      cb();
    });
    // If the wait times out, the test fails here, but a default-constructed outcome is still
    // returned.
    EXPECT_TRUE(done.wait());
    return outcome;
  }
};

TEST_F(SyncingWallets, AddingWallets) {
  auto& m = loadedModel();
  const std::string evm = "0xAbCdEf0123456789aBcDeF0123456789AbCdEf01";
  // The stubbed reverse lookup for this address is what gives the wallet its "ada.eth" label.
  server.on("GET", "/ens/resolve/" + evm, CannedResponse::json(R"({"name":"ada.eth"})"));

  auto first = add(evm, WalletRole::collector);
  EXPECT_FALSE(first.error);
  ASSERT_EQ(m.state().wallets.size(), 1u);
  const Wallet added = m.state().wallets[0];
  EXPECT_EQ(added.label, "ada.eth");
  EXPECT_EQ(added.input, evm);
  // No holdings were seeded for this address, so the first read counts zero works.
  EXPECT_EQ(first.count, 0u);

  // The same address in other letters and the same role: read again, nothing added.
  QSignalSpy syncing(&m.walletSync(), &WalletSync::syncingWalletsChanged);
  const auto again = add(testsupport::lowered(evm), WalletRole::collector);
  // Two signals, because the wallet enters the syncing set and then leaves it.
  EXPECT_EQ(syncing.count(), 2);  // started and finished
  EXPECT_EQ(m.state().wallets.size(), 1u);
  EXPECT_EQ(m.state().wallets[0].label, "ada.eth");
  // The repeated add reports the existing wallet's re-read count, which is its ownerships or zero
  // when it has none.
  EXPECT_EQ(again.count, m.state().ownerships.contains(added.id) ? m.state().ownerships.at(added.id).size() : 0u);

  // The other role is another wallet; without a name it is labelled by its address.
  holds(tezosAddress('a'), {"1", "2"});
  EXPECT_EQ(add(tezosAddress('a'), WalletRole::artist).count, 0u);  // an artist's creations, none here
  EXPECT_EQ(add(tezosAddress('a'), WalletRole::collector).count, 2u);
  // Three wallets, because the artist and collector roles on the same address each make one.
  ASSERT_EQ(m.state().wallets.size(), 3u);
  EXPECT_EQ(m.state().wallets[2].label, "tz1VSU\u2026jcaa");

  // A name that resolves to nothing throws and changes nothing.
  const auto failed = add("nobody.eth", WalletRole::collector);
  ASSERT_TRUE(failed.error);
  EXPECT_THROW(std::rethrow_exception(failed.error), TavoluneError);
  EXPECT_EQ(m.state().wallets.size(), 3u);
  // A failed add still leaves the syncing set empty.
  EXPECT_TRUE(m.walletSync().syncingWallets().empty());
}

TEST_F(SyncingWallets, OneSyncAtATimePerWalletAndNoticesOnlyWhenNothingWasRead) {
  auto& m = loadedModel();
  const auto w = addTezos('a', "Mine");
  QSignalSpy syncing(&m.walletSync(), &WalletSync::syncingWalletsChanged);

  Completion unknown;
  m.walletSync().sync(Uuid::random(), unknown.callback());
  // An unknown id calls back at once, before sync returns, and emits no signal.
  EXPECT_EQ(unknown.calls, 1);
  EXPECT_TRUE(syncing.isEmpty());

  // Both Tezos services fail: nothing read, so the notice says why.
  latencyMs = 100;
  Completion first, second;
  m.walletSync().sync(w.id, first.callback());
  m.walletSync().sync(w.id, second.callback());
  EXPECT_EQ(second.calls, 1);  // dropped, not queued
  EXPECT_TRUE(m.walletSync().syncingWallets().contains(w.id));
  ASSERT_TRUE(first.wait());
  EXPECT_TRUE(m.walletSync().syncingWallets().empty());
  // Two syncs were asked for, yet only one read reached the server.
  EXPECT_EQ(objktReads(), 1u);
  ASSERT_TRUE(m.notice());
  EXPECT_TRUE(m.notice()->starts_with("Mine: Tezos: ")) << *m.notice();
  ASSERT_TRUE(m.state().wallets[0].lastError);

  // A read that finds works leaves the notice alone; a dismissed one stays gone.
  m.setNotice(std::nullopt);
  latencyMs = 0;
  holds(w.address, {"1"});
  DesktopChanges changes(m);
  Completion third;
  m.walletSync().sync(w.id, third.callback());
  ASSERT_TRUE(third.wait());
  EXPECT_FALSE(m.notice());
  // changes() counts desktop notifications; the one new artwork makes one.
  EXPECT_EQ(changes(), 1);
  EXPECT_EQ(m.visibleArtworks().size(), 1u);

  // Nothing added or removed: saved, but the desktop is not told.
  Completion fourth;
  m.walletSync().sync(w.id, fourth.callback());
  ASSERT_TRUE(fourth.wait());
  EXPECT_EQ(changes(), 1);
}

TEST_F(SyncingWallets, AWalletRemovedWhileItSyncsKeepsNothing) {
  auto& m = loadedModel();
  const auto w = addTezos('a');
  holds(w.address, {"1", "2"});
  latencyMs = 150;
  Completion done;
  m.walletSync().sync(w.id, done.callback());
  // Waits until the read has reached the server, so the removal lands while the sync is in flight.
  ASSERT_TRUE(server.waitForRequests(1));
  seedLibrary(m, [id = w.id](LibraryState& s) { s.removeWallet(id); });
  // Scheduling a save and then flushing writes the library to disk before it is compared.
  m.scheduleSave();
  ASSERT_TRUE(done.wait());
  m.flush();
  EXPECT_TRUE(m.state().artworks.empty());
  EXPECT_TRUE(m.state().ownerships.empty());
  EXPECT_TRUE(m.walletSync().syncingWallets().empty());
  // The copy on disk matches memory, so the late sync result was not written back.
  testsupport::expectSameLibrary(onDisk(), m.state());
}

TEST_F(SyncingWallets, AContractChangedWhileTheWalletSyncsIsFollowedByOneMoreSync) {
  auto& m = loadedModel();
  const auto w = addTezos('a');
  holds(w.address, {"1"});
  latencyMs = 100;
  Completion first, added;
  m.walletSync().sync(w.id, first.callback());
  ASSERT_TRUE(server.waitForRequests(1));
  // Surrounding spaces, the newline and the capitals are dropped from what is stored, as the check
  // below shows.
  m.walletSync().addCollectionContract(" KT:0x" + std::string(40, 'A') + "\n", w.id, added.callback());
  ASSERT_TRUE(added.wait());
  EXPECT_EQ(first.calls, 1);
  // One read was already in flight, and the contract change adds one more; the first callback
  // still runs only once.
  EXPECT_EQ(objktReads(), 2u);
  EXPECT_EQ(m.state().wallets[0].collectionContracts, std::vector<std::string>{"kt:0x" + std::string(40, 'a')});
}

TEST_F(SyncingWallets, SyncAllReadsAtMostThreeWalletsAtOnce) {
  auto& m = loadedModel();
  for (char tag : {'a', 'b', 'c', 'd', 'e', 'f', 'g'}) holds(addTezos(tag).address, {std::string(1, tag)});
  // The 60 ms latency keeps reads overlapping long enough to measure how many run at once.
  latencyMs = 60;
  overlapAtLeast = 3;
  Completion done;
  m.walletSync().syncAll(done.callback());
  // All seven wallets are marked syncing at once, although at most three read at a time.
  EXPECT_EQ(m.walletSync().syncingWallets().size(), 7u);
  ASSERT_TRUE(done.wait());
  EXPECT_EQ(objktReads(), 7u);
  EXPECT_EQ(m.state().artworks.size(), 7u);
  EXPECT_EQ(maxInFlight.load(), 3);
  EXPECT_TRUE(m.walletSync().syncingWallets().empty());
}

TEST_F(SyncingWallets, StaleMeansNeverSyncedOrMoreThanSixHoursAgo) {
  auto& m = loadedModel();
  struct Row {
    char tag;
    std::optional<std::chrono::seconds> age;
    bool stale;
  };
  // 21,600 s is exactly six hours, which is not stale; one second more is. A negative age puts
  // lastSync in the future, which is not stale either.
  const std::vector<Row> rows{{'a', std::nullopt, true},
                              {'b', std::chrono::seconds(21'600), false},
                              {'c', std::chrono::seconds(21'601), true},
                              {'d', std::chrono::seconds(-60), false}};
  for (const auto& row : rows) {
    const auto w = addTezos(row.tag);
    holds(w.address, {});
    // back() is the wallet just added, so each seeded time lands on its own row.
    if (row.age) seedLibrary(m, [id = w.id, at = clock - *row.age](LibraryState& s) { s.wallets.back().lastSync = at; });
  }
  Completion done;
  m.walletSync().syncStale(done.callback());
  ASSERT_TRUE(done.wait());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& synced = m.state().wallets[i].lastSync;
    // A seeded wallet counts as resynced if its lastSync changed; the never-synced one counts as
    // resynced if it has any lastSync at all.
    const bool resynced = rows[i].age ? synced != clock - *rows[i].age : synced.has_value();
    EXPECT_EQ(resynced, rows[i].stale) << rows[i].tag;
  }
  // Two reads: wallets a and c.
  EXPECT_EQ(objktReads(), 2u);

  // Nothing stale: nothing read.
  Completion none;
  // With the clock an hour earlier, b is five hours old and every other wallet's age is negative,
  // so none is stale.
  clock = clock - std::chrono::hours(1);
  m.walletSync().syncStale(none.callback());
  // With nothing stale, the callback runs before syncStale returns and no read is made.
  EXPECT_EQ(none.calls, 1);
  EXPECT_EQ(objktReads(), 2u);
}

TEST(CollectionContracts, Validation) {
  const std::string hex40(40, 'a');
  struct Row {
    std::string text;
    std::optional<std::string> stored;
  };
  const std::vector<Row> rows{
      {"0x" + hex40, "0x" + hex40},
      {"  0x" + std::string(40, 'F') + "\n", "0x" + std::string(40, 'f')},
      {"Base:0x" + hex40, "base:0x" + hex40},
      {"0x" + std::string(39, 'a'), std::nullopt},
      {"0x" + std::string(41, 'a'), std::nullopt},
      {hex40, std::nullopt},
      {"b4se:0x" + hex40, std::nullopt},
      {"0x" + std::string(39, 'a') + "g", std::nullopt},
      {"0x" + hex40 + "\n0x" + hex40, std::nullopt},
  };
  // A valid address is 40 hex digits after 0x, with an optional letters-only prefix before a
  // colon; the result is trimmed and lowercased. Digits in the prefix, a missing 0x, a wrong
  // length, a non-hex character or two lines are rejected.
  for (const auto& row : rows) EXPECT_EQ(WalletSync::normalizedContract(row.text), row.stored) << row.text;
}

TEST_F(SyncingWallets, ContractsAreAddedOnceRemovedExactlyAndRejectedWithANotice) {
  auto& m = loadedModel();
  const auto w = addTezos('a');
  holds(w.address, {});
  const std::string contract = "0x" + std::string(40, 'b');
  for (int i = 0; i < 2; ++i) {
    Completion done;
    m.walletSync().addCollectionContract(contract, w.id, done.callback());
    ASSERT_TRUE(done.wait());
  }
  EXPECT_EQ(m.state().wallets[0].collectionContracts, std::vector<std::string>{contract});
  // The duplicate is stored once, but each add still saves and syncs, hence two reads.
  EXPECT_EQ(objktReads(), 2u);  // the duplicate still saves and syncs

  Completion rejected;
  m.walletSync().addCollectionContract("0x123", w.id, rejected.callback());
  // An invalid address only sets the notice; no read is made.
  EXPECT_EQ(m.notice(), "Invalid contract address.");
  EXPECT_EQ(objktReads(), 2u);

  Completion other, removed;
  // The uppercase text does not match the stored lowercase address, and nothing is removed.
  m.walletSync().removeCollectionContract("0x" + std::string(40, 'B'), w.id, other.callback());
  ASSERT_TRUE(other.wait());
  EXPECT_EQ(m.state().wallets[0].collectionContracts, std::vector<std::string>{contract});
  m.walletSync().removeCollectionContract(contract, w.id, removed.callback());
  ASSERT_TRUE(removed.wait());
  EXPECT_EQ(m.state().wallets[0].collectionContracts, std::vector<std::string>{});
}

}  // namespace
}  // namespace tavolune
