#include "synthetic_library.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>

#include "db/connection.h"
#include "db/queries/field_value_index.h"
#include "db/queries/fts_queries.h"
#include "db/schema.h"
#include "db/sqlite.h"
#include "utils/json_columns.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::bench {
namespace fs = std::filesystem;
namespace {

constexpr const char* kArchiveTypes[] = {"person", "company", "case", "custom"};
// Half the archives follow a built-in template, so the missing-document lists
// have work to do; the others have none.
constexpr const char* kArchiveTemplates[] = {"immigration-client", nullptr, "legal-case", nullptr};

std::string folder_name(const LibraryShape& shape) {
  // The version moves whenever what a library holds changes, so no stale one is used.
  return "library-v8-" + std::to_string(shape.archives) + "-" + std::to_string(shape.documents) +
         "-" + std::to_string(shape.words_per_document) + "-" + std::to_string(shape.seed);
}

// Who an archive is about, as its documents name them.
struct Holder {
  std::string archive_id;
  std::string name;
  std::string email;
  std::string id_number;
};

std::vector<Holder> add_archives(const db::Db& db, Corpus& corpus, int count) {
  std::vector<Holder> holders;
  const std::string now = now_rfc3339();
  for (int i = 0; i < count; ++i) {
    const bool person = i % 3 != 1;
    holders.push_back({new_uuid_v4(), person ? corpus.person_name() : corpus.company_name(),
                       corpus.email(), corpus.id_number()});
    const Holder& holder = holders.back();
    db::execute(db,
                "INSERT INTO archives (id, name, type, fields, tags, template_id, created_at, "
                "updated_at) VALUES (?1, ?2, ?3, ?4, '[]', ?5, ?6, ?6)",
                holder.archive_id, holder.name, kArchiveTypes[i % 4],
                Json{{"email", holder.email}}.dump(),
                kArchiveTemplates[i % 4] ? std::optional<std::string>(kArchiveTemplates[i % 4])
                                         : std::nullopt,
                now);
  }
  return holders;
}

Json found(const std::string& value) {
  return {{"value", value}, {"confidence", 0.9}, {"needsReview", false}};
}

// The fields a reading finds: the holder's name and another party's, half the
// time the holder's e-mail address, a third of the time their id number, and
// dates and an amount.
std::string extracted_fields(Corpus& corpus, const Holder& holder) {
  auto& random = corpus.random();
  const std::string other = random() % 2 ? corpus.person_name() : corpus.company_name();
  Json fields = {{"names", {found(holder.name), found(other)}},
                 {"emails", Json::array()},
                 {"phones", Json::array()},
                 {"addresses", Json::array()},
                 {"idNumbers", Json::array()},
                 {"dates", {found(corpus.date())}},
                 {"amounts", {found(corpus.amount())}}};
  if (random() % 2 == 0) fields["emails"].push_back(found(holder.email));
  if (random() % 3 == 0) fields["idNumbers"].push_back(found(holder.id_number));
  return fields.dump();
}

// As a document stands once read and classified: its text in its row and in
// the full-text index, its extracted fields in its row and in their index, and
// one in ten with an expiry date.
void add_document(const db::Db& db, Corpus& corpus, const Holder& holder, size_t words) {
  const std::string& archive_id = holder.archive_id;
  const std::string id = new_uuid_v4();
  const std::string type = corpus.document_type();
  const std::string filename = type + " " + corpus.date() + ".pdf";
  const std::string uploaded = now_rfc3339();
  const std::string text = corpus.document_text(corpus.language(), words);
  const std::optional<std::string> expiry =
      corpus.random()() % 10 == 0 ? std::optional(corpus.date()) : std::nullopt;
  db::execute(db,
              "INSERT INTO documents (id, filename, relative_path, file_type, mime_type, "
              "size_bytes, file_hash, ocr_text, ocr_status, document_type, uploaded_at, summary, "
              "expiry_date, extracted_fields) "
              "VALUES (?1, ?2, ?3, 'pdf', 'application/pdf', ?4, ?5, ?6, 'done', ?7, ?8, ?9, ?10, "
              "?11)",
              id, filename, archive_id + "/" + id + ".pdf",
              static_cast<int64_t>(50000 + corpus.random()() % 500000), id, text, type, uploaded,
              corpus.document_text(corpus.language(), 12), expiry,
              extracted_fields(corpus, holder));
  db::execute(
      db, "INSERT INTO archive_documents (archive_id, document_id, added_at) VALUES (?1, ?2, ?3)",
      archive_id, id, uploaded);
  db::add_document_fts(db, id, text);
  db::index_field_values(db, id);
}

db::Db new_database(const fs::path& file, const fs::path& storage_root) {
  fs::create_directories(storage_root);
  db::Db db = db::open_db(file.string(), std::nullopt);
  db::run_migrations(db);
  db::execute(db, "UPDATE settings SET value = ?1 WHERE key = 'storage_root'",
              storage_root.string());
  return db;
}

void build(const fs::path& data_dir, const LibraryShape& shape, SyntheticLibrary& library) {
  db::Db db = new_database(data_dir / "kestrova.db.part", library.storage_root);
  Corpus corpus(shape.seed);
  db::execute(db, "BEGIN");
  const auto archives = add_archives(db, corpus, shape.archives);
  // The documents' files are not written, but their folders are: a storage
  // folder that shows nothing while the library lists files is a drive that
  // is not connected.
  for (const Holder& holder : archives)
    fs::create_directories(library.storage_root / holder.archive_id);
  for (int i = 0; i < shape.documents; ++i) {
    add_document(db, corpus, archives[corpus.random()() % archives.size()],
                 shape.words_per_document);
  }
  db::execute(db, "COMMIT");
  db::execute(db, "PRAGMA optimize");
}

}  // namespace

SyntheticLibrary library_for(const fs::path& cache_dir, const LibraryShape& shape) {
  SyntheticLibrary library;
  library.data_dir = cache_dir / folder_name(shape);
  library.storage_root = library.data_dir / "storage";
  const fs::path database = library.data_dir / "kestrova.db";
  if (!fs::exists(database)) {
    fs::remove_all(library.data_dir);
    fs::create_directories(library.data_dir);
    build(library.data_dir, shape, library);
    fs::rename(library.data_dir / "kestrova.db.part", database);
  }
  db::Db db = db::open_db(database.string(), std::nullopt);
  const auto text = [](const db::Statement& row) { return row.text(0); };
  library.archive_ids = db::query_all(db, "SELECT id FROM archives ORDER BY rowid", text);
  library.some_document_ids = db::query_all(
      db, "SELECT id FROM documents WHERE rowid % (SELECT count(*) / 100 + 1 FROM documents) = 0",
      text);
  // Queries come from a corpus of the same seed, so the names and ids exist.
  Corpus corpus(shape.seed);
  for (int i = 0; i < 200; ++i) corpus.document_text(Language::kEnglish, 40);
  library.queries = corpus.queries(300);
  return library;
}

std::string make_empty_library(const fs::path& data_dir) {
  db::Db db = new_database(data_dir / "kestrova.db", data_dir / "storage");
  Corpus corpus(1);
  const std::string id = add_archives(db, corpus, 1).front().archive_id;
  fs::create_directories(data_dir / "storage" / id);
  return id;
}

std::vector<fs::path> make_files(const fs::path& folder, int count, uint64_t seed) {
  fs::create_directories(folder);
  std::mt19937_64 random(seed);
  std::lognormal_distribution<double> size_kib(5.0, 1.0);  // median about 150 KiB
  Corpus corpus(seed, 5000);
  std::vector<fs::path> paths;
  for (int i = 0; i < count; ++i) {
    const size_t bytes =
        std::clamp<size_t>(static_cast<size_t>(size_kib(random) * 1024), 2048, 8u << 20);
    // Text at the head, noise after it, as scans and PDFs carry.
    std::string content = corpus.document_text(corpus.language(), 200);
    content.resize(bytes);
    for (size_t j = std::min(content.size(), size_t{1500}); j < content.size(); j += 8) {
      const uint64_t r = random();
      std::memcpy(&content[j], &r, std::min<size_t>(8, content.size() - j));
    }
    paths.push_back(folder / ("file-" + std::to_string(i) + (i % 3 ? ".pdf" : ".jpg")));
    std::ofstream(paths.back(), std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  return paths;
}

}  // namespace kestrova::bench
