#pragma once
// The processing-job commands. Each holds the connection lock for its whole
// body and throws what its query throws: DbError with the engine's message
// (a constraint failure too), NoRows for an unknown id, PoisonedLock.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "db/connection.h"
#include "db/queries/processing_job_queries.h"

namespace kestrova::commands {

struct CreateProcessingJobPayload : db::NewProcessingJob {
  static constexpr std::string_view kRecordName = "CreateProcessingJobPayload";
  static CreateProcessingJobPayload from_json(const FieldReader& r);
};

struct UpdateProcessingJobPayload : db::ProcessingJobUpdate {
  static constexpr std::string_view kRecordName = "UpdateProcessingJobPayload";
  static UpdateProcessingJobPayload from_json(const FieldReader& r);
};

inline constexpr int64_t kDefaultJobListLimit = 100;
inline constexpr int64_t kMaxJobListLimit = 500;

db::ProcessingJob create_processing_job(db::DbConnection& connection,
                                        const CreateProcessingJobPayload& payload);
db::ProcessingJob get_processing_job(db::DbConnection& connection, const std::string& id);

// At most `limit` jobs (100 when absent, brought into 1..500), after the
// cursor when one is given; the whole list is read in pages of these.
std::vector<db::ProcessingJob> list_processing_jobs(
    db::DbConnection& connection, const std::optional<std::string>& status,
    std::optional<int64_t> limit, const std::optional<db::JobListCursor>& after = {});

// The number of jobs in each status, and in all, however many there are.
db::ProcessingJobCounts count_processing_jobs(db::DbConnection& connection);

db::ProcessingJob update_processing_job(db::DbConnection& connection, const std::string& id,
                                        const UpdateProcessingJobPayload& payload);

// How long a queued or running job may go without its page renewing it
// before it counts as interrupted: a few missed renewals of a page that
// renews every few seconds.
inline constexpr std::chrono::seconds kJobStaleAfter{15};

// The page's renewal of the jobs it holds (`ids`), then the failing of every
// job that no page renewed within kJobStaleAfter. Answers how many were failed.
int64_t renew_processing_jobs(db::DbConnection& connection, const std::vector<std::string>& ids);

}  // namespace kestrova::commands
