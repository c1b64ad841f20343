/*
 * Stores and reads the vector index's passages in a SQLite file inside one folder. open_index_file
 * checks or makes the folder, opens the file with write-ahead logging and a busy wait and, when
 * creating, makes the chunks table; the other functions take that open connection. Passages are
 * written per document, replacing that document's earlier ones, and read back either all at once
 * as vectors for searching or one row at a time by id.
 */
#include "sidecar/vector/index_file.h"

#include <cstring>
#include <system_error>

#include "sidecar/request_error.h"
#include "utils/errors.h"
#include "utils/storage_folder.h"

namespace kestrova::sidecar {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSchema = R"(
  CREATE TABLE IF NOT EXISTS chunks (
    id INTEGER PRIMARY KEY,
    document_id TEXT NOT NULL,
    archive_id TEXT NOT NULL,
    filename TEXT NOT NULL,
    archive_name TEXT NOT NULL,
    model TEXT NOT NULL,
    chunk_index INTEGER NOT NULL,
    page INTEGER NOT NULL,
    excerpt TEXT NOT NULL,
    vector BLOB NOT NULL
  );
  CREATE INDEX IF NOT EXISTS chunks_by_document ON chunks (document_id);)";

void require_folder(const fs::path& folder, bool create) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) throw RequestError(400, "db_path must name a folder");
    return;
  }
  // A missing folder is no error without create; open_index_file then finds no file and answers
  // nothing.
  if (!create) return;
  // Only the index's own folder is made: the storage root above it is never
  // made again, or a drive that is not mounted would be replaced by the disk
  // beneath.
  const fs::path root = folder.parent_path();
  // With an error code, is_directory answers false on failure too, so a root that cannot be read
  // counts as missing.
  if (!fs::is_directory(root, ec))
    throw RequestError(503, StorageRootMissing(root.string()).what());
  fs::create_directory(folder, ec);
  if (ec) throw RequestError(500, "cannot create the index folder: " + os_error_text(ec.value()));
}

void prepare_connection(const db::Db& db) {
  // Another request may be writing; wait for it rather than fail.
  db.exec("PRAGMA busy_timeout = 10000");
  // Write-ahead logging lets searches read while another request writes.
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA synchronous = NORMAL");
}

// Copied out, since SQLite promises no alignment for a BLOB's bytes.
void read_floats(std::string_view bytes, std::vector<float>& out) {
  // The byte count is divided by four, rounding down; e.g. a 3072-byte blob gives 768 floats, and
  // any trailing partial float is left out.
  out.resize(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
}

}  // namespace

std::optional<db::Db> open_index_file(const fs::path& folder, bool create) {
  require_folder(folder, create);
  const fs::path file = folder / kIndexFileName;
  std::error_code ec;
  if (!create && !fs::exists(file, ec)) return std::nullopt;
  db::Db db = db::Db::open(file.string());
  prepare_connection(db);
  // Only creating opens run the schema; IF NOT EXISTS makes that harmless on an existing file,
  // while a plain open relies on the file already holding the table.
  if (create) db.exec(kSchema);
  return db;
}

void replace_document_chunks(const db::Db& db, const DocumentLabels& labels,
                             const std::string& model, const std::vector<StoredChunk>& chunks) {
  static constexpr std::string_view kInsert = R"(
    INSERT INTO chunks (document_id, archive_id, filename, archive_name, model, chunk_index, page,
                        excerpt, vector)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))";
  // The delete and every insert sit inside one savepoint, released only after the last insert.
  db::Savepoint savepoint(db, "replace_document_chunks");
  db::execute(db, "DELETE FROM chunks WHERE document_id = ?1", labels.document_id);
  db::Statement insert(db, kInsert);
  for (size_t i = 0; i < chunks.size(); ++i) {
    const StoredChunk& chunk = chunks[i];
    insert.reset();
    // chunk_index is the passage's position in `chunks`, from 0; parameters 1 to 8 bind in order,
    // and the vector goes to 9 as raw native-order bytes, four per float.
    insert.bind_all(labels.document_id, labels.archive_id, labels.filename, labels.archive_name,
                    model, static_cast<int64_t>(i), chunk.page, chunk.excerpt);
    insert.bind_blob(9, chunk.vector.data(), chunk.vector.size() * sizeof(float));
    insert.run();
  }
  savepoint.release();
}

int64_t delete_document_chunks(const db::Db& db, const std::string& document_id) {
  return db::execute(db, "DELETE FROM chunks WHERE document_id = ?1", document_id);
}

std::shared_ptr<const VectorIndex> load_vector_index(const db::Db& db) {
  auto index = std::make_shared<VectorIndex>();
  // ORDER BY id makes the index's add order follow row ids, which nearest uses to settle equal
  // scores in favour of the earlier row.
  db::Statement rows(db, "SELECT id, archive_id, model, vector FROM chunks ORDER BY id");
  std::vector<float> vector;
  while (rows.step()) {
    // The buffer is reused for every row; add copies its values into the index, so overwriting it
    // on the next row loses nothing.
    read_floats(rows.blob(3), vector);
    index->add(rows.int64(0), rows.text(1), rows.text(2), vector);
  }
  return index;
}

// The id comes from a search that may predate a delete, so a row that is gone answers nothing
// instead of failing.
std::optional<ChunkHit> read_chunk(const db::Db& db, int64_t row_id) {
  db::Statement row(db, R"(
    SELECT document_id, archive_id, filename, archive_name, excerpt, page
    FROM chunks WHERE id = ?1)");
  row.bind(1, row_id);
  if (!row.step()) return std::nullopt;
  return ChunkHit{{row.text(0), row.text(1), row.text(2), row.text(3)}, row.text(4), row.int64(5)};
}

}  // namespace kestrova::sidecar
