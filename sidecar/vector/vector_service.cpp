/*
 * Carries out the three vector requests against the index file in the folder a request names.
 * Store cuts the text and meta text into passages and embeds them all first. Only then does it
 * take the writer lock to replace the document's rows; remove takes the same lock. After either
 * write, the cached VectorIndex of that folder is dropped, so the next search reloads it from the
 * file. Search embeds the query, scans the cached index for the nearest rows and reads each row
 * back for its labels, excerpt and page.
 */
#include "sidecar/vector/vector_service.h"

#include <optional>
#include <utility>
#include <vector>

#include "sidecar/vector/embedding_client.h"
#include "sidecar/vector/index_file.h"
#include "sidecar/vector/text_chunks.h"
#include "sidecar/vector/vector_requests.h"

namespace kestrova::sidecar {

namespace {

std::vector<TextChunk> passages_of(const StoreRequest& request) {
  // Passages of the meta text come after those of the text and are cut without page offsets.
  std::vector<TextChunk> passages = chunk_text(request.text, request.page_offsets);
  for (auto& meta : chunk_text(request.meta_text, {})) passages.push_back(std::move(meta));
  return passages;
}

std::vector<StoredChunk> embedded(const StoreRequest& request, std::vector<TextChunk> passages) {
  std::vector<std::string> texts;
  for (const auto& passage : passages) texts.push_back(passage.text);
  // All passages go to the model server in one call.
  auto vectors = embed_texts(request.server_url, request.model, texts);
  std::vector<StoredChunk> chunks;
  // vectors is indexed by the passage's position, so the pairing relies on one vector per text, in
  // the order sent.
  for (size_t i = 0; i < passages.size(); ++i)
    chunks.push_back({std::move(passages[i].text), passages[i].page, std::move(vectors[i])});
  return chunks;
}

// The keys are camelCase here, while the store and remove answers use document_id.
nlohmann::ordered_json hit_json(const ChunkHit& hit, float score) {
  return {{"documentId", hit.labels.document_id},
          {"archiveId", hit.labels.archive_id},
          {"filename", hit.labels.filename},
          {"archiveName", hit.labels.archive_name},
          {"excerpt", hit.excerpt},
          {"page", hit.page},
          {"score", score}};
}

}  // namespace

VectorService::VectorService(std::string default_ollama_url)
    : default_ollama_url_(std::move(default_ollama_url)) {}

nlohmann::ordered_json VectorService::store(const nlohmann::json& body) {
  const StoreRequest request = read_store_request(body, default_ollama_url_);
  // count is taken before the passages are moved into embedded(), and it is what the answer
  // reports.
  std::vector<TextChunk> passages = passages_of(request);
  const size_t count = passages.size();
  // Embedding is the slow part; it runs before the file is touched.
  const std::vector<StoredChunk> chunks =
      count == 0 ? std::vector<StoredChunk>{} : embedded(request, std::move(passages));
  {
    std::lock_guard lock(write_mutex_);
    // With create set, the file is made when absent, and the optional is dereferenced without a
    // check.
    const std::optional<db::Db> db = open_index_file(request.folder, /*create=*/true);
    replace_document_chunks(*db, request.labels, request.model, chunks);
  }
  // Dropped after the lock is released. The key is the normalized folder string, the same one
  // search uses.
  cache_.drop(request.folder.string());
  return {{"document_id", request.labels.document_id}, {"chunks", count}};
}

nlohmann::ordered_json VectorService::search(const nlohmann::json& body) {
  const SearchRequest request = read_search_request(body, default_ollama_url_);
  auto hits = nlohmann::ordered_json::array();
  // Both checks run before the file is opened or the model server is called.
  if (request.top_k == 0 || request.query.empty()) return hits;
  const std::optional<db::Db> db = open_index_file(request.folder, /*create=*/false);
  // A folder with no index file answers [] rather than an error.
  if (!db) return hits;
  // The loader runs only when the folder's index is not cached. It uses the db opened just above,
  // captured by reference.
  const auto index = cache_.get(request.folder.string(), [&db] { return load_vector_index(*db); });
  if (index->size() == 0) return hits;
  // Embedding waits until the index is known to hold something, so an empty index costs no model
  // server call.
  const auto query = embed_texts(request.server_url, request.model, {request.query});
  for (const auto& scored :
       index->nearest(query.front(), request.model, request.archive_ids, request.top_k)) {
    // A row id that read_chunk no longer finds is passed over, so fewer than top_k hits may come
    // back.
    if (const auto hit = read_chunk(*db, scored.row_id))
      hits.push_back(hit_json(*hit, scored.score));
  }
  return hits;
}

nlohmann::ordered_json VectorService::remove(const nlohmann::json& body) {
  const DeleteRequest request = read_delete_request(body);
  int64_t deleted = 0;
  {
    std::lock_guard lock(write_mutex_);
    const std::optional<db::Db> db = open_index_file(request.folder, /*create=*/false);
    // Without an index file, nothing is deleted and the answer says 0. The cache is dropped either
    // way.
    if (db) deleted = delete_document_chunks(*db, request.document_id);
  }
  cache_.drop(request.folder.string());
  return {{"document_id", request.document_id}, {"deleted", deleted}};
}

}  // namespace kestrova::sidecar
