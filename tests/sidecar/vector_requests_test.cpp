/*
 * Tests the readers that turn a store, search or delete JSON body into a request struct or throw
 * RequestError. Each case starts from one of two valid base bodies and adds, replaces or removes
 * one member through with and without, so a failure points at that member alone. The second
 * argument of the store and search readers is a default URL, used when the body has no ollama_url.
 */
#include "sidecar/vector/vector_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "sidecar/request_error.h"

namespace kestrova::sidecar {
namespace {

using Json = nlohmann::json;

Json store_body() {
  return {{"document_id", "d1"}, {"archive_id", "a1"},
          {"filename", "f.pdf"}, {"archive_name", ""},
          {"text", "some text"}, {"db_path", "/root/.vectors"},
          {"model", "bge-m3"},   {"ollama_url", "http://127.0.0.1:11434/"}};
}

Json search_body() {
  return {{"query", "q"},
          {"db_path", "/root/.vectors/"},
          {"model", "bge-m3"},
          {"top_k", 5},
          {"ollama_url", "http://h:1"}};
}

// Takes the body by value, so the base body built by the caller is left unchanged.
Json with(Json body, const std::string& key, Json value) {
  body[key] = std::move(value);
  return body;
}

Json without(Json body, const std::string& key) {
  body.erase(key);
  return body;
}

TEST(VectorRequests, RefusesBadBodiesWith400) {
  // The length 8 is what keeps the embedded NUL. Built from the literal alone, the string would
  // end at the NUL and the path would be just "/root/".
  const std::string nul_path("/root/\0x", 8);
  struct Case {
    std::string_view name;
    std::function<void()> read;
  };
  // Each helper wraps a body in a closure, so building the cases array runs no reader. Only
  // c.read() in the loop does, inside the try.
  const auto store = [](Json body) { return [body] { read_store_request(body, ""); }; };
  const auto search = [](Json body) { return [body] { read_search_request(body, ""); }; };
  const auto remove = [](Json body) { return [body] { read_delete_request(body); }; };
  const Case cases[] = {
      {"store body not an object", store(Json::array())},
      {"store without document_id", store(without(store_body(), "document_id"))},
      {"store with empty archive_id", store(with(store_body(), "archive_id", ""))},
      {"store without filename", store(without(store_body(), "filename"))},
      {"store text null", store(with(store_body(), "text", nullptr))},
      {"store without model", store(without(store_body(), "model"))},
      {"store relative db_path", store(with(store_body(), "db_path", "root/.vectors"))},
      {"store db_path with NUL", store(with(store_body(), "db_path", nul_path))},
      {"store ollama_url of another scheme", store(with(store_body(), "ollama_url", "ftp://h"))},
      {"store page_offsets not a list", store(with(store_body(), "page_offsets", "0,10"))},
      {"store page_offsets descending", store(with(store_body(), "page_offsets", {0, 10, 5}))},
      {"store page_offsets negative", store(with(store_body(), "page_offsets", {-1}))},
      {"store page_offsets fraction", store(with(store_body(), "page_offsets", {0, 1.5}))},
      {"store meta_text a number", store(with(store_body(), "meta_text", 3))},
      {"search without query", search(without(search_body(), "query"))},
      {"search top_k negative", search(with(search_body(), "top_k", -1))},
      {"search top_k fraction", search(with(search_body(), "top_k", 2.5))},
      {"search top_k text", search(with(search_body(), "top_k", "5"))},
      {"search archive_ids not a list", search(with(search_body(), "archive_ids", "a1"))},
      {"search archive_ids holding a number", search(with(search_body(), "archive_ids", {1}))},
      {"search archive_id a number", search(with(search_body(), "archive_id", 1))},
      {"search without db_path", search(without(search_body(), "db_path"))},
      {"delete without document_id", remove(Json{{"db_path", "/root/.vectors"}})},
      {"delete without db_path", remove(Json{{"document_id", "d1"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.read();
      // Only RequestError is caught, so a reader that lets another exception through, such as a
      // JSON type error, fails the test instead of giving 400.
      ADD_FAILURE() << "accepted";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), 400);
    }
  }
}

TEST(VectorRequests, ReadsAStoreBody) {
  const auto request = read_store_request(
      with(with(store_body(), "page_offsets", {0, 0, 12}), "meta_text", "Title"), "http://d:1");
  EXPECT_EQ(request.labels.document_id, "d1");
  // An empty archive_name is kept as it is, while an empty archive_id is refused with 400.
  EXPECT_EQ(request.labels.archive_name, "");
  EXPECT_EQ(request.folder.string(), "/root/.vectors");
  // The body's URL wins over the default passed in, and its trailing slash is dropped.
  EXPECT_EQ(request.server_url, "http://127.0.0.1:11434");
  EXPECT_EQ(request.page_offsets, (std::vector<int64_t>{0, 0, 12}));
  EXPECT_EQ(request.meta_text, "Title");
  const auto plain = read_store_request(
      with(without(store_body(), "ollama_url"), "meta_text", nullptr), "http://d:1/");
  // With no ollama_url in the body, the default is used, also without its trailing slash. A null
  // meta_text reads as an empty string.
  EXPECT_EQ(plain.server_url, "http://d:1");
  EXPECT_TRUE(plain.page_offsets.empty());
  EXPECT_EQ(plain.meta_text, "");
  // An empty ollama_url counts as none. With an empty default too, the built-in
  // kFallbackModelServer is used.
  EXPECT_EQ(read_store_request(with(store_body(), "ollama_url", ""), "").server_url,
            kFallbackModelServer);
}

TEST(VectorRequests, ReadsTheArchiveFilterOfASearch) {
  using Filter = std::optional<std::vector<std::string>>;
  struct Case {
    std::string_view name;
    Json body;
    Filter want;
  };
  // archive_ids decides when it holds at least one id. Otherwise a non-empty archive_id becomes a
  // one-item filter, and with neither the filter is nullopt, which VectorIndex::nearest treats as
  // every archive.
  const Case cases[] = {
      {"neither", search_body(), std::nullopt},
      {"a list wins over one id",
       with(with(search_body(), "archive_ids", {"a1", "a2"}), "archive_id", "a3"),
       Filter{{"a1", "a2"}}},
      {"an empty list gives way to one id",
       with(with(search_body(), "archive_ids", Json::array()), "archive_id", "a3"), Filter{{"a3"}}},
      {"null list and null id",
       with(with(search_body(), "archive_ids", nullptr), "archive_id", nullptr), std::nullopt},
      {"an empty id", with(search_body(), "archive_id", ""), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_search_request(c.body, "").archive_ids, c.want);
  }
  const auto request = read_search_request(search_body(), "");
  // The trailing slash of db_path is dropped here as well.
  EXPECT_EQ(request.folder.string(), "/root/.vectors");
  EXPECT_EQ(request.top_k, 5u);
  // top_k defaults to 10 when absent. A very large value is clamped to kMaxTopK, not refused. Only
  // negative, fractional or text values give 400, as tested above.
  EXPECT_EQ(read_search_request(without(search_body(), "top_k"), "").top_k, 10u);
  EXPECT_EQ(read_search_request(with(search_body(), "top_k", 1000000), "").top_k, kMaxTopK);
}

}  // namespace
}  // namespace kestrova::sidecar
