/*
 * Drives VectorService end to end against a fake model server that records each request it
 * receives to a file in the test's temporary folder. The fixture builds store and search bodies
 * for one index folder and calls store, search and remove directly, turning a RequestError into
 * its status for checks. The tests cover ranking, archive filtering, deletion, replacement on a
 * repeated store and the pages of hits. They also cover which model server is used, the codes for
 * model-server, path and full-disk failures, and concurrent use from several threads.
 */
#include "sidecar/vector/vector_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sidecar/reply.h"
#include "sidecar/request_error.h"
#include "sidecar/vector/index_file.h"
#include "support/full_disk_vfs.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kPassport =
    "Passport renewal application for Marie Dupont. The passport expires next spring and the "
    "renewal form is attached.";
constexpr const char* kInvoice =
    "Invoice for office rent of March: monthly rent paid by bank transfer, total 1 250 euros.";
constexpr const char* kContract = "本劳动合同由甲乙双方签订，劳动合同期限三年，工资每月支付。";

class VectorServiceTest : public ::testing::Test {
 protected:
  Json store_body(const std::string& document_id, const std::string& archive_id,
                  const std::string& text) const {
    return {{"document_id", document_id},
            {"archive_id", archive_id},
            {"filename", document_id + ".pdf"},
            {"archive_name", "Archive " + archive_id},
            {"text", text},
            {"db_path", folder_.string()},
            {"model", "bge-m3"}};
  }

  Json search_body(const std::string& query) const {
    return {{"query", query}, {"db_path", folder_.string()}, {"model", "bge-m3"}, {"top_k", 10}};
  }

  // The document ids of the hits, best first.
  std::vector<std::string> documents_found(const Json& body) {
    std::vector<std::string> ids;
    // Each hit is an object, and at throws if one lacks documentId.
    for (const auto& hit : service_.search(body)) ids.push_back(hit.at("documentId"));
    return ids;
  }

  void store_three_documents() {
    service_.store(store_body("passport", "a1", kPassport));
    service_.store(store_body("invoice", "a2", kInvoice));
    service_.store(store_body("contract", "a2", kContract));
  }

  // Returns 200 when the call does not throw. Any exception other than RequestError propagates and
  // fails the test.
  static int status_of(const std::function<void()>& call) {
    try {
      call();
    } catch (const RequestError& e) {
      return e.status();
    }
    return 200;
  }

  kestrova::testing::TempDir root_;
  // Nothing creates this folder in the fixture. Stores create it under root_, while searches and
  // removes on a missing folder leave it absent.
  fs::path folder_ = root_ / ".vectors";
  fs::path record_ = root_ / "requests.ndjson";
  // Declaration order matters: record_ must exist before the fake server is built with it, and
  // service_ takes the server's URL, so both are declared after the paths.
  kestrova::testing::FakeModelServer model_server_{R"({"record": ")" + record_.string() + R"("})"};
  // The fake's URL is the service's default model server, so bodies without ollama_url reach the
  // fake.
  VectorService service_{model_server_.url()};
};

TEST_F(VectorServiceTest, SearchAnswersTheDocumentWhoseTextIsNearestFirst) {
  store_three_documents();
  struct Case {
    const char* query;
    const char* want_first;
  };
  const Case cases[] = {
      {"passport renewal form", "passport"},
      {"monthly office rent invoice", "invoice"},
      {"劳动合同期限", "contract"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto found = documents_found(search_body(c.query));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), c.want_first);
  }
  const auto hits = service_.search(search_body("passport renewal form"));
  // The hit's own score is copied into the expected object, so every other field is compared
  // exactly. That includes page 0 for a store sent without page_offsets.
  EXPECT_EQ(hits[0], nlohmann::ordered_json({{"documentId", "passport"},
                                             {"archiveId", "a1"},
                                             {"filename", "passport.pdf"},
                                             {"archiveName", "Archive a1"},
                                             {"excerpt", kPassport},
                                             {"page", 0},
                                             {"score", hits[0]["score"]}}));
  // Each score is at most the one before it, which is the best-first order.
  for (size_t i = 1; i < hits.size(); ++i)
    EXPECT_GE(hits[i - 1]["score"].get<double>(), hits[i]["score"].get<double>());
}

TEST_F(VectorServiceTest, SearchKeepsToTheArchiveFilter) {
  store_three_documents();
  struct Case {
    const char* name;
    Json filter;
    std::vector<std::string> allowed;
  };
  const Case cases[] = {
      {"one archive id", {{"archive_id", "a2"}}, {"invoice", "contract"}},
      {"a list of archives", {{"archive_ids", {"a1"}}}, {"passport"}},
      {"a list wins over one id", {{"archive_ids", {"a1"}}, {"archive_id", "a2"}}, {"passport"}},
      {"an archive without documents", {{"archive_id", "a9"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json body = search_body("passport renewal form");
    body.update(c.filter);
    const auto found = documents_found(body);
    // Hits are checked only for emptiness and for coming from allowed archives, not for their
    // order. A case with allowed documents must still return at least one hit.
    EXPECT_EQ(found.empty(), c.allowed.empty());
    for (const auto& id : found)
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), id), c.allowed.end()) << id;
  }
}

TEST_F(VectorServiceTest, DeleteRemovesTheDocumentFromLaterSearches) {
  store_three_documents();
  ASSERT_EQ(documents_found(search_body("passport renewal form")).front(), "passport");
  const auto reply = service_.remove({{"document_id", "passport"}, {"db_path", folder_.string()}});
  EXPECT_EQ(reply["deleted"], 1);
  const auto found = documents_found(search_body("passport renewal form"));
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(std::find(found.begin(), found.end(), "passport"), found.end());
  // A second remove of the same id finds nothing and answers 0 without failing.
  EXPECT_EQ(
      service_.remove({{"document_id", "passport"}, {"db_path", folder_.string()}})["deleted"], 0);
}

TEST_F(VectorServiceTest, StoreReplacesTheDocumentsPassagesAndLaterSearchesSeeIt) {
  service_.store(store_body("doc", "a1", kInvoice));
  ASSERT_EQ(documents_found(search_body("monthly office rent invoice")),
            std::vector<std::string>{"doc"});
  // Storing doc again replaces its invoice passage. After other is added, only two hits remain and
  // neither carries the invoice text.
  service_.store(store_body("doc", "a1", kPassport));
  service_.store(store_body("other", "a1", kContract));
  const auto hits = service_.search(search_body("monthly office rent invoice"));
  ASSERT_EQ(hits.size(), 2u);
  for (const auto& hit : hits) EXPECT_NE(hit["excerpt"], kInvoice);
}

TEST_F(VectorServiceTest, HitsCarryThePageOfTheirPassageAndMetaTextHasNone) {
  const std::string page_one = "Cover letter about the garden shed and the roses.\n";
  const std::string page_two = "Tax return for 2023 with deductions for the home office.";
  Json body = store_body("tax", "a1", page_one + page_two);
  body["page_offsets"] = {0, page_one.size()};  // ASCII: bytes are UTF-16 units
  body["meta_text"] = "Title: Household paperwork";
  const auto stored = service_.store(body);
  // Three chunks: one for each page and one for meta_text, whose hits report page 0. Pages count
  // from 1. The page one excerpt lacks its trailing newline, so passage text comes back trimmed.
  EXPECT_EQ(stored["chunks"], 3);
  struct Case {
    const char* query;
    int page;
    std::string excerpt;
  };
  const Case cases[] = {
      {"tax return deductions", 2, page_two},
      {"garden shed roses", 1, "Cover letter about the garden shed and the roses."},
      {"household paperwork title", 0, "Title: Household paperwork"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto hits = service_.search(search_body(c.query));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0]["page"], c.page);
    EXPECT_EQ(hits[0]["excerpt"], c.excerpt);
  }
}

TEST_F(VectorServiceTest, EmbedsWithTheRequestsModelAtTheRequestsServerElseTheDefault) {
  service_.store(store_body("passport", "a1", kPassport));
  std::vector<Json> embeds;
  // Each recorded line is a JSON object with path and body, and the body is itself JSON text,
  // hence the second parse below.
  std::istringstream recorded(kestrova::testing::read_file(record_));
  for (std::string line; std::getline(recorded, line);)
    if (Json::parse(line)["path"] == "/api/embed") embeds.push_back(Json::parse(line));
  // Exactly one embed call, for the single passage of the store, since no search has run yet.
  ASSERT_EQ(embeds.size(), 1u);
  EXPECT_EQ(Json::parse(embeds[0]["body"].get<std::string>()),
            Json({{"model", "bge-m3"}, {"input", {kPassport}}}));

  const std::string elsewhere =
      "http://127.0.0.1:" + std::to_string(kestrova::testing::unused_loopback_port());
  Json body = search_body("passport");
  body["ollama_url"] = elsewhere;
  // An unused loopback port in the request's ollama_url overrides the service default, and the
  // search fails with 502.
  EXPECT_EQ(status_of([&] { service_.search(body); }), 502);
  // The working URL with a trailing slash is accepted, and the passport stored above is found.
  body["ollama_url"] = model_server_.url() + "/";
  EXPECT_EQ(documents_found(body), std::vector<std::string>{"passport"});
}

TEST_F(VectorServiceTest, ModelServerFailuresAnswer502AndKeepTheIndex) {
  service_.store(store_body("passport", "a1", kPassport));
  Json unknown_model = store_body("invoice", "a1", kInvoice);
  unknown_model["model"] = "nomic-embed-text";
  // A model the fake does not serve, and a server that is not listening, both give 502.
  EXPECT_EQ(status_of([&] { service_.store(unknown_model); }), 502);
  Json unreachable = store_body("passport", "a1", kInvoice);
  unreachable["ollama_url"] =
      "http://127.0.0.1:" + std::to_string(kestrova::testing::unused_loopback_port());
  EXPECT_EQ(status_of([&] { service_.store(unreachable); }), 502);
  const auto hits = service_.search(search_body("passport renewal form"));
  ASSERT_EQ(hits.size(), 1u);
  // The excerpt is still the passport text, so the failed store under the id passport did not
  // remove its earlier passage.
  EXPECT_EQ(hits[0]["excerpt"], kPassport);
}

TEST_F(VectorServiceTest, AFolderWithoutIndexAnswersNothingAndStaysEmpty) {
  EXPECT_EQ(service_.search(search_body("anything")), nlohmann::ordered_json::array());
  EXPECT_EQ(service_.remove({{"document_id", "d"}, {"db_path", folder_.string()}})["deleted"], 0);
  // Neither the search nor the remove on a missing index creates the folder. Only the store below
  // does.
  EXPECT_FALSE(fs::exists(folder_));
  service_.store(store_body("passport", "a1", kPassport));
  EXPECT_TRUE(fs::exists(folder_ / kIndexFileName));
  Json no_hits = search_body("passport");
  no_hits["top_k"] = 0;
  // top_k 0 gives an empty list even with a stored document.
  EXPECT_EQ(service_.search(no_hits), nlohmann::ordered_json::array());
}

TEST_F(VectorServiceTest, ADbPathThatIsAFileAnswers400) {
  kestrova::testing::write_file(root_ / "file", "x");
  Json body = store_body("passport", "a1", kPassport);
  body["db_path"] = (root_ / "file").string();
  // A db_path that exists as a regular file is refused as a bad request, for a store and for a
  // search alike.
  EXPECT_EQ(status_of([&] { service_.store(body); }), 400);
  Json search = search_body("x");
  search["db_path"] = (root_ / "file").string();
  EXPECT_EQ(status_of([&] { service_.search(search); }), 400);
}

TEST_F(VectorServiceTest, AStorageRootThatIsNotThereIsNeverMade) {
  const fs::path unplugged = root_ / "unplugged";
  Json body = store_body("passport", "a1", kPassport);
  body["db_path"] = (unplugged / ".vectors").string();
  try {
    service_.store(body);
    ADD_FAILURE() << "stored under a missing root";
  } catch (const RequestError& e) {
    // The status is 503, and the message names the missing root, not the index folder under it.
    EXPECT_EQ(e.status(), 503);
    EXPECT_STREQ(e.what(), ("The storage folder " + unplugged.string() +
                            " is not available: is its drive connected?")
                               .c_str());
  }
  // The root is still absent after the refused store, so nothing was created under it.
  EXPECT_FALSE(fs::exists(unplugged));
}

// What the engine reports on a full disk is answered as a full disk: a store
// whose new index file cannot grow, and a store or a search that cannot map
// its log's index. The index outlives it: once there is room again, stores
// succeed and the documents stored before are found.
TEST_F(VectorServiceTest, AFullDiskIsSaidAsSuchAndTheIndexOutlivesIt) {
  service_.store(store_body("passport", "a1", kPassport));
  Json new_index = store_body("invoice", "a2", kInvoice);
  // This second index folder sits under a root that exists, so the full disk hits the creation of
  // a new index file rather than the missing-root 503.
  new_index["db_path"] = (root_ / "other" / ".vectors").string();
  fs::create_directories(root_ / "other");
  struct Case {
    std::string name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"store into a new index", [&] { service_.store(new_index); }},
      {"store", [&] { service_.store(store_body("invoice", "a2", kInvoice)); }},
      {"search", [&] { service_.search(search_body("passport renewal")); }},
  };
  {
    // full lives only within this block. Inside it each store and search must fail with 507, and
    // after the block the same store succeeds.
    const kestrova::testing::FullDiskVfs full;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      Reply reply{200, {}};
      try {
        c.call();
      } catch (...) {
        // failure_reply maps whatever was thrown to a status and body, so this also checks how the
        // storage error is turned into 507.
        reply = failure_reply(std::current_exception());
      }
      EXPECT_EQ(reply.status, 507);
      EXPECT_EQ(reply.body["error"],
                "the disk that holds the vector index is full: No space left on device (os error "
                "28)");
    }
  }
  // The invoice store that failed above now succeeds, and the passport stored before the full disk
  // is still found.
  service_.store(store_body("invoice", "a2", kInvoice));
  EXPECT_EQ(documents_found(search_body("passport renewal form")).front(), "passport");
  EXPECT_EQ(documents_found(search_body("office rent invoice")).front(), "invoice");
}

TEST_F(VectorServiceTest, ServesStoresAndSearchesFromManyThreadsAtOnce) {
  const std::vector<std::string> words = {"apricot",    "blueberry", "cherry", "damson",
                                          "elderberry", "fig",       "grape",  "huckleberry"};
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (const auto& word : words) {
    // word is captured by copy, so each thread keeps its own string. service_ and failures are
    // shared by reference.
    threads.emplace_back([&, word] {
      try {
        service_.store(
            store_body(word, "a1", "A note about " + word + " jam and " + word + " pie."));
        service_.search(search_body(word));
      } catch (const std::exception&) {
        // Failures are counted rather than asserted inside the threads, so every thread finishes
        // before the single check below.
        ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  for (const auto& word : words) {
    SCOPED_TRACE(word);
    // After all threads finish, each word's document must rank first for its own word. So no
    // concurrent store lost another's passages.
    EXPECT_EQ(documents_found(search_body(word + " jam " + word + " pie")).front(), word);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
