#pragma once
// "manifest.html", the page that lists the documents of an archive export:
// the archive's name and type, the export date and one table row per
// document, in the order they were chosen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/queries/document_records.h"
#include "utils/time.h"

namespace kestrova::services {

// "&", "<", ">" and the double quote as entities; the apostrophe stays.
std::string html_escape(std::string_view text);

// "Person", "Company" or "Case" for those exact types, "Custom" for any other.
std::string archive_type_label(std::string_view type);

// "1023 B", "1.5 KB", "1024.0 KB", "1.0 MB": bytes below 1024, then KB and MB
// with one decimal; nothing larger than MB.
std::string export_size_text(int64_t size_bytes);

// One table row ending in a line feed; `position` counts from 1.
std::string export_manifest_row(std::size_t position, const db::Document& document);
std::string join_export_rows(const std::vector<db::Document>& documents);

// The whole page, 31 lines without a final line feed. Every listed document
// counts, also one whose file is later missing from the ZIP.
std::string export_manifest(const db::Archive& archive, const std::vector<db::Document>& documents,
                            Clock::time_point exported_at);

}  // namespace kestrova::services
