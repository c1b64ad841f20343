/*
 * Reads job payloads from call arguments and forwards each job operation to its query under the
 * connection lock. Listing bounds the page size before taking the lock, and renewal pairs
 * refreshing the page's jobs with failing stale ones in one locked step.
 */
#include "commands/job_commands.h"

#include <algorithm>

namespace kestrova::commands {

CreateProcessingJobPayload CreateProcessingJobPayload::from_json(const FieldReader& r) {
  CreateProcessingJobPayload p;
  // Every field but jobType is optional; an absent field stays an empty optional and is passed on
  // as such.
  p.document_id = r.optional<std::string>("documentId");
  p.archive_id = r.optional<std::string>("archiveId");
  p.job_type = r.required<std::string>("jobType");
  p.stage = r.optional<std::string>("stage");
  p.payload = r.optional<Json>("payload");
  p.max_attempts = r.optional<int32_t>("maxAttempts");
  return p;
}

UpdateProcessingJobPayload UpdateProcessingJobPayload::from_json(const FieldReader& r) {
  UpdateProcessingJobPayload p;
  // Only status is required; an update may carry any subset of stage, progress, error and result.
  p.status = r.required<std::string>("status");
  p.stage = r.optional<std::string>("stage");
  p.progress = r.optional<double>("progress");
  p.error = r.optional<std::string>("error");
  p.result = r.optional<Json>("result");
  return p;
}

db::ProcessingJob create_processing_job(db::DbConnection& connection,
                                        const CreateProcessingJobPayload& payload) {
  return connection.with([&](db::Db& db) { return db::insert_processing_job(db, payload); });
}

db::ProcessingJob get_processing_job(db::DbConnection& connection, const std::string& id) {
  return connection.with([&](db::Db& db) { return db::get_processing_job_row(db, id); });
}

std::vector<db::ProcessingJob> list_processing_jobs(db::DbConnection& connection,
                                                    const std::optional<std::string>& status,
                                                    std::optional<int64_t> limit,
                                                    const std::optional<db::JobListCursor>& after) {
  // No limit gives 100, while 0 or -5 gives 1, 10000 gives 500 and 250 stays 250.
  const int64_t bounded =
      std::clamp(limit.value_or(kDefaultJobListLimit), int64_t{1}, kMaxJobListLimit);
  return connection.with(
      [&](db::Db& db) { return db::list_processing_jobs(db, status, bounded, after); });
}

db::ProcessingJobCounts count_processing_jobs(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::count_processing_jobs(db); });
}

db::ProcessingJob update_processing_job(db::DbConnection& connection, const std::string& id,
                                        const UpdateProcessingJobPayload& payload) {
  return connection.with([&](db::Db& db) { return db::update_processing_job(db, id, payload); });
}

int64_t renew_processing_jobs(db::DbConnection& connection, const std::vector<std::string>& ids) {
  return connection.with([&](db::Db& db) {
    // Renewing before the stale sweep, under the same lock, keeps the caller's own jobs from being
    // failed in this call when their last renewal is old.
    db::renew_processing_job_locks(db, ids);
    return db::fail_abandoned_processing_jobs(db, kJobStaleAfter);
  });
}

}  // namespace kestrova::commands
