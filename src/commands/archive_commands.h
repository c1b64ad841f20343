#pragma once
// The archive commands. Each takes the connection lock for its whole body and
// answers what it read back, or throws: DbError with the engine's message,
// NoRows for an unknown id where one is read, PoisonedLock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "commands/args.h"
#include "db/queries/archive_queries.h"

namespace kestrova::commands {

struct CreateArchivePayload : db::NewArchive {
  static constexpr std::string_view kRecordName = "CreateArchivePayload";
  static CreateArchivePayload from_json(const FieldReader& r);
};

struct UpdateArchivePayload : db::ArchiveChanges {
  static constexpr std::string_view kRecordName = "UpdateArchivePayload";
  static UpdateArchivePayload from_json(const FieldReader& r);
};

inline constexpr int64_t kDefaultSummaryLimit = 500;

db::Archive create_archive(db::DbConnection& connection, const CreateArchivePayload& payload);
db::Archive get_archive(db::DbConnection& connection, const std::string& id);
std::vector<db::Archive> list_archives(db::DbConnection& connection);
std::vector<db::ArchiveSummary> list_archive_summaries(db::DbConnection& connection, int64_t limit,
                                                       int64_t offset);
void set_archive_pinned(db::DbConnection& connection, const std::string& id, bool pinned);
db::Archive update_archive(db::DbConnection& connection, const std::string& id,
                           const UpdateArchivePayload& payload);

}  // namespace kestrova::commands
