/*
 * Keeps the processing-job table: inserts queued jobs, reads them back, lists them with keyset
 * paging, counts them by status, and applies each status change as one UPDATE that derives
 * progress, timestamps, lock and attempt count from the old row. Every read shares kJobColumns and
 * row_to_job, whose positions must agree. The two recovery functions fail documents and jobs left
 * without live work, each inside one savepoint, so a document's ocr_status and its job's status
 * change together or not at all.
 */
#include "db/queries/processing_job_queries.h"

#include <algorithm>
#include <string_view>

#include "db/column_reads.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

// Positions here are the indexes row_to_job reads, 0 to 16.
constexpr std::string_view kJobColumns =
    "id, document_id, archive_id, job_type, status, stage, progress, attempts, max_attempts, "
    "error, payload, result, locked_at, started_at, finished_at, created_at, updated_at";

ProcessingJob row_to_job(const Statement& st) {
  ProcessingJob job;
  job.id = read_text(st, 0);
  job.document_id = read_optional_text(st, 1);
  job.archive_id = read_optional_text(st, 2);
  job.job_type = read_text(st, 3);
  job.status = read_text(st, 4);
  job.stage = read_optional_text(st, 5);
  job.progress = read_real(st, 6);
  job.attempts = read_int32(st, 7);
  job.max_attempts = read_int32(st, 8);
  job.error = read_optional_text(st, 9);
  job.payload = json_value_or(read_text(st, 10), Json::object());
  // result is read only when the column holds text, so a NULL result column is accepted.
  job.result = json_value_or_null(read_text_if_text(st, 11));
  job.locked_at = read_optional_text(st, 12);
  job.started_at = read_optional_text(st, 13);
  job.finished_at = read_optional_text(st, 14);
  job.created_at = read_text(st, 15);
  job.updated_at = read_text(st, 16);
  return job;
}

std::optional<std::string> json_text(const std::optional<Json>& value) {
  // An absent value and a JSON null both become SQL NULL; in an update, COALESCE(?6, result) then
  // keeps the stored result, so a null result never clears it.
  if (!value || value->is_null()) return std::nullopt;
  return to_json_column(*value);
}

}  // namespace

OrderedJson ProcessingJob::to_json() const {
  return OrderedJson{
      {"id", id},
      {"documentId", optional_member(document_id)},
      {"archiveId", optional_member(archive_id)},
      {"jobType", job_type},
      {"status", status},
      {"stage", optional_member(stage)},
      {"progress", progress},
      {"attempts", attempts},
      {"maxAttempts", max_attempts},
      {"error", optional_member(error)},
      {"payload", OrderedJson(payload)},
      {"result", OrderedJson(result)},
      {"lockedAt", optional_member(locked_at)},
      {"startedAt", optional_member(started_at)},
      {"finishedAt", optional_member(finished_at)},
      {"createdAt", created_at},
      {"updatedAt", updated_at},
  };
}

ProcessingJob get_processing_job_row(const Db& db, const std::string& id) {
  static const std::string kSql =
      "SELECT " + std::string(kJobColumns) + " FROM processing_jobs WHERE id = ?1";
  return query_one(db, kSql, row_to_job, id);
}

ProcessingJob insert_processing_job(const Db& db, const NewProcessingJob& job) {
  static constexpr std::string_view kSql = R"(
    INSERT INTO processing_jobs (id, document_id, archive_id, job_type, status, stage, progress,
      attempts, max_attempts, payload, created_at, updated_at)
    VALUES (?1, ?2, ?3, ?4, 'queued', ?5, 0, 0, ?6, ?7, ?8, ?8))";
  const std::string id = new_uuid_v4();
  // The attempt limit is at least 1: a requested 0 or -3 is stored as 1, and no request takes
  // kDefaultMaxAttempts under the same floor.
  const int32_t max_attempts = std::max(job.max_attempts.value_or(kDefaultMaxAttempts), 1);
  // ?8 fills both created_at and updated_at, so a new job has equal stamps; no payload is stored
  // as "{}".
  execute(db, kSql, id, job.document_id, job.archive_id, job.job_type, job.stage,
          int64_t{max_attempts}, json_text(job.payload).value_or("{}"), now_rfc3339());
  return get_processing_job_row(db, id);
}

std::vector<ProcessingJob> list_processing_jobs(const Db& db,
                                                const std::optional<std::string>& status,
                                                int64_t limit,
                                                const std::optional<JobListCursor>& after) {
  // Paging is by (updated_at, id) descending: a cursor (T, "b") returns rows with updated_at
  // before T, or at T with an id below "b", so ties on time split by id and no row repeats or is
  // skipped between pages.
  static const std::string kSql = "SELECT " + std::string(kJobColumns) + R"( FROM processing_jobs
       WHERE (?1 IS NULL OR status = ?1)
         AND (?3 IS NULL OR updated_at < ?3 OR (updated_at = ?3 AND id < ?4))
       ORDER BY updated_at DESC, id DESC LIMIT ?2)";
  std::optional<std::string> after_time;
  std::optional<std::string> after_id;
  // Without a cursor both values stay NULL, and ?3 IS NULL lets every row through.
  if (after) {
    after_time = after->updated_at;
    after_id = after->id;
  }
  return query_all(db, kSql, row_to_job, status, limit, after_time, after_id);
}

OrderedJson ProcessingJobCounts::to_json() const {
  return OrderedJson{
      {"queued", queued}, {"running", running},     {"succeeded", succeeded},
      {"failed", failed}, {"cancelled", cancelled}, {"all", all()},
  };
}

ProcessingJobCounts count_processing_jobs(const Db& db) {
  static constexpr std::string_view kSql =
      "SELECT status, COUNT(*) FROM processing_jobs GROUP BY status";
  ProcessingJobCounts counts;
  const auto rows = query_all(db, kSql, [](const Statement& st) {
    return std::pair{read_text(st, 0), st.int64(1)};
  });
  // Only the five known statuses are counted; a status with no rows keeps the struct's initial
  // value, and any other status text is dropped.
  for (const auto& [status, n] : rows) {
    if (status == "queued") counts.queued = n;
    if (status == "running") counts.running = n;
    if (status == "succeeded") counts.succeeded = n;
    if (status == "failed") counts.failed = n;
    if (status == "cancelled") counts.cancelled = n;
  }
  return counts;
}

// error = ?5 is always written, so an update without an error clears the stored one; started_at is
// set only on the first move to running; finished_at is cleared for queued or running and stamped
// for succeeded, failed or cancelled; locked_at is cleared on queue and stamped on running;
// attempts grows by 1 only when a job enters running from another status.
ProcessingJob update_processing_job(const Db& db, const std::string& id,
                                    const ProcessingJobUpdate& update) {
  // Every right-hand side reads the row as it was before this statement. A
  // cancelled job is only queued again: the work it was cancelled under ends
  // after the cancel, and its end must not undo it.
  static constexpr std::string_view kSql = R"(
    UPDATE processing_jobs SET
      status = ?2,
      stage = COALESCE(?3, stage),
      progress = CASE
        WHEN ?4 IS NOT NULL THEN ?4
        WHEN ?2 = 'queued' THEN 0
        WHEN ?2 = 'succeeded' THEN 1
        ELSE progress END,
      error = ?5,
      result = COALESCE(?6, result),
      started_at = CASE WHEN started_at IS NULL AND ?2 = 'running' THEN ?7 ELSE started_at END,
      finished_at = CASE
        WHEN ?2 IN ('queued', 'running') THEN NULL
        WHEN ?2 IN ('succeeded', 'failed', 'cancelled') THEN ?7
        ELSE finished_at END,
      locked_at = CASE ?2 WHEN 'queued' THEN NULL WHEN 'running' THEN ?7 ELSE locked_at END,
      attempts = attempts + (?2 = 'running' AND status <> 'running'),
      updated_at = ?7
    WHERE id = ?1 AND (status <> 'cancelled' OR ?2 IN ('queued', 'cancelled')))";
  // Progress is kept in [0, 1]: 1.7 becomes 1.0 and -0.2 becomes 0.0. With no progress given,
  // queued resets it to 0, succeeded sets 1, and other statuses keep it.
  std::optional<double> progress;
  if (update.progress) progress = std::clamp(*update.progress, 0.0, 1.0);
  execute(db, kSql, id, update.status, update.stage, progress, update.error,
          json_text(update.result), now_rfc3339());
  // The row is read back even when the WHERE refused the change (a cancelled job asked for
  // running, succeeded or failed), so the caller sees the row as it stands.
  return get_processing_job_row(db, id);
}

void renew_processing_job_locks(const Db& db, const std::vector<std::string>& ids) {
  static constexpr std::string_view kSql = R"(
    UPDATE processing_jobs SET locked_at = ?2
    WHERE id = ?1 AND status IN ('queued', 'running'))";
  const std::string now = now_rfc3339();
  // All locks are renewed together or none; ids of jobs no longer queued or running are passed
  // over without error.
  Savepoint renewal(db, "renew_processing_job_locks");
  for (const auto& id : ids) execute(db, kSql, id, now);
  renewal.release();
}

int64_t fail_documents_left_without_job(const Db& db) {
  static constexpr std::string_view kStranded = R"(
    SELECT d.id, (SELECT ad.archive_id FROM archive_documents ad
                  WHERE ad.document_id = d.id ORDER BY ad.rowid LIMIT 1)
    FROM documents d
    WHERE d.ocr_status IN ('pending', 'processing') AND d.trashed_at IS NULL
      AND NOT EXISTS (SELECT 1 FROM processing_jobs j
                      WHERE j.document_id = d.id AND j.status = 'failed'))";
  static constexpr std::string_view kInsertFailed = R"(
    INSERT INTO processing_jobs (id, document_id, archive_id, job_type, status, stage, progress,
      error, finished_at, created_at, updated_at)
    VALUES (?1, ?2, ?3, 'ocr', 'failed', 'interrupted', 0, ?4, ?5, ?5, ?5))";
  static constexpr std::string_view kFailDocuments = R"(
    UPDATE documents SET ocr_status = 'failed'
    WHERE ocr_status IN ('pending', 'processing') AND trashed_at IS NULL)";
  // Each stranded document is paired with the archive of its earliest link by rowid, or NULL when
  // it is unfiled; the read happens before the savepoint opens.
  const auto stranded = query_all(db, kStranded, [](const Statement& st) {
    return std::pair{read_text(st, 0), read_optional_text(st, 1)};
  });
  const std::string now = now_rfc3339();
  Savepoint failing(db, "fail_documents_left_without_job");
  for (const auto& [document_id, archive_id] : stranded)
    execute(db, kInsertFailed, new_uuid_v4(), document_id, archive_id,
            std::string(kUnstartedJobError), now);
  // This update covers every untrashed pending or processing document, also those skipped above
  // because a failed job already exists for them, and its row count is the answer.
  const int64_t failed = execute(db, kFailDocuments);
  failing.release();
  return failed;
}

int64_t fail_abandoned_processing_jobs(const Db& db, std::chrono::seconds stale_after) {
  // Their documents, waiting or under way, fail in the same change, so that a
  // document never shows a state its job contradicts.
  static constexpr std::string_view kFailDocuments = R"(
    UPDATE documents SET ocr_status = 'failed'
    WHERE ocr_status IN ('pending', 'processing') AND id IN (
      SELECT document_id FROM processing_jobs
      WHERE status IN ('queued', 'running') AND COALESCE(locked_at, updated_at) < ?1))";
  static constexpr std::string_view kFailJobs = R"(
    UPDATE processing_jobs SET
      status = 'failed',
      stage = 'interrupted',
      error = ?2,
      finished_at = ?3,
      updated_at = ?3
    WHERE status IN ('queued', 'running') AND COALESCE(locked_at, updated_at) < ?1)";
  const auto now = Clock::now();
  // Jobs are stale when their last lock, or their last update if never locked, is older than now
  // minus stale_after; with 300 seconds, a running job whose lock went unrenewed for over five
  // minutes fails.
  const std::string cutoff = format_rfc3339(now - stale_after);
  Savepoint failing(db, "fail_abandoned_processing_jobs");
  // Documents fail first: their subquery finds jobs still queued or running, which kFailJobs then
  // turns to failed, after which it would find none.
  execute(db, kFailDocuments, cutoff);
  const int64_t failed =
      execute(db, kFailJobs, cutoff, std::string(kInterruptedJobError), format_rfc3339(now));
  failing.release();
  return failed;
}

}  // namespace kestrova::db
