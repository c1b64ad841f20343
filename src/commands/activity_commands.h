#pragma once
// The commands of the activity log and of conflict resolutions. Each holds
// the connection lock for its one statement and throws DbError with the
// engine's message, or PoisonedLock. Nothing given is validated.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries/activity_queries.h"

namespace kestrova::commands {

inline constexpr int64_t kDefaultActivityLimit = 50;

void log_activity(db::DbConnection& connection, const db::NewActivity& entry);
std::vector<db::ActivityEntry> list_activity(db::DbConnection& connection,
                                             const std::string& archive_id, int64_t limit,
                                             int64_t offset);
std::vector<db::ActivityEntry> list_all_activity(db::DbConnection& connection,
                                                 const std::optional<std::string>& kind,
                                                 int64_t limit, int64_t offset);

void resolve_conflict(db::DbConnection& connection, const db::ConflictDecision& decision);
std::vector<db::ConflictResolution> list_conflict_resolutions(db::DbConnection& connection,
                                                              const std::string& archive_id);

}  // namespace kestrova::commands
