#pragma once
// Reading and changing single documents for the page: the lists and counts of
// current documents, the report list, the stored text and the page's results.
// Each change is whole and renews the document's full-text row with it. The
// caller holds the database lock; none of these takes a lock of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/queries/document_records.h"
#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

// One line of the reports: a current document without its text and results.
struct ReportDocument {
  std::string id;
  std::string filename;
  std::string file_type;
  std::optional<std::string> document_type;
  std::vector<std::string> archive_ids;
  std::string uploaded_at;
  std::optional<std::string> file_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> title;

  void write_json(JsonWriter& writer) const;
  OrderedJson to_json() const;
};

// A report line as the lists made from a lean report read it: without the
// file type and the dates, which only set the order of the lines. Sending
// less makes a large library's report quicker to pass and to read.
struct ReportItem {
  const ReportDocument* document;

  void write_json(JsonWriter& writer) const;
};

std::vector<ReportItem> report_items_of(const std::vector<ReportDocument>& documents);

// One brief line of a current document: what a timeline of the library
// shows of it, without its text, file, title and extraction results. Written
// as a JSON array of its members in their order here, without their keys: a
// timeline reads thousands of lines, and the keys were a quarter of the text.
struct BriefDocument {
  std::string id;
  std::string filename;
  std::optional<std::string> summary;
  std::optional<std::string> document_type;
  std::vector<std::string> archive_ids;
  std::string uploaded_at;
  std::optional<std::string> file_date;
  std::optional<std::string> expiry_date;

  void write_json(JsonWriter& writer) const;
  OrderedJson to_json() const;
};

// What a text extraction reports. `fields` and `page_offsets` are JSON text,
// stored unchecked; absent ones keep what is stored.
struct OcrUpdate {
  std::string id;
  std::string status;
  std::optional<std::string> text;
  std::optional<std::string> fields;
  std::optional<std::string> tokenized_text;
  std::optional<std::string> page_offsets;
};

// Current documents linked to the archive, newest upload first, whether or
// not the archive is trashed. A negative limit means all. Throws DbError.
std::vector<Document> list_documents(const Db& db, const std::string& archive_id, int64_t limit,
                                     int64_t offset);
int64_t count_documents(const Db& db, const std::string& archive_id);

// Whether a list of documents carries their extracted text. Pages that read
// every document for its metadata leave it out: at 100,000 documents the
// text is most of the answer.
enum class WithText { kYes, kNo };

// Every current document, latest file date (or upload time when it has
// none) first, compared as text. A negative limit means all. Without text,
// `ocr_text` reads as nothing. Throws DbError.
std::vector<Document> list_all_documents(const Db& db, int64_t limit, int64_t offset,
                                         WithText text = WithText::kYes);
// The same documents in the same order as brief lines, each with all its
// archive links in the order they were made. Throws DbError.
std::vector<BriefDocument> list_brief_documents(const Db& db, int64_t limit, int64_t offset);
int64_t count_all_documents(const Db& db);
// How many current documents no type fits yet: none, an empty one or "other".
int64_t count_unclassified_documents(const Db& db);

// The current documents among `ids`, in the order of `list_all_documents`,
// read through their ids rather than the whole library. Throws DbError.
std::vector<Document> list_documents_by_ids(const Db& db, const std::vector<std::string>& ids,
                                            int64_t limit, int64_t offset,
                                            WithText text = WithText::kYes);

// A value found in a filed document, with an archive the document is filed in.
struct FiledValue {
  std::string archive_id;
  std::string value;

  OrderedJson to_json() const;
};

// The distinct values of the extracted-field lists named `lists` (the `value`
// texts of their entries) in current documents, each with an archive holding
// such a document, the pair of the most recent document first (by the order
// of `list_all_documents`). With `matching`, only the values whose normal
// form (see utils/normal_form.h) is that of one of them. Pages that match
// values against the whole library read these instead of every document.
// Throws DbError.
std::vector<FiledValue> list_filed_values(
    const Db& db, const std::vector<std::string>& lists,
    const std::optional<std::vector<std::string>>& matching = std::nullopt);

// Which documents a report read answers. kLean keeps only those the expiry
// and missing-document lists are made from (every one with an expiry date
// and, for each archive with a template, one of each document type it
// holds) and those a queued or running job works on, which the workbench
// names. Both lists come out the same from either answer.
enum class ReportScope { kAll, kLean };

// Current documents as report lines, in the order of `list_all_documents`
// (ties by id), each with all its archive links. Throws DbError.
std::vector<ReportDocument> list_report_documents(const Db& db,
                                                  ReportScope scope = ReportScope::kAll);

// The stored page offsets text, or nothing when there are none. Throws NoRows
// when the id names no document.
std::optional<std::string> get_document_page_offsets(const Db& db, const std::string& id);

// The expiry date the extracted fields name: `expiryDate.value` when it is a
// real "%Y-%m-%d" date (answered zero-padded), else nothing.
std::optional<std::string> expiry_date_of_fields(const std::string& fields_json);

// Stores the status and the text, and indexes the text for "done" (the
// tokenized text when given) or nothing for "skipped". "processing" and
// "failed" without text keep the stored text, so a failed re-extraction loses
// nothing; any other status without text clears it. A status outside the
// five allowed fails the CHECK and stores nothing. Fields, when sent, also
// set the expiry date they name (or clear it). Throws DbError.
void update_document_ocr(const Db& db, const OcrUpdate& update);

// Each stores its values as sent (absent ones as NULL) and renews the
// full-text row, keeping its indexed text; the fields also set the expiry
// date they name, or clear it. An unknown id changes nothing. Throws DbError.
void update_document_fields(const Db& db, const std::string& id, const std::string& fields_json);
void update_document_classification(const Db& db, const std::string& id,
                                    const std::optional<std::string>& document_type,
                                    const std::optional<std::string>& summary);
void update_document_tags(const Db& db, const std::string& id, const std::string& tags_json);

// Stores title and description trimmed of Unicode white space; absent or
// blank ones as NULL. Renews the full-text row as above. Throws DbError.
void update_document_meta(const Db& db, const std::string& id,
                          const std::optional<std::string>& title,
                          const std::optional<std::string>& description);

}  // namespace kestrova::db
