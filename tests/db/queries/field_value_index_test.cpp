#include "db/queries/field_value_index.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "db/queries/document_queries.h"
#include "db/queries/purge_queries.h"
#include "db/schema.h"
#include "support/scoped_locale.h"
#include "support/test_library.h"
#include "utils/json_columns.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;
// (list, normal form, value)
using Row = std::tuple<std::string, std::string, std::string>;

class FieldValueIndex : public ::testing::Test {
 protected:
  std::vector<Row> rows_of(const std::string& document_id) {
    return query_all(
        library.db(),
        "SELECT list, normal_form, value FROM document_field_values WHERE document_id = ?1"
        " ORDER BY rowid",
        [](const Statement& st) {
          return Row{st.text(0), st.text(1), st.text(2)};
        },
        document_id);
  }

  TestLibrary library;
};

TEST_F(FieldValueIndex, FollowsEveryWriterOfADocumentsFields) {
  library.add_archive("a");
  library.add_document("a", "d");
  OcrUpdate reading;
  reading.id = "d";
  reading.status = "done";
  reading.text = "text";
  reading.fields = R"({"names":[{"value":"Jean  Tremblay"}],)"
                   R"("idNumbers":[{"value":"AB-12"},{"value":7}]})";
  update_document_ocr(library.db(), reading);
  EXPECT_EQ(rows_of("d"), (std::vector<Row>{{"idNumbers", "ab12", "AB-12"},
                                            {"names", "jeantremblay", "Jean  Tremblay"}}));

  // A reading that brings no fields keeps the stored ones.
  OcrUpdate started;
  started.id = "d";
  started.status = "processing";
  update_document_ocr(library.db(), started);
  EXPECT_EQ(rows_of("d").size(), 2u);
  // Each writer renewed the rows itself: none is left for the next start.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM field_values_outdated"), "0");

  update_document_fields(library.db(), "d", R"({"emails":[{"value":"Jean@Example.COM"}]})");
  EXPECT_EQ(rows_of("d"), (std::vector<Row>{{"emails", "jean@examplecom", "Jean@Example.COM"}}));

  update_document_fields(library.db(), "d", "{not json");
  EXPECT_TRUE(rows_of("d").empty());

  update_document_fields(library.db(), "d", R"({"names":[{"value":"Li Wei"}]})");
  delete_document_rows(library.db(), "d");
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM document_field_values"), "0");
}

TEST_F(FieldValueIndex, AnOlderLibraryGetsItFilledOnce) {
  library.add_archive("a");
  library.add_document("a", "d1");
  library.add_document("a", "d2");
  execute(library.db(), "DROP TABLE document_field_values");
  execute(
      library.db(),
      R"(UPDATE documents SET extracted_fields = '{"names":[{"value":"ΟΔΟΣ Α"}]}' WHERE id = 'd1')");
  execute(library.db(), R"(UPDATE documents SET extracted_fields = '[1]' WHERE id = 'd2')");

  run_migrations(library.db());
  run_migrations(library.db());

  EXPECT_EQ(rows_of("d1"), (std::vector<Row>{{"names", "οδοςα", "ΟΔΟΣ Α"}}));
  EXPECT_TRUE(rows_of("d2").empty());
}

TEST_F(FieldValueIndex, AdditionalFieldsAreListedByTheirKeyAndAnIndexWithoutThemIsFilledAgain) {
  library.add_archive("a");
  library.add_document("a", "d");
  update_document_fields(library.db(), "d",
                         R"({"additional":[{"key":"Employer_Name","field":{"value":"Acme Ltd"}},)"
                         R"({"key":"school","field":{"value":3}},{"field":{"value":"No key"}},)"
                         R"({"key":"city","value":"Lyon"}]})");
  const std::vector<Row> rows = {{"additional:employer_name", "acmeltd", "Acme Ltd"},
                                 {"additional", "lyon", "Lyon"}};
  EXPECT_EQ(rows_of("d"), rows);

  // As a library indexed before additional fields had rows: none of them,
  // and no index by list.
  execute(library.db(), "DELETE FROM document_field_values");
  execute(library.db(), "DROP INDEX idx_field_values_fact");
  run_migrations(library.db());
  run_migrations(library.db());
  EXPECT_EQ(rows_of("d"), rows);
}

// The window's process runs in the desktop's locale, Turkish included, where
// the C library lower-cases "I" to itself.
TEST_F(FieldValueIndex, KeysFoldAsUnderCUnderATurkishLocale) {
  const testing::ScopedLocale turkish(testing::kTurkishLocale);
  library.add_archive("a");
  for (const char* key : {"Institution", "INSTITUTION", "ÉCOLE"}) {
    SCOPED_TRACE(key);
    library.add_document("a", key);
    update_document_fields(
        library.db(), key,
        R"({"additional":[{"key":)" + Json(key).dump() + R"(,"field":{"value":"Acme"}}]})");
  }
  EXPECT_EQ(rows_of("Institution"), (std::vector<Row>{{"additional:institution", "acme", "Acme"}}));
  EXPECT_EQ(rows_of("INSTITUTION"), (std::vector<Row>{{"additional:institution", "acme", "Acme"}}));
  // Only ASCII is lowered, as it always was: a key's other letters keep their case.
  EXPECT_EQ(rows_of("ÉCOLE"), (std::vector<Row>{{"additional:École", "acme", "Acme"}}));
}

TEST_F(FieldValueIndex, ListsLeftWithCapitalsAreLoweredOnce) {
  library.add_archive("a");
  library.add_document("a", "d");
  update_document_fields(library.db(), "d",
                         R"({"additional":[{"key":"INSTITUTION","field":{"value":"Acme"}},)"
                         R"({"key":"ÉCOLE","field":{"value":"Lycée"}}],)"
                         R"("idNumbers":[{"value":"AB-12"}]})");
  // As a window under a Turkish locale wrote it.
  execute(library.db(),
          "UPDATE document_field_values SET list = 'additional:InstItutIon'"
          " WHERE list = 'additional:institution'");

  run_migrations(library.db());
  run_migrations(library.db());

  EXPECT_EQ(rows_of("d"), (std::vector<Row>{{"additional:institution", "acme", "Acme"},
                                            {"additional:École", "lycée", "Lycée"},
                                            {"idNumbers", "ab12", "AB-12"}}));
}

// What an older program leaves behind in a library of ours: fields written
// without rows (one that predates the index), and rows written again without
// the additional fields' (one that predates those rows).
class FieldsWrittenByAnOlderProgram : public FieldValueIndex {
 protected:
  void SetUp() override {
    library.add_archive("a");
    for (const char* id : {"kept", "changed", "rewritten"}) {
      library.add_document("a", id);
      update_document_fields(library.db(), id, kEmployer);
    }
    // A row no fields give: only a fill from every document drops it.
    execute(library.db(),
            "INSERT INTO document_field_values (document_id, list, normal_form, value)"
            " VALUES ('kept', 'names', 'marker', 'Marker')");
  }

  void write_as_an_older_program() {
    execute(library.db(), R"(UPDATE documents SET extracted_fields = ?1 WHERE id = 'changed')",
            kName);
    execute(library.db(), R"(INSERT INTO documents (id, filename, relative_path, file_type,
                               file_hash, uploaded_at, extracted_fields)
                             VALUES ('added', 'added.pdf', 'a/added.pdf', 'pdf', 'h', 't', ?1))",
            kName);
    execute(library.db(),
            "UPDATE documents SET extracted_fields = extracted_fields WHERE id = 'rewritten'");
    execute(library.db(),
            "DELETE FROM document_field_values"
            " WHERE document_id = 'rewritten' AND list LIKE 'additional:%'");
  }

  void expect_every_document_has_its_rows() {
    const std::vector<Row> employer = {{"additional:employer", "acmeltd", "Acme Ltd"}};
    const std::vector<Row> name = {{"names", "anabelima", "Ana Belima"}};
    EXPECT_EQ(rows_of("changed"), name);
    EXPECT_EQ(rows_of("added"), name);
    EXPECT_EQ(rows_of("rewritten"), employer);
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM field_values_outdated"), "0");
  }

  static constexpr const char* kEmployer =
      R"({"additional":[{"key":"Employer","field":{"value":"Acme Ltd"}}]})";
  static constexpr const char* kName = R"({"names":[{"value":"Ana Belima"}]})";
};

TEST_F(FieldsWrittenByAnOlderProgram, GetTheirRowsAtTheNextStartWithoutAFillOfTheWholeIndex) {
  write_as_an_older_program();
  run_migrations(library.db());
  expect_every_document_has_its_rows();
  EXPECT_EQ(rows_of("kept").size(), 2u) << "the whole index was filled again";
}

// A library kept by a program that listed no outdated documents may hold any
// number of them: it is filled whole, once.
TEST_F(FieldsWrittenByAnOlderProgram, FillTheWholeIndexOfALibraryThatListedNone) {
  for (const char* sql :
       {"DROP TRIGGER field_values_outdated_insert", "DROP TRIGGER field_values_outdated_update",
        "DROP TABLE field_values_outdated"})
    execute(library.db(), sql);
  write_as_an_older_program();
  run_migrations(library.db());
  expect_every_document_has_its_rows();
  EXPECT_EQ(rows_of("kept"), (std::vector<Row>{{"additional:employer", "acmeltd", "Acme Ltd"}}));
}

}  // namespace
}  // namespace kestrova::db
