#pragma once
// The SQLite file of the vector index inside the folder the page names: the
// passages of each document with their page, excerpt and vector (a BLOB of
// native 32-bit floats).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "sidecar/vector/vector_index.h"

namespace kestrova::sidecar {

// The index file's name inside its folder.
inline constexpr const char* kIndexFileName = "vector_index.sqlite";

struct DocumentLabels {
  std::string document_id;
  std::string archive_id;
  std::string filename;
  std::string archive_name;
};

struct StoredChunk {
  std::string excerpt;
  int64_t page = 0;
  std::vector<float> vector;
};

struct ChunkHit {
  DocumentLabels labels;
  std::string excerpt;
  int64_t page = 0;
};

// Opens the index file in `folder`, creating the folder (not its parent, the
// storage root), the file and its table when `create`; answers nothing when
// the file is not there and `create` is false. Throws RequestError 400 when
// `folder` names something other than a folder, 503 when its parent is not
// there ("The storage folder ... is not available: is its drive connected?"),
// 500 when it cannot be made, DbError when the file cannot be opened.
std::optional<db::Db> open_index_file(const std::filesystem::path& folder, bool create);

// Replaces every passage of the document with `chunks`, as one change.
void replace_document_chunks(const db::Db& db, const DocumentLabels& labels,
                             const std::string& model, const std::vector<StoredChunk>& chunks);

// Removes every passage of the document; answers how many there were.
int64_t delete_document_chunks(const db::Db& db, const std::string& document_id);

// Every passage's vector, for searching.
std::shared_ptr<const VectorIndex> load_vector_index(const db::Db& db);

// The passage stored under `row_id`, or nothing when it is gone.
std::optional<ChunkHit> read_chunk(const db::Db& db, int64_t row_id);

}  // namespace kestrova::sidecar
