#pragma once
// The sidecar's vector index requests: /vector/store, /vector/search and
// /vector/delete. Passages of a document's text and meta text are embedded by
// the model server and kept in an SQLite file inside the folder the request
// names; searches compare by cosine similarity. Safe to call from many
// request threads at once.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "sidecar/vector/index_cache.h"

namespace kestrova::sidecar {

class VectorService {
 public:
  // `default_ollama_url` serves requests without `ollama_url` (empty: Ollama's own default).
  explicit VectorService(std::string default_ollama_url);

  // Replaces the document's passages with those of `text` (pages from
  // `page_offsets`) and of `meta_text` (no page). Answers {document_id, chunks}.
  nlohmann::ordered_json store(const nlohmann::json& body);

  // The `top_k` passages nearest to `query`, best first, within `archive_ids`
  // or `archive_id` when given: [{documentId, archiveId, filename,
  // archiveName, excerpt, page (0: unknown), score}]. An index folder
  // without a file answers [].
  nlohmann::ordered_json search(const nlohmann::json& body);

  // Removes the document's passages. Answers {document_id, deleted}.
  nlohmann::ordered_json remove(const nlohmann::json& body);

  // Every call throws RequestError: 400 for a bad body, 502 when the model
  // server fails; DbError when the index file fails.

 private:
  std::string default_ollama_url_;
  IndexCache cache_;
  std::mutex write_mutex_;  // one writer at a time in the process
};

}  // namespace kestrova::sidecar
