/*
 * Tests OpenSeaProvider against a loopback server that stands in for the v2 API. The fixture
 * answers key requests itself and builds each provider over a key store in a temporary directory,
 * so the tests can count key POSTs apart from the other calls. The static mapping from an NFT
 * object to an owned artwork is checked through map. The listing calls (createdCollections,
 * listed, owned, collectionName) are driven by canned or sequenced responses to check paging,
 * cursors, limits, name caching, key renewal and how errors pass through. Assertions read the
 * server's recorded requests back for query strings, headers and counts.
 */
#include "core/indexers/OpenSeaProvider.hpp"
#include "tests/core/indexers/EVMTestSupport.hpp"
#include "tests/support/ExpectArtwork.hpp"
#include "tests/support/LoopbackServer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace tavolune;
using namespace tavolune::evmtest;
using namespace std::chrono_literals;
using tavolune::testsupport::CannedResponse;
using tavolune::testsupport::expectArtwork;
using tavolune::testsupport::LoopbackServer;
using tavolune::testsupport::RecordedRequest;
using ::testing::ElementsAre;

namespace {

using J = json::Json;
using CreatedCollection = OpenSeaProvider::CreatedCollection;

// An NFT object as the v2 API writes it.
J nft(const std::string& id, const std::string& collection = "field-notes", const std::string& contract = contractA) {
  // Both display fields are null, so the mapped work takes image_url as its image and its
  // thumbnail and has no animation, as noteWork expects; tests overwrite single fields to reach
  // the other branches.
  return J{{"identifier", id},
           {"collection", collection},
           {"contract", contract},
           {"token_standard", "erc721"},
           {"name", "Note #" + id},
           {"description", "A note"},
           {"image_url", "https://i.seadn.io/" + id + ".png"},
           {"display_image_url", nullptr},
           {"display_animation_url", nullptr},
           {"metadata_url", "ipfs://QmMeta/" + id},
           {"opensea_url", "https://opensea.io/assets/ethereum/" + contract + "/" + id},
           {"updated_at", "2024-05-01T12:00:00.000000"},
           {"is_disabled", false},
           {"is_nsfw", false}};
}

class OpenSeaProviderTest : public ::testing::Test {
 protected:
  // Each key request gets a new key numbered from 1, so the X-API-KEY header shows which key a
  // request carried: key-1 before a renewal, key-2 after it.
  OpenSeaProviderTest() {
    server.onRequest("POST", "/api/v2/auth/keys", [this](const RecordedRequest&) {
      std::string key = "key-" + std::to_string(++issued);
      return CannedResponse::json(J{{"api_key", key}, {"expires_at", "2099-01-01T00:00:00.000Z"}}.dump());
    });
  }

  OpenSeaProvider provider() const {
    // The store keeps its key in the fixture's temporary directory and reads time from the fake
    // clock; the far expires_at given above keeps a key from expiring while a test runs.
    auto keys = std::make_shared<OpenSeaKeyStore>(dir.path() / "opensea-key.json", server.baseURL(), clock.clock());
    return OpenSeaProvider(quickClient(), keys, server.baseURL());
  }
  std::size_t keyRequests() const { return server.requests("POST", "/api/v2/auth/keys").size(); }
  // This counts every recorded request except key POSTs. For example, two listing GETs plus one
  // key POST give 3 - 1 = 2.
  std::size_t gets() const { return server.requests().size() - keyRequests(); }

  TempDir dir;
  std::atomic<int> issued{0};  // counted by the server's threads: outlives it
  LoopbackServer server;
  FakeClock clock;
  // The collection passed to map and listed: its chain gives the "base:" prefix of mapped ids, and
  // its slug gives the listing path.
  CreatedCollection notes{.slug = "field-notes", .name = "Field Notes", .chain = Chain::base, .contract = contractA};
};

// Chain names match case-sensitively. Both "matic" and "polygon" read as polygon, but polygon is
// written back as "matic"; tezos has no identifier.
TEST(OpenSeaChains, Identifiers) {
  EXPECT_EQ(OpenSeaProvider::chain("matic"), Chain::polygon);
  EXPECT_EQ(OpenSeaProvider::chain("polygon"), Chain::polygon);
  EXPECT_EQ(OpenSeaProvider::chain("ethereum"), Chain::ethereum);
  EXPECT_EQ(OpenSeaProvider::chain("arbitrum"), Chain::arbitrum);
  EXPECT_FALSE(OpenSeaProvider::chain("Ethereum"));
  EXPECT_FALSE(OpenSeaProvider::chain("solana"));
  EXPECT_EQ(OpenSeaProvider::identifier(Chain::polygon), "matic");
  EXPECT_FALSE(OpenSeaProvider::identifier(Chain::tezos));
}

// What nft(id) maps to in the Field Notes collection on Base.
Artwork noteWork(const std::string& id) {
  // externalURL is opensea_url copied as given, so it says ethereum although the work is on Base;
  // editionNumber is the token id.
  return Artwork::make({.chain = Chain::base,
                        .contract = contractA,
                        .tokenId = id,
                        .title = "Note #" + id,
                        .collection = "Field Notes",
                        .platform = Platform::generic,
                        .mediaKind = MediaKind::image,
                        .imageURI = "https://i.seadn.io/" + id + ".png",
                        .thumbnailURI = "https://i.seadn.io/" + id + ".png",
                        .externalURL = "https://opensea.io/assets/ethereum/" + contractA + "/" + id,
                        .editionNumber = id,
                        .description = "A note"});
}

std::optional<OwnedArtwork> mapped(const J& item, const CreatedCollection& c,
                                   const std::optional<std::string>& artist = std::nullopt) {
  // The item goes through JSONValue::fromJson first, the form the provider's own pages pass to
  // map.
  return OpenSeaProvider::map(JSONValue::fromJson(item), c, artist);
}

TEST_F(OpenSeaProviderTest, MapReadsAnNFTObject) {
  auto plain = mapped(nft("7"), notes);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->quantity, 1);
  EXPECT_EQ(plain->artwork.id, "base:" + contractA + ":7");
  expectArtwork(plain->artwork, noteWork("7"));

  J disabled = nft("1");
  // is_disabled counts when it is the string "true" as well as when it is the boolean.
  disabled["is_disabled"] = "true";
  EXPECT_FALSE(mapped(disabled, notes));
  disabled["is_disabled"] = true;
  EXPECT_FALSE(mapped(disabled, notes));
  J noId = nft("1");
  noId.erase("identifier");
  EXPECT_FALSE(mapped(noId, notes));
  EXPECT_FALSE(mapped(J::object(), notes));

  // An integer identifier above 2^53 still comes out as its exact decimal token id. A blank name
  // falls back to "collection #id", and a missing contract falls back to the collection's
  // contract; the image URLs stay those of nft("1").
  J numeric = nft("1");
  numeric["identifier"] = 123456789012345678;
  numeric["name"] = "  ";
  numeric.erase("contract");
  auto n = noteWork("123456789012345678");
  n.title = "Field Notes #123456789012345678";
  n.imageURI = "https://i.seadn.io/1.png";
  n.thumbnailURI = "https://i.seadn.io/1.png";
  n.externalURL = "https://opensea.io/assets/ethereum/" + contractA + "/1";
  expectArtwork(mapped(numeric, notes)->artwork, n);

  // A mixed-case contract is lowercased, both in the field and inside the id.
  J upper = nft("2", "x", "0xABCDEF0000000000000000000000000000000001");
  auto u = mapped(upper, notes)->artwork;
  EXPECT_EQ(u.contract, "0xabcdef0000000000000000000000000000000001");
  EXPECT_EQ(u.id, "base:0xabcdef0000000000000000000000000000000001:2");
}

TEST_F(OpenSeaProviderTest, MapArtistsAndMedia) {
  CreatedCollection byline = notes;
  // With no artist passed, the artist is read from the text after " by " in the collection name.
  // An artist passed explicitly wins over it, and a name without " by " gives none.
  byline.name = "Waves by Studio K";
  EXPECT_EQ(mapped(nft("1"), byline)->artwork.artist, "Studio K");
  EXPECT_EQ(mapped(nft("1"), byline, "Ada")->artwork.artist, "Ada");
  EXPECT_FALSE(mapped(nft("1"), notes)->artwork.artist);

  // An animation_url ending in .png is not kept as an animation, so the work stays an image; its
  // Art Blocks host still sets the platform.
  J png = nft("1");
  png["animation_url"] = "https://generator.artblocks.io/still.png";
  auto still = noteWork("1");
  still.platform = Platform::artBlocks;  // decided before the URI was dropped
  expectArtwork(mapped(png, notes)->artwork, still);

  // display_animation_url is preferred over animation_url and makes the work generative, and
  // display_image_url replaces both the image and the thumbnail.
  J live = nft("1");
  live["animation_url"] = "https://example.org/a.mp4";
  live["display_animation_url"] = "https://example.org/live.html";
  live["display_image_url"] = "https://example.org/shown.png";
  auto shown = noteWork("1");
  shown.animationURI = "https://example.org/live.html";
  shown.mediaKind = MediaKind::generative;
  shown.imageURI = "https://example.org/shown.png";
  shown.thumbnailURI = "https://example.org/shown.png";
  expectArtwork(mapped(live, notes)->artwork, shown);

  J fx = nft("1");
  // The platform is also read from the opensea_url host.
  fx["opensea_url"] = "https://www.fxhash.xyz/gentk/1";
  EXPECT_EQ(mapped(fx, notes)->artwork.platform, Platform::fxhash);
}

TEST_F(OpenSeaProviderTest, RequestsCarryTheKeyAndRenewItOnceOn401) {
  // The first GET gets 401 and the second succeeds. The provider renews its key once and retries,
  // so the two GETs carry key-1 and key-2.
  server.onSequence("GET", "/api/v2/accounts/" + ownerA,
                    {CannedResponse::json("{}", 401), CannedResponse::json(R"({"address":"x"})")});
  auto os = provider();
  EXPECT_TRUE(os.createdCollections(ownerA).empty());  // no user name: no collections, no error
  auto gets = server.requests("GET", "/api/v2/accounts/" + ownerA);
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].header("X-API-KEY"), "key-1");
  EXPECT_EQ(gets[1].header("X-API-KEY"), "key-2");
  EXPECT_EQ(gets[0].header("Accept"), "application/json");
  EXPECT_EQ(keyRequests(), 2u);

  // A standing 401 gets one renewal (key-3) and one retry, then the 401 is raised instead of
  // renewing again.
  server.get("/api/v2/accounts/" + ownerA, "{}", 401);
  EXPECT_TRUE(tavoluneErrorOf([&] { os.createdCollections(ownerA); }).isHTTP(401));
  EXPECT_EQ(keyRequests(), 3u);

  server.resetRecords();
  server.get("/api/v2/accounts/" + ownerA, "{}", 403);
  EXPECT_TRUE(tavoluneErrorOf([&] { os.createdCollections(ownerA); }).isHTTP(403));
  // After resetRecords, a single recorded request means a 403 is raised with no key POST and no
  // retry.
  EXPECT_EQ(server.requestCount(), 1u);  // no renewal for 403
}

TEST_F(OpenSeaProviderTest, AKeyRefusalReachesNoEndpoint) {
  // Once the key endpoint answers 429, that error reaches both calls, and the two calls together
  // make a single key request and no GET.
  server.post("/api/v2/auth/keys", "{}", 429);
  auto os = provider();
  EXPECT_TRUE(tavoluneErrorOf([&] { os.owned(ownerA, Chain::ethereum); }).isHTTP(429));
  EXPECT_TRUE(tavoluneErrorOf([&] { os.listed(notes, std::nullopt, 10); }).isHTTP(429));
  EXPECT_EQ(gets(), 0u);
  EXPECT_EQ(keyRequests(), 1u);
}

TEST_F(OpenSeaProviderTest, CreatedCollectionsPageAndFilter) {
  // The username has a space and an ampersand, which the collection queries below must
  // percent-encode as %20 and %26.
  server.get("/api/v2/accounts/" + ownerA, R"({"address":"x","username":"ada & co"})");
  std::atomic<int> page{0};
  server.onRequest("GET", "/api/v2/collections", [&](const RecordedRequest& r) {
    J collections = J::array();
    int n = page++;
    if (n == 0) {
      collections.push_back({{"collection", "first"}, {"name", "First"},
                             {"contracts", J::array({{{"address", "0xAA"}, {"chain", "matic"}}})}});
      collections.push_back({{"collection", "nameless"},
                             {"contracts", J::array({{{"address", "0xBB"}, {"chain", "base"}}})}});
      collections.push_back({{"collection", "elsewhere"}, {"name", "Elsewhere"},
                             {"contracts", J::array({{{"address", "0xCC"}, {"chain", "solana"}},
                                                     {{"address", "0xDD"}, {"chain", "ethereum"}}})}});
      collections.push_back({{"collection", "empty"}, {"contracts", J::array({J::object()})}});
      collections.push_back({{"name", "no slug"}, {"contracts", J::array({{{"address", "0xEE"}, {"chain", "base"}}})}});
      return CannedResponse::json(J{{"collections", collections}, {"next", "c1"}}.dump());
    }
    EXPECT_EQ(r.param("next"), "c1");
    // A null next ends the paging after two requests; the second one carries the cursor from the
    // first.
    return CannedResponse::json(J{{"collections", J::array()}, {"next", nullptr}}.dump());
  });
  auto created = provider().createdCollections(ownerA);
  EXPECT_THAT(created, ElementsAre(CreatedCollection{"first", "First", Chain::polygon, "0xaa"},
                                   CreatedCollection{"nameless", "nameless", Chain::base, "0xbb"}));
  auto requests = server.requests("GET", "/api/v2/collections");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query, "creator_username=ada%20%26%20co&limit=100");
  EXPECT_EQ(requests[1].query, "creator_username=ada%20%26%20co&limit=100&next=c1");
}

TEST_F(OpenSeaProviderTest, CreatedCollectionsStopAfterThePageReachingFiveHundred) {
  server.get("/api/v2/accounts/" + ownerA, R"({"username":"ada"})");
  std::atomic<int> page{0};
  server.onRequest("GET", "/api/v2/collections", [&](const RecordedRequest&) {
    int n = page++;
    J collections = J::array();
    // Pages 0–3 hold 100 each, making 400, and page 4 holds 50, making 450. Page 5 brings the
    // total to 550, which passes 500, so paging stops after six requests and keeps that whole
    // page. The short page 4 does not end the paging; only the count does.
    int count = n < 4 ? 100 : (n == 4 ? 50 : 100);
    for (int i = 0; i < count; ++i) {
      collections.push_back({{"collection", "c" + std::to_string(n * 100 + i)},
                             {"contracts", J::array({{{"address", "0xAA"}, {"chain", "base"}}})}});
    }
    return CannedResponse::json(J{{"collections", collections}, {"next", "p" + std::to_string(n + 1)}}.dump());
  });
  EXPECT_EQ(provider().createdCollections(ownerA).size(), 550u);
  EXPECT_EQ(server.requests("GET", "/api/v2/collections").size(), 6u);
}

TEST_F(OpenSeaProviderTest, ListedReadsPagesUntilTheLimit) {
  std::atomic<int> page{0};
  server.onRequest("GET", "/api/v2/collection/field-notes/nfts", [&](const RecordedRequest& r) {
    int n = page++;
    EXPECT_EQ(r.param("limit"), "200");
    J nfts = J::array();
    for (int i = 0; i < 200; ++i) {
      J item = nft(std::to_string(n * 200 + i));
      // The first page maps to nothing, yet its cursor is still followed. Pages 1–10 give 200
      // each, reaching exactly 2000 in 11 requests, so the first result is token 200.
      if (n == 0) item["is_disabled"] = true;  // a page of nothing still leads on
      nfts.push_back(item);
    }
    return CannedResponse::json(J{{"nfts", nfts}, {"next", "n" + std::to_string(n + 1)}}.dump());
  });
  auto listed = provider().listed(notes, "Ada", 2000);
  EXPECT_EQ(server.requests("GET", "/api/v2/collection/field-notes/nfts").size(), 11u);
  ASSERT_EQ(listed.size(), 2000u);
  auto first = noteWork("200");
  first.artist = "Ada";
  expectArtwork(listed.front().owned.artwork, first);
  // listed returns each work with its metadata_url alongside, and with the artist passed in.
  EXPECT_EQ(listed.front().metadataURL, "ipfs://QmMeta/200");
}

TEST_F(OpenSeaProviderTest, ARepeatedCursorEndsAListing) {
  // Each answer repeats the cursor "same". The second request already used it, so paging stops
  // there with two copies of token 1; duplicates are not removed.
  server.get("/api/v2/collection/field-notes/nfts", J{{"nfts", J::array({nft("1")})}, {"next", "same"}}.dump());
  EXPECT_EQ(provider().listed(notes, std::nullopt, 2000).size(), 2u);
  EXPECT_EQ(gets(), 2u);
}

TEST_F(OpenSeaProviderTest, CollectionNamesAreCachedOnlyWhenFound) {
  server.onSequence("GET", "/api/v2/collections/field-notes",
                    {CannedResponse::json("{}", 500), CannedResponse::json(R"({"name":"Field Notes"})")});
  auto os = provider();
  // A 500 gives no name and is not cached. The next call fetches and caches the name, and both the
  // later call and the copy are served from that cache, for 2 GETs in all.
  EXPECT_FALSE(os.collectionName("field-notes"));
  EXPECT_EQ(os.collectionName("field-notes"), "Field Notes");
  EXPECT_EQ(os.collectionName("field-notes"), "Field Notes");
  auto copy = os;  // copies share the cache
  EXPECT_EQ(copy.collectionName("field-notes"), "Field Notes");
  EXPECT_EQ(gets(), 2u);

  // A slug is one path segment, whatever it holds.
  server.get("/api/v2/collections/odd?limit=1", R"({"name":"Odd"})");
  // The slug is percent-encoded into the path, so the recorded query is empty.
  EXPECT_EQ(os.collectionName("odd?limit=1"), "Odd");
  EXPECT_EQ(server.requests("GET", "/api/v2/collections/odd?limit=1").front().query, "");
}

TEST_F(OpenSeaProviderTest, OwnedListsEveryPageAndNamesEachCollectionOnce) {
  const std::string path = "/api/v2/chain/matic/account/" + ownerA + "/nfts";
  J noContract = nft("3");
  noContract.erase("contract");
  J noCollection = nft("4", "", "0xABCDEF0000000000000000000000000000000001");
  noCollection.erase("collection");
  server.onSequence("GET", path,
                    {CannedResponse::json(J{{"nfts", J::array({nft("1"), nft("2", "other")})}, {"next", "abc+/="}}.dump()),
                     CannedResponse::json(J{{"nfts", J::array({nft("5"), noContract, noCollection, 7})}}.dump())});
  server.get("/api/v2/collections/field-notes", R"({"name":"Field Notes"})");
  server.get("/api/v2/collections/other", "{}", 404);

  auto owned = provider().owned(ownerA, Chain::polygon);
  // Four of the six entries survive: noContract is dropped, having neither its own contract nor a
  // collection to take one from.
  ASSERT_EQ(owned.size(), 4u);
  EXPECT_EQ(owned[0].owned.artwork.collection, "Field Notes");
  // The chain comes from the one asked for, which is polygon, while the path spells it matic.
  EXPECT_EQ(owned[0].owned.artwork.chain, Chain::polygon);
  EXPECT_EQ(owned[0].metadataURL, "ipfs://QmMeta/1");
  // Collection "other" answers 404, so its name falls back to the slug.
  EXPECT_EQ(owned[1].owned.artwork.collection, "other");  // no name found: the slug
  EXPECT_EQ(owned[2].owned.artwork.tokenId, "5");
  expectArtwork(owned[3].owned.artwork,
                Artwork::make({.chain = Chain::polygon,
                               .contract = "0xabcdef0000000000000000000000000000000001",
                               .tokenId = "4",
                               .title = "Note #4",
                               .imageURI = "https://i.seadn.io/4.png",
                               .thumbnailURI = "https://i.seadn.io/4.png",
                               .externalURL = "https://opensea.io/assets/ethereum/0xABCDEF0000000000000000000000000000000001/4",
                               .editionNumber = "4",
                               .description = "A note"}));

  auto pages = server.requests("GET", path);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].query, "limit=200");
  EXPECT_EQ(pages[1].query, "limit=200&next=abc%2B/%3D");
  EXPECT_EQ(pages[1].param("next"), "abc+/=");
  // Tokens 1 and 5 share field-notes, but the name is fetched once per call.
  EXPECT_EQ(server.requests("GET", "/api/v2/collections/field-notes").size(), 1u);
}

TEST_F(OpenSeaProviderTest, OwnedStopsAtTenThousandEntries) {
  const std::string path = "/api/v2/chain/ethereum/account/" + ownerA + "/nfts";
  std::atomic<int> page{0};
  J nfts = J::array();
  // Every page holds 200 and always has a next cursor, so the cap of 10,000 entries ends the
  // listing after 50 requests.
  for (int i = 0; i < 200; ++i) nfts.push_back(nft(std::to_string(i)));
  server.onRequest("GET", path, [&](const RecordedRequest&) {
    return CannedResponse::json(J{{"nfts", nfts}, {"next", "p" + std::to_string(++page)}}.dump());
  });
  server.get("/api/v2/collections/field-notes", R"({"name":"Field Notes"})");
  auto os = provider();
  EXPECT_EQ(os.owned(ownerA, Chain::ethereum).size(), 10'000u);
  EXPECT_EQ(server.requests("GET", path).size(), 50u);

  server.resetRecords();
  // Tezos has no OpenSea identifier, so the result is empty without any request.
  EXPECT_TRUE(os.owned(ownerA, Chain::tezos).empty());
  // An owner that is not a plain address, such as this path-like string or an ENS-style name, is
  // rejected as invalid input before any request is made.
  EXPECT_EQ(tavoluneErrorOf([&] { os.owned("0x12/../../accounts", Chain::ethereum); }).kind(),
            TavoluneError::Kind::invalidInput);
  EXPECT_EQ(tavoluneErrorOf([&] { os.createdCollections("ada.eth"); }).kind(), TavoluneError::Kind::invalidInput);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OpenSeaProviderTest, APageFailureFailsTheWholeListing) {
  const std::string path = "/api/v2/chain/base/account/" + ownerA + "/nfts";
  // The first page succeeds and the second fails. The 502 is raised, and the entries from the
  // first page are not returned.
  server.onSequence("GET", path,
                    {CannedResponse::json(J{{"nfts", J::array({nft("1")})}, {"next", "p"}}.dump()),
                     CannedResponse::json("{}", 502)});
  EXPECT_TRUE(tavoluneErrorOf([&] { provider().owned(ownerA, Chain::base); }).isHTTP(502));
}

}  // namespace
