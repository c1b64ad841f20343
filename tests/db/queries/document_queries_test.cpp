/*
 * Checks the document queries against a TestLibrary database that is built fresh for each test. It
 * covers the list, count and brief-line queries: what counts as current (not trashed, not replaced
 * by a newer version), their order and paging, and each document's archive links. It also covers
 * the filed-value and report lists, and the updates for OCR results, extracted fields, metadata,
 * classification and tags. Each test seeds rows through the library helpers or raw SQL, calls the
 * query under test, and compares ids, columns or JSON. The fixture's column and indexed helpers
 * read values back from the documents table and from its documents_fts index row.
 */
#include "db/queries/document_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "db/queries/document_records.h"
#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

// Keeps the ids in result order, so expectations check order as well as membership.
std::vector<std::string> ids_of(const std::vector<Document>& documents) {
  std::vector<std::string> ids;
  for (const auto& d : documents) ids.push_back(d.id);
  return ids;
}

// Gives a day a fixed 09:00 UTC time, e.g. "2024-01-01" becomes "2024-01-01T09:00:00+00:00".
// Upload times made this way differ only by date, while the bare file_date strings beside them
// stay dates.
std::string at(const std::string& day) { return day + "T09:00:00+00:00"; }

// gtest builds a new fixture object for each test, so each test gets its own TestLibrary and no
// rows carry over.
class DocumentQueries : public ::testing::Test {
 protected:
  // One column of a document as text, or nothing when it is NULL.
  std::optional<std::string> column(const std::string& id, const std::string& name) {
    // The column name is spliced into the SQL text while the id is bound as ?1, so name must be a
    // real column of documents; optional_text gives nullopt for SQL NULL.
    return query_one(
        library.db(), "SELECT " + name + " FROM documents WHERE id = ?1",
        [](const Statement& st) { return st.optional_text(0); }, id);
  }

  // Steps the statement itself, so a missing index row comes back as nullopt, the same as a NULL
  // column.
  std::optional<std::string> indexed(const std::string& id, const std::string& name) {
    Statement st(library.db(), "SELECT " + name + " FROM documents_fts WHERE document_id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return st.optional_text(0);
  }

  // A document that already went through one extraction and the page's results.
  void add_processed_document(const std::string& id) {
    // Files the document under archive "a", so every caller must have added that archive first.
    library.add_document("a", id);
    // Sets every result column to a known value, so each test can tell which columns an update
    // rewrote and which it left alone.
    execute(library.db(),
            "UPDATE documents SET ocr_status = 'done', ocr_text = 'stored text', "
            "extracted_fields = '{\"k\":1}', page_offsets = '[0]', summary = 'stored summary' "
            "WHERE id = ?1",
            id);
    // The index row gets 'stored index', which differs from the table's 'stored text', so a test
    // can tell whether an update rebuilt the index text or kept it.
    execute(library.db(),
            "UPDATE documents_fts SET ocr_text = 'stored index' WHERE document_id = ?1", id);
  }

  TestLibrary library;
};

// Current documents of archive a are d1, d2, d3 and the shared s. old is replaced by d3, and gone
// and c2 are trashed. c1 stays out even though its replacement c2 is trashed, so being replaced is
// enough to drop it. Newest upload first gives s (April), d3 (March), d2, d1.
TEST_F(DocumentQueries, ListsPageTheCurrentDocumentsOfAnArchiveNewestUploadFirst) {
  library.add_archive("a");
  library.add_archive("b");
  library.add_document("a", "d1", {.uploaded_at = at("2024-01-01")});
  library.add_document("a", "d2", {.uploaded_at = at("2024-02-01")});
  library.add_document("a", "old", {.uploaded_at = at("2023-12-01")});
  library.add_document("a", "d3", {.previous_version_id = "old", .uploaded_at = at("2024-03-01")});
  library.add_document("a", "gone",
                       {.trashed_at = at("2024-06-01"), .uploaded_at = at("2024-05-01")});
  library.add_document("a", "c1", {.uploaded_at = at("2024-05-02")});
  library.add_document("a", "c2",
                       {.trashed_at = at("2024-06-01"),
                        .previous_version_id = "c1",
                        .uploaded_at = at("2024-05-03")});
  library.add_document("b", "s", {.uploaded_at = at("2024-04-01")});
  library.link("a", "s");
  // Whether the archive itself is trashed plays no part.
  execute(library.db(), "UPDATE archives SET trashed_at = ?1 WHERE id = 'a'", at("2024-07-01"));

  struct Case {
    int64_t limit;
    int64_t offset;
    std::vector<std::string> want;
  };
  // A limit of -1 means no limit and 0 gives nothing; the offset skips that many of the four. For
  // example, limit 2 from offset 1 gives d3 and d2, and offset 4 lies past the end, so limit 10
  // from there is empty.
  const Case cases[] = {
      {-1, 0, {"s", "d3", "d2", "d1"}},
      {0, 0, {}},
      {2, 0, {"s", "d3"}},
      {2, 1, {"d3", "d2"}},
      {-1, 3, {"d1"}},
      {10, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " from " + std::to_string(c.offset));
    EXPECT_EQ(ids_of(list_documents(library.db(), "a", c.limit, c.offset)), c.want);
  }
  // The count ignores paging and counts the same four current documents.
  EXPECT_EQ(count_documents(library.db(), "a"), 4);
  // Archive b sees s through its own filing; an unknown archive gives an empty list and a count of
  // zero rather than an error.
  EXPECT_EQ(ids_of(list_documents(library.db(), "b", -1, 0)), std::vector<std::string>{"s"});
  EXPECT_EQ(count_documents(library.db(), "b"), 1);
  EXPECT_TRUE(list_documents(library.db(), "none", -1, 0).empty());
  EXPECT_EQ(count_documents(library.db(), "none"), 0);

  // The shared document counts once in the whole library.
  EXPECT_EQ(ids_of(list_all_documents(library.db(), -1, 0)),
            (std::vector<std::string>{"s", "d3", "d2", "d1"}));
  // Limit 1 from offset 1 over s, d3, d2, d1 picks d3.
  EXPECT_EQ(ids_of(list_all_documents(library.db(), 1, 1)), std::vector<std::string>{"d3"});
  EXPECT_EQ(count_all_documents(library.db()), 4);

  // Asked by id: only the current ones, in the same order.
  const std::vector<std::string> asked = {"d1", "old", "gone", "missing", "s", "c1"};
  // Ids that are replaced (old), trashed (gone), unknown (missing) or replaced by a trashed
  // document (c1) are dropped. The survivors come back newest first, s then d1, not in the order
  // asked.
  EXPECT_EQ(ids_of(list_documents_by_ids(library.db(), asked, -1, 0)),
            (std::vector<std::string>{"s", "d1"}));
  // Paging applies after that filtering: offset 1 of s, d1 is d1.
  EXPECT_EQ(ids_of(list_documents_by_ids(library.db(), asked, 1, 1)),
            std::vector<std::string>{"d1"});
  EXPECT_TRUE(list_documents_by_ids(library.db(), {}, -1, 0).empty());
}

// The sort key is the file date when a document has one and its upload time otherwise, newest
// first, with ties broken by id ascending.
TEST_F(DocumentQueries, DocumentsOfTheSameDateAreOrderedById) {
  library.add_archive("a");
  const std::string day = at("2024-03-01");
  for (const std::string id : {"m", "z", "b"}) library.add_document("a", id, {.uploaded_at = day});
  library.add_document("a", "dated", {.uploaded_at = at("2020-01-01"), .file_date = day});
  library.add_document("a", "newer", {.uploaded_at = at("2024-04-01")});

  // A document date equal to upload times ties with them.
  const std::vector<std::string> want = {"newer", "b", "dated", "m", "z"};
  // newer sorts first by date. b, m and z share the day's upload time, and dated has a file date
  // equal to it, so these four order by id: b, dated, m, z.
  EXPECT_EQ(ids_of(list_all_documents(library.db(), -1, 0)), want);
  // Two from offset 2 of newer, b, dated, m, z gives dated and m.
  EXPECT_EQ(ids_of(list_all_documents(library.db(), 2, 2)),
            (std::vector<std::string>{"dated", "m"}));
  // The by-id list keeps that sort order whatever order the ids are passed in.
  EXPECT_EQ(ids_of(list_documents_by_ids(library.db(), {"z", "dated", "b"}, -1, 0)),
            (std::vector<std::string>{"b", "dated", "z"}));
}

// The links are read for a whole list at once; each document must still get
// its own, in the order they were made, and a page only its documents' links.
TEST_F(DocumentQueries, EveryListGivesEachDocumentItsOwnLinksInTheOrderTheyWereMade) {
  // The archives are made as z, a, m, an order that differs from their sorted order, so links in
  // creation order can be told apart from links sorted by id.
  for (const std::string id : {"z", "a", "m"}) library.add_archive(id);
  library.add_document("z", "d1", {.uploaded_at = at("2024-03-01")});
  // d1 is filed under z when added, then linked to a and m, giving links z, a, m.
  library.link("a", "d1");
  library.link("m", "d1");
  library.add_document("m", "d2", {.uploaded_at = at("2024-02-01")});
  library.link("z", "d2");
  library.add_document("a", "d3", {.uploaded_at = at("2024-01-01")});
  library.add_document("a", "loose", {.uploaded_at = at("2023-01-01")});
  // Removing loose's only link leaves a current document in no archive; the whole-library list
  // still shows it, with no links.
  execute(library.db(), "DELETE FROM archive_documents WHERE document_id = 'loose'");

  using Links = std::map<std::string, std::vector<std::string>>;
  // Keys by document id, so only each document's own links are compared, not the order of the
  // documents.
  const auto links_of = [](const std::vector<Document>& documents) {
    Links links;
    for (const auto& d : documents) links[d.id] = d.archive_ids;
    return links;
  };
  const Links all = {{"d1", {"z", "a", "m"}}, {"d2", {"m", "z"}}, {"d3", {"a"}}, {"loose", {}}};
  EXPECT_EQ(links_of(list_all_documents(library.db(), -1, 0)), all);
  // One from offset 1 of d1, d2, d3, loose is d2, and it carries only its own links.
  EXPECT_EQ(links_of(list_all_documents(library.db(), 1, 1)), (Links{{"d2", {"m", "z"}}}));
  // Listing archive z returns d1 and d2 with every link each has, not only the link to z.
  EXPECT_EQ(links_of(list_documents(library.db(), "z", -1, 0)),
            (Links{{"d1", {"z", "a", "m"}}, {"d2", {"m", "z"}}}));
  EXPECT_EQ(links_of(list_documents_by_ids(library.db(), {"d3", "d1"}, -1, 0)),
            (Links{{"d1", {"z", "a", "m"}}, {"d3", {"a"}}}));
  EXPECT_EQ(get_document_by_id(library.db(), "d2").archive_ids,
            (std::vector<std::string>{"m", "z"}));
  EXPECT_TRUE(get_document_by_id(library.db(), "loose").archive_ids.empty());
}

// A document as the brief line it should read as.
BriefDocument brief_of(const Document& d) {
  return {.id = d.id,
          .filename = d.filename,
          .summary = d.summary,
          .document_type = d.document_type,
          .archive_ids = d.archive_ids,
          .uploaded_at = d.uploaded_at,
          .file_date = d.file_date,
          .expiry_date = d.expiry_date};
}

// Brief lines are read by a query of their own: every page of them must be
// the same documents, in the same order, with the same links and members as
// the full list, whatever the text column holds before the summary.
TEST_F(DocumentQueries, BriefLinesArePagedAsTheFullListWithTheirLinksInTheOrderTheyWereMade) {
  // The five current documents sort as follows. d2 comes first, because its file date 2024-04-01
  // beats d1's upload at 2024-03-01T09:00. Next is d1, then d3 and same-day, which share an upload
  // time and order by id, then loose.
  for (const std::string id : {"z", "a", "m"}) library.add_archive(id);
  library.add_document("z", "d1", {.uploaded_at = at("2024-03-01")});
  library.link("a", "d1");
  library.link("m", "d1");
  library.add_document("m", "d2", {.uploaded_at = at("2024-01-01"), .file_date = "2024-04-01"});
  library.link("z", "d2");
  library.add_document("a", "old", {.uploaded_at = at("2023-12-01")});
  library.add_document("a", "d3", {.previous_version_id = "old", .uploaded_at = at("2024-02-01")});
  library.add_document("a", "gone",
                       {.trashed_at = at("2024-06-01"), .uploaded_at = at("2024-05-01")});
  library.add_document("a", "same-day", {.uploaded_at = at("2024-02-01")});
  library.add_document("a", "loose", {.uploaded_at = at("2023-01-01")});
  execute(library.db(), "DELETE FROM archive_documents WHERE document_id = 'loose'");
  // d1 gets a 20000-character ocr_text besides its title, summary, type and expiry, so any mix-up
  // between that text and the summary would show in the JSON comparison.
  execute(library.db(),
          "UPDATE documents SET title = 'Lease', summary = 'A lease of flat 4', "
          "document_type = 'contract', expiry_date = '2030-01-01', ocr_text = ?1 WHERE id = 'd1'",
          std::string(20000, 'x'));

  // Pages as (limit, offset): all, none, the first two, two from offset 1, and all from offset 4
  // (only loose). Three from offset 5 lies past the five documents and is empty.
  const std::vector<std::pair<int64_t, int64_t>> pages = {{-1, 0}, {0, 0},  {2, 0},
                                                          {2, 1},  {-1, 4}, {3, 5}};
  for (const auto& [limit, offset] : pages) {
    SCOPED_TRACE(std::to_string(limit) + " from " + std::to_string(offset));
    // Both sides go through to_json, so every member of a brief line is compared at once, in
    // order.
    OrderedJson want = OrderedJson::array();
    for (const auto& d : list_all_documents(library.db(), limit, offset))
      want.push_back(brief_of(d).to_json());
    OrderedJson got = OrderedJson::array();
    for (const auto& b : list_brief_documents(library.db(), limit, offset))
      got.push_back(b.to_json());
    EXPECT_EQ(got, want);
  }
  const auto all = list_brief_documents(library.db(), -1, 0);
  // The order traced above gives d2, d1, d3, same-day, loose, so index 0 is d2, index 1 is d1 and
  // index 4 is the unlinked loose.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].id, "d2");
  EXPECT_EQ(all[0].archive_ids, (std::vector<std::string>{"m", "z"}));
  EXPECT_EQ(all[1].archive_ids, (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(all[1].summary, "A lease of flat 4");
  EXPECT_TRUE(all[4].archive_ids.empty());
}

// The values of "names", "emails" and "idNumbers" as `list_filed_values` answers them.
std::vector<std::pair<std::string, std::string>> pairs_of(const std::vector<FiledValue>& values) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& v : values) pairs.emplace_back(v.archive_id, v.value);
  return pairs;
}

TEST_F(DocumentQueries, FiledValuesAreTheDistinctListValuesOfCurrentFiledDocumentsLatestFirst) {
  library.add_archive("a");
  library.add_archive("b");
  // Stores the fields through update_document_fields rather than raw SQL.
  const auto fields = [&](const std::string& id, const std::string& json) {
    update_document_fields(library.db(), id, json);
  };
  library.add_document("a", "jan", {.uploaded_at = at("2024-01-01")});
  // jan contributes Jean Tremblay, Acme and the email; "dates" is not among the keys asked below,
  // so its value never shows.
  fields("jan", R"({"names":[{"value":"Jean Tremblay"},{"value":"Acme"}],)"
                R"("emails":[{"value":"j@t.example"}],"dates":[{"value":"2024-01-01"}]})");
  // mar was uploaded in 2023, but its file date of 2024-03-01 makes it the latest filed document,
  // so the shared name Jean Tremblay is dated from it.
  library.add_document("a", "mar", {.uploaded_at = at("2023-01-01"), .file_date = "2024-03-01"});
  fields("mar", R"({"names":[{"value":"Jean Tremblay","confidence":0.9}]})");
  // Entries without a text value, a list that is no list, and fields that are no JSON.
  library.add_document("b", "feb", {.uploaded_at = at("2024-02-01")});
  // Only AB-12 counts here. The number, the bare string and the object without "value" are
  // skipped, and the emails string is not a list.
  fields("feb", R"({"idNumbers":[{"value":"AB-12"}],"names":[{"value":42},"bare",{"x":1}],)"
                R"("emails":"j@t.example"})");
  library.add_document("b", "broken", {.uploaded_at = at("2024-04-01")});
  fields("broken", "{not json");
  // broken is filed under b and linked to a, yet its fields are not JSON, so neither archive gets
  // a value from it and the list does not fail.
  library.link("a", "broken");
  // Not current, or not filed: none of theirs count.
  library.add_document("b", "gone", {.trashed_at = at("2024-05-01")});
  fields("gone", R"({"names":[{"value":"Ghost"}]})");
  library.add_document("b", "old", {.uploaded_at = at("2024-01-01")});
  fields("old", R"({"names":[{"value":"Old Name"}]})");
  // new replaces old, so old's Old Name is dropped even though new has no fields of its own.
  library.add_document("b", "new", {.previous_version_id = "old"});
  library.add_document("b", "loose");
  fields("loose", R"({"names":[{"value":"Loose"}]})");
  // With its archive rows gone, loose is not filed, so Loose has no archive to be listed under.
  execute(library.db(), "DELETE FROM archive_documents WHERE document_id = 'loose'");

  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const std::vector<std::string> filing = {"names", "emails", "idNumbers"};
  // Latest first gives Jean Tremblay (mar, March), AB-12 (feb, February), then jan's Acme and
  // email. Jean Tremblay from jan is not listed a second time.
  EXPECT_EQ(pairs_of(list_filed_values(library.db(), filing)),
            (Pairs{{"a", "Jean Tremblay"}, {"b", "AB-12"}, {"a", "Acme"}, {"a", "j@t.example"}}));
  // Only the asked keys are read, so AB-12 and the email drop out; an empty key list gives
  // nothing.
  EXPECT_EQ(pairs_of(list_filed_values(library.db(), {"names"})),
            (Pairs{{"a", "Jean Tremblay"}, {"a", "Acme"}}));
  EXPECT_TRUE(list_filed_values(library.db(), {}).empty());
}

TEST_F(DocumentQueries, FiledValuesMatchingAreThoseOfTheSameNormalForm) {
  library.add_archive("a");
  library.add_document("a", "d");
  // The stored values differ from the probes below only in case, spacing, punctuation or letter
  // form, except Jean Trembley, which differs by a letter and is never matched.
  update_document_fields(
      library.db(), "d",
      std::string(R"({"names":[{"value":"Jean-Tremblay"},{"value":"Jean Trembley"},)") +
          R"({"value":"Kim Lee"},{"value":"İzmir"},{"value":"Hélène Roy"}],)" +
          R"("idNumbers":[{"value":"AB 12"}]})");
  struct Case {
    std::vector<std::string> matching;
    std::vector<std::string> want;
  };
  // A stored value is returned when its normal form equals that of some probe, where case,
  // punctuation and spacing do not count. So "(AB)_12." matches "AB 12", and "jean tremblay"
  // matches Jean-Tremblay but not Jean Trembley.
  const Case cases[] = {
      {{"jean tremblay"}, {"Jean-Tremblay"}},
      {{"(AB)_12.", "nobody"}, {"AB 12"}},
      // Letters that lower-case into ASCII; other letters count as themselves.
      {{"kim lee"}, {"\u212Aim Lee"}},
      {{"i̇zmir"}, {"\u0130zmir"}},
      {{"HÉLÈNE ROY"}, {"Hélène Roy"}},
      {{"Hlne Roy", "Helene Roy"}, {}},
      {{}, {}},
  };
  // U+212A lower-cases to ASCII k, and U+0130 lower-cases to i plus a combining dot, so the probe
  // must carry that dot. É and È fold to é and è but are neither dropped nor turned into e, so
  // "Hlne Roy" and "Helene Roy" match nothing. An empty matching list selects nothing, unlike the
  // call without one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.matching.empty() ? "(none)" : c.matching.front());
    std::vector<std::string> got;
    for (const auto& v : list_filed_values(library.db(), {"names", "idNumbers"}, c.matching))
      got.push_back(v.value);
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(DocumentQueries, CountsTheCurrentDocumentsNoTypeFitsYet) {
  library.add_archive("a");
  struct Case {
    std::string id;
    std::optional<std::string> type;
    testing::DocumentOptions options;
  };
  // untyped (NULL), empty ("") and "other" count as having no type yet, giving 3; passport is a
  // real type.
  const Case cases[] = {
      {"untyped", std::nullopt, {}},
      {"empty", "", {}},
      {"other", "other", {}},
      {"typed", "passport", {}},
      {"trashed", "other", {.trashed_at = at("2024-06-01")}},
      {"old", std::nullopt, {}},
      {"new", "invoice", {.previous_version_id = "old"}},
  };
  for (const auto& c : cases) {
    library.add_document("a", c.id, c.options);
    // Binding std::nullopt stores NULL, so untyped and old end with no type while empty holds an
    // empty string.
    execute(library.db(), "UPDATE documents SET document_type = ?1 WHERE id = ?2", c.type, c.id);
  }
  // Neither the trashed document nor the version a newer one replaced counts.
  EXPECT_EQ(count_unclassified_documents(library.db()), 3);
}

TEST_F(DocumentQueries, LibraryListsCompareFileDatesWithUploadTimesAsText) {
  library.add_archive("a");
  library.add_archive("b");
  // A timestamp sorts above the bare date of its day.
  library.add_document("a", "dated",
                       {.uploaded_at = "2024-01-01T00:00:00+00:00", .file_date = "2024-05-01"});
  library.add_document("a", "same-day", {.uploaded_at = "2024-05-01T08:00:00+00:00"});
  library.add_document("a", "day-before", {.uploaded_at = "2024-04-30T23:00:00+00:00"});
  library.link("b", "day-before");
  execute(library.db(),
          "UPDATE documents SET document_type = 'lease', expiry_date = '2030-01-01', "
          "title = 'Flat' WHERE id = 'dated'");

  // same-day (2024-05-01T08:…) sorts above dated's file date "2024-05-01", which is a prefix of it
  // and so smaller as text; day-before (2024-04-30T23:…) sorts last.
  const std::vector<std::string> want = {"same-day", "dated", "day-before"};
  EXPECT_EQ(ids_of(list_all_documents(library.db(), -1, 0)), want);

  const auto report = list_report_documents(library.db());
  ASSERT_EQ(report.size(), 3u);
  std::vector<std::string> report_ids;
  for (const auto& r : report) report_ids.push_back(r.id);
  EXPECT_EQ(report_ids, want);
  // report[1] is dated. Its filename and file type are not set in this test, so they come from
  // add_document; the other columns come from the update above.
  const ReportDocument& dated = report[1];
  EXPECT_EQ(dated.filename, "dated.pdf");
  EXPECT_EQ(dated.file_type, "pdf");
  EXPECT_EQ(dated.document_type, "lease");
  EXPECT_EQ(dated.file_date, "2024-05-01");
  EXPECT_EQ(dated.expiry_date, "2030-01-01");
  EXPECT_EQ(dated.title, "Flat");
  EXPECT_EQ(dated.uploaded_at, "2024-01-01T00:00:00+00:00");
  // day-before is linked to a and b; the test sorts them, so it does not rely on their order.
  auto shared_archives = report[2].archive_ids;
  std::sort(shared_archives.begin(), shared_archives.end());
  EXPECT_EQ(shared_archives, (std::vector<std::string>{"a", "b"}));
}

// Archive id -> the document types its report lines hold, as the
// missing-document list groups them.
std::map<std::string, std::set<std::string>> types_by_archive(
    const std::vector<ReportDocument>& report) {
  // Documents with no type or an empty one are skipped. A typed document adds its type under every
  // archive it is linked to, so one document can count for several archives.
  std::map<std::string, std::set<std::string>> types;
  for (const auto& r : report) {
    if (!r.document_type || r.document_type->empty()) continue;
    for (const auto& archive : r.archive_ids) types[archive].insert(*r.document_type);
  }
  return types;
}

TEST_F(DocumentQueries, TheLeanReportKeepsWhatTheReportListsAreMadeFrom) {
  for (const char* id : {"templated", "plain", "templated-empty"}) library.add_archive(id);
  // LIKE 'templated%' gives both templated and templated-empty a template; plain has none.
  execute(library.db(),
          "UPDATE archives SET template_id = 'immigration-client' WHERE id LIKE 'templated%'");
  const auto typed = [&](const std::string& archive, const std::string& id,
                         const std::optional<std::string>& type,
                         const testing::DocumentOptions& options = {}) {
    library.add_document(archive, id, options);
    execute(library.db(), "UPDATE documents SET document_type = ?1 WHERE id = ?2", type, id);
  };
  typed("templated", "passport-b", "passport");
  typed("templated", "passport-a", "passport");
  typed("templated", "lease", "lease");
  typed("templated", "untyped", std::nullopt);
  typed("templated", "blank", "");
  typed("templated", "permit-old", "permit");
  typed("templated", "permit-new", "permit", {.previous_version_id = "permit-old"});
  typed("templated", "visa-trashed", "visa", {.trashed_at = at("2024-06-01")});
  typed("plain", "plain-passport", "passport");
  typed("plain", "expiring", std::nullopt);
  library.link("templated", "expiring");
  typed("plain", "expired-trashed", std::nullopt, {.trashed_at = at("2024-06-01")});
  typed("plain", "busy", std::nullopt);
  typed("plain", "finished", std::nullopt);
  // Expiry dates go on expiring (current, untyped), expired-trashed (trashed) and permit-old
  // (replaced by permit-new).
  execute(library.db(),
          "UPDATE documents SET expiry_date = '2020-01-01' "
          "WHERE id IN ('expiring', 'expired-trashed', 'permit-old')");
  // busy gets a running OCR job and finished a succeeded one; ?4 is bound once for both created_at
  // and updated_at.
  for (const auto& [job, document, status] :
       {std::tuple{"j1", "busy", "running"}, {"j2", "finished", "succeeded"}}) {
    execute(library.db(),
            "INSERT INTO processing_jobs (id, document_id, job_type, status, created_at, "
            "updated_at) VALUES (?1, ?2, 'ocr', ?3, ?4, ?4)",
            std::string(job), std::string(document), std::string(status), at("2024-01-01"));
  }

  const auto full = list_report_documents(library.db());
  // The lean report keeps passport-a for templated's two passports, lease and permit-new for the
  // other types there, and expiring for its expiry date. It also keeps busy, which differs from
  // the dropped finished only by its running job. It drops untyped and blank (no type),
  // plain-passport (typed, in an archive with no template), both trashed documents and permit-old.
  const auto lean = list_report_documents(library.db(), ReportScope::kLean);
  std::vector<std::string> lean_ids;
  for (const auto& r : lean) lean_ids.push_back(r.id);
  std::sort(lean_ids.begin(), lean_ids.end());
  // The first passport by id stands for both; the superseded permit's expiry
  // date does not count.
  EXPECT_EQ(lean_ids,
            (std::vector<std::string>{"busy", "expiring", "lease", "passport-a", "permit-new"}));
  // The lean report still yields the same set of types for templated as the full one: passport,
  // lease and permit.
  EXPECT_EQ(types_by_archive(lean)["templated"], types_by_archive(full)["templated"]);

  // A kept document carries every link, in the order of the full list.
  const auto in_full_order = [&](const std::vector<ReportDocument>& report) {
    std::vector<std::string> order;
    for (const auto& r : report) {
      if (std::find(lean_ids.begin(), lean_ids.end(), r.id) != lean_ids.end())
        order.push_back(r.id);
    }
    return order;
  };
  EXPECT_EQ(in_full_order(lean), in_full_order(full));
  const auto expiring = std::find_if(lean.begin(), lean.end(),
                                     [](const ReportDocument& r) { return r.id == "expiring"; });
  ASSERT_NE(expiring, lean.end());
  // expiring keeps both its links, plain where it was added and templated, and its expiry date.
  auto links = expiring->archive_ids;
  std::sort(links.begin(), links.end());
  EXPECT_EQ(links, (std::vector<std::string>{"plain", "templated"}));
  EXPECT_EQ(expiring->expiry_date, "2020-01-01");
}

TEST_F(DocumentQueries, OcrUpdateStoresTextAndIndexesByStatus) {
  struct Case {
    std::string status;
    std::optional<std::string> text;
    std::optional<std::string> tokenized;
    std::optional<std::string> want_text;
    std::string want_index;
  };
  // Each case starts from 'stored text' and 'stored index'. skipped clears the text and empties
  // the index text. processing and failed keep both; a text sent with them replaces only the
  // stored text, even when empty. pending clears the text but keeps the index. done stores the
  // text and indexes the tokenized text when sent, otherwise the raw text, and an empty tokenized
  // text empties the index. done with no text clears the text and keeps the index.
  const Case cases[] = {
      {"skipped", {}, {}, std::nullopt, ""},
      {"processing", {}, {}, "stored text", "stored index"},
      {"failed", {}, {}, "stored text", "stored index"},
      {"processing", "partial", {}, "partial", "stored index"},
      {"failed", "", {}, "", "stored index"},
      {"pending", {}, {}, std::nullopt, "stored index"},
      {"done", "Hello World", "hello world", "Hello World", "hello world"},
      {"done", "Hello", {}, "Hello", "Hello"},
      {"done", "Hello", "", "Hello", ""},
      {"done", {}, {}, std::nullopt, "stored index"},
  };
  library.add_archive("a");
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own document, d1, d2 and so on, so no case sees another's writes.
    const std::string id = "d" + std::to_string(++n);
    SCOPED_TRACE(c.status + " " + c.text.value_or("(no text)") + " " +
                 c.tokenized.value_or("(no tokens)"));
    add_processed_document(id);

    // fields and page_offsets are sent as nullopt, and the checks below expect the stored values
    // to stay.
    update_document_ocr(library.db(), {.id = id,
                                       .status = c.status,
                                       .text = c.text,
                                       .fields = std::nullopt,
                                       .tokenized_text = c.tokenized,
                                       .page_offsets = std::nullopt});

    EXPECT_EQ(column(id, "ocr_status"), c.status);
    EXPECT_EQ(column(id, "ocr_text"), c.want_text);
    EXPECT_EQ(indexed(id, "ocr_text"), c.want_index);
    EXPECT_EQ(column(id, "extracted_fields"), "{\"k\":1}");
    EXPECT_EQ(column(id, "page_offsets"), "[0]");
  }
}

TEST_F(DocumentQueries, OcrUpdateStoresFieldsAndPageOffsetsExactlyAsSent) {
  library.add_archive("a");
  add_processed_document("d");
  library.add_document("a", "plain");
  // The loose spacing lets the check below show that the exact string sent is stored.
  const std::string fields = R"({"names": [{"value": "Ann"}], "b": 2})";

  update_document_ocr(library.db(), {.id = "d",
                                     .status = "done",
                                     .text = "text",
                                     .fields = fields,
                                     .tokenized_text = std::nullopt,
                                     .page_offsets = "[0, 120]"});

  EXPECT_EQ(column("d", "extracted_fields"), fields);
  EXPECT_EQ(get_document_page_offsets(library.db(), "d"), "[0, 120]");
  // The index row is built from the fields just stored.
  EXPECT_EQ(indexed("d", "extracted_names"), "Ann");
  // plain never had page offsets, so it gives nullopt, while an unknown id throws NoRows.
  EXPECT_EQ(get_document_page_offsets(library.db(), "plain"), std::nullopt);
  EXPECT_THROW(get_document_page_offsets(library.db(), "nope"), NoRows);
}

TEST_F(DocumentQueries, ExtractedFieldsSetTheExpiryDateTheyName) {
  struct Case {
    std::string name;
    std::string fields;
    std::optional<std::string> want;
  };
  // A value counts only as an object's "value" text, of the form year-month-day, that names a real
  // day. One-digit months and days are padded, e.g. 2031-2-3 gives 2031-02-03. 2031-02-30, other
  // layouts, a time suffix, a number or a bare string give NULL.
  const Case cases[] = {
      {"a real date", R"({"expiryDate":{"value":"2031-02-28","confidence":0.9}})", "2031-02-28"},
      {"one-digit month and day", R"({"expiryDate":{"value":"2031-2-3"}})", "2031-02-03"},
      {"a day the month lacks", R"({"expiryDate":{"value":"2031-02-30"}})", std::nullopt},
      {"another format", R"({"expiryDate":{"value":"28/02/2031"}})", std::nullopt},
      {"a date and time", R"({"expiryDate":{"value":"2031-02-28T10:00"}})", std::nullopt},
      {"a number", R"({"expiryDate":{"value":20310228}})", std::nullopt},
      {"a bare text", R"({"expiryDate":"2031-02-28"})", std::nullopt},
      {"no expiry", R"({"names":[]})", std::nullopt},
      {"not JSON", "{", std::nullopt},
  };
  library.add_archive("a");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string by_ocr = "o" + std::to_string(++n);
    const std::string by_fields = "f" + std::to_string(n);
    // Both documents start with an expiry date, so each case expecting NULL shows that unusable
    // fields clear an earlier date rather than keep it.
    for (const auto& id : {by_ocr, by_fields}) {
      library.add_document("a", id);
      execute(library.db(), "UPDATE documents SET expiry_date = '1999-01-01' WHERE id = ?1", id);
    }

    // The same fields go through the OCR update for the o document and through
    // update_document_fields for the f one, and both must reach the same expiry date.
    update_document_ocr(library.db(), {.id = by_ocr,
                                       .status = "done",
                                       .text = "text",
                                       .fields = c.fields,
                                       .tokenized_text = std::nullopt,
                                       .page_offsets = std::nullopt});
    update_document_fields(library.db(), by_fields, c.fields);

    EXPECT_EQ(column(by_ocr, "expiry_date"), c.want);
    EXPECT_EQ(column(by_fields, "expiry_date"), c.want);
  }
}

TEST_F(DocumentQueries, OcrUpdateWithoutFieldsKeepsTheExpiryDate) {
  library.add_archive("a");
  add_processed_document("d");
  execute(library.db(), "UPDATE documents SET expiry_date = '2031-02-28' WHERE id = 'd'");

  // Unlike the unusable fields above, fields here is nullopt, so the earlier expiry date stays.
  update_document_ocr(library.db(), {.id = "d",
                                     .status = "processing",
                                     .text = std::nullopt,
                                     .fields = std::nullopt,
                                     .tokenized_text = std::nullopt,
                                     .page_offsets = std::nullopt});

  EXPECT_EQ(column("d", "expiry_date"), "2031-02-28");
}

TEST_F(DocumentQueries, OcrUpdateWithAnUnknownStatusStoresNothing) {
  library.add_archive("a");
  add_processed_document("d");
  try {
    update_document_ocr(library.db(), {.id = "d",
                                       .status = "finished",
                                       .text = "new",
                                       .fields = "{}",
                                       .tokenized_text = std::nullopt,
                                       .page_offsets = "[9]"});
    ADD_FAILURE() << "a status outside the five was stored";
  } catch (const DbError& e) {
    // rfind at position 0 checks that the message starts with "CHECK constraint failed", that is,
    // a check in the table schema refused the status.
    EXPECT_EQ(std::string(e.what()).rfind("CHECK constraint failed", 0), 0u) << e.what();
  }
  // Every column and the index keep their stored values, so nothing sent with the refused status
  // is written, not even the text, fields or offsets.
  EXPECT_EQ(column("d", "ocr_status"), "done");
  EXPECT_EQ(column("d", "ocr_text"), "stored text");
  EXPECT_EQ(column("d", "extracted_fields"), "{\"k\":1}");
  EXPECT_EQ(column("d", "page_offsets"), "[0]");
  EXPECT_EQ(indexed("d", "ocr_text"), "stored index");
}

TEST_F(DocumentQueries, MetaIsTrimmedOfUnicodeWhiteSpaceAndBlankIsNull) {
  struct Case {
    std::string name;
    std::optional<std::string> sent;
    std::optional<std::string> want;
  };
  // Tabs, newlines and the no-break (U+00A0), ideographic (U+3000) and em (U+2003) spaces are
  // trimmed from both ends, and inner runs stay as sent. A value left blank, an empty one or none
  // becomes NULL.
  const Case cases[] = {
      {"spaces around", "  Lease  ", "Lease"},
      {"tab, no-break and ideographic spaces", "\t\u00a0Deed\u3000", "Deed"},
      {"inner spaces stay", " Flat  lease ", "Flat  lease"},
      {"blanks only", " \u2003\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  library.add_archive("a");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "d" + std::to_string(++n);
    add_processed_document(id);
    execute(library.db(), "UPDATE documents SET title = 'old', description = 'old' WHERE id = ?1",
            id);

    update_document_meta(library.db(), id, c.sent, c.sent);

    EXPECT_EQ(column(id, "title"), c.want);
    EXPECT_EQ(column(id, "description"), c.want);
    // The index's extracted_names holds title and description joined by a space, e.g. "Lease
    // Lease", and is empty when both are NULL.
    EXPECT_EQ(indexed(id, "extracted_names"), c.want ? *c.want + " " + *c.want : "");
    EXPECT_EQ(indexed(id, "ocr_text"), "stored index");
  }
}

TEST_F(DocumentQueries, ResultsAreStoredAsSentAndRenewTheIndexKeepingItsText) {
  struct Case {
    std::string name;
    std::function<void(const Db&, const std::string&)> update;
    std::string column;
    std::optional<std::string> want;
    std::string index_column;
    std::string want_index;
  };
  // Fields fill extracted_emails from the email values. Classification puts the type in
  // document_type and stores the summary, or clears it to NULL with an empty indexed summary when
  // none is sent. Tags given as a JSON array are indexed as words joined by a space, "x y". Tags
  // that are not JSON are stored as sent but indexed as empty.
  const Case cases[] = {
      {"fields",
       [](const Db& db, const std::string& id) {
         update_document_fields(db, id, R"({"emails":[{"value":"a@b.c"}]})");
       },
       "extracted_fields", R"({"emails":[{"value":"a@b.c"}]})", "extracted_emails", "a@b.c"},
      {"classification",
       [](const Db& db, const std::string& id) {
         update_document_classification(db, id, "lease", "A flat");
       },
       "summary", "A flat", "document_type", "lease"},
      {"classification without summary clears it",
       [](const Db& db, const std::string& id) {
         update_document_classification(db, id, "lease", std::nullopt);
       },
       "summary", std::nullopt, "summary", ""},
      {"tags",
       [](const Db& db, const std::string& id) { update_document_tags(db, id, R"(["x","y"])"); },
       "auto_tags", R"(["x","y"])", "tags", "x y"},
      {"tags that are not JSON",
       [](const Db& db, const std::string& id) { update_document_tags(db, id, "x, y"); },
       "auto_tags", "x, y", "tags", ""},
  };
  library.add_archive("a");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "d" + std::to_string(++n);
    add_processed_document(id);

    // Runs the case's update on a document that already holds the results set by
    // add_processed_document.
    c.update(library.db(), id);

    EXPECT_EQ(column(id, c.column), c.want);
    EXPECT_EQ(indexed(id, c.index_column), c.want_index);
    // No update here touches OCR text, so the index keeps its own 'stored index' text rather than
    // the table's 'stored text'.
    EXPECT_EQ(indexed(id, "ocr_text"), "stored index");
  }
  // Reading the document applies the fallback to tags that are not JSON.
  EXPECT_TRUE(get_document_by_id(library.db(), "d5").auto_tags.empty());
}

TEST_F(DocumentQueries, UpdatesOfAnUnknownIdChangeNothing) {
  // None of these updates throws for an unknown id, and none inserts a row, in documents or in
  // documents_fts.
  update_document_meta(library.db(), "nope", "Title", std::nullopt);
  update_document_tags(library.db(), "nope", "[]");
  update_document_ocr(library.db(), {.id = "nope",
                                     .status = "done",
                                     .text = "text",
                                     .fields = std::nullopt,
                                     .tokenized_text = std::nullopt,
                                     .page_offsets = std::nullopt});
  // The library holds no archive or document here, so any row counted would have come from the
  // updates.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM documents"), "0");
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM documents_fts"), "0");
}

}  // namespace
}  // namespace kestrova::db
