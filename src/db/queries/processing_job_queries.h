#pragma once
// Stored records of the page's processing work and their status machine:
// every transition is allowed, and each update stamps the times and counts
// the attempts that its new status implies. The caller holds the database lock.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct ProcessingJob {
  std::string id;
  std::optional<std::string> document_id;
  std::optional<std::string> archive_id;
  std::string job_type;
  std::string status;
  std::optional<std::string> stage;
  double progress = 0;
  int32_t attempts = 0;
  int32_t max_attempts = 3;
  std::optional<std::string> error;
  Json payload = Json::object();  // stored text that is not JSON reads as {}
  Json result;                    // NULL or text that is not JSON reads as null
  std::optional<std::string> locked_at;
  std::optional<std::string> started_at;
  std::optional<std::string> finished_at;
  std::string created_at;
  std::string updated_at;

  OrderedJson to_json() const;
};

inline constexpr int32_t kDefaultMaxAttempts = 3;

struct NewProcessingJob {
  std::optional<std::string> document_id = std::nullopt;
  std::optional<std::string> archive_id = std::nullopt;
  std::string job_type = {};
  std::optional<std::string> stage = std::nullopt;
  std::optional<Json> payload = std::nullopt;          // absent: {}
  std::optional<int32_t> max_attempts = std::nullopt;  // absent: 3; below 1: 1
};

struct ProcessingJobUpdate {
  std::string status;
  std::optional<std::string> stage = std::nullopt;  // absent: kept
  std::optional<double> progress = std::nullopt;    // clamped to [0, 1]; absent: by status
  std::optional<std::string> error = std::nullopt;  // absent: cleared
  std::optional<Json> result = std::nullopt;        // absent: kept
};

// The job with this id. Throws NoRows ("Query returned no rows") when there
// is none, DbError when a column does not hold its type.
ProcessingJob get_processing_job_row(const Db& db, const std::string& id);

// Inserts a queued job with a new id, both times now, and answers it read
// back. An unknown type, document or archive fails the insert (DbError).
ProcessingJob insert_processing_job(const Db& db, const NewProcessingJob& job);

// Where a page of the list ended: its last job's update time and id.
struct JobListCursor {
  std::string updated_at;
  std::string id;
};

// The jobs (of this status only, when given), most recently updated first and
// by id among jobs updated at the same time; with `after`, only those that
// come after it in that order, so that pages read one after another neither
// repeat nor skip a job that keeps its status. `limit` is taken as it is.
// Throws DbError.
std::vector<ProcessingJob> list_processing_jobs(const Db& db,
                                                const std::optional<std::string>& status,
                                                int64_t limit,
                                                const std::optional<JobListCursor>& after = {});

// How many jobs stand in each status, and in all.
struct ProcessingJobCounts {
  int64_t queued = 0;
  int64_t running = 0;
  int64_t succeeded = 0;
  int64_t failed = 0;
  int64_t cancelled = 0;

  int64_t all() const { return queued + running + succeeded + failed + cancelled; }
  OrderedJson to_json() const;
};

// Counts every job, however many. Throws DbError.
ProcessingJobCounts count_processing_jobs(const Db& db);

// Applies the update in one statement and answers the job read back: entering
// 'running' counts an attempt and stamps the lock time (and the start time
// once); finishing stamps the finish time; requeueing clears both. A
// cancelled job changes only when queued again, and is answered as it stands
// otherwise. A status outside the schema's list fails (DbError) and changes
// nothing; an unknown id throws NoRows.
ProcessingJob update_processing_job(const Db& db, const std::string& id,
                                    const ProcessingJobUpdate& update);

// The page that runs a job renews its lock while it holds it, queued or
// running; a job whose lock (or, never locked, whose last change) is older than
// `stale_after` has lost its page (closed or reloaded) and is failed as
// interrupted, so that it can be retried.

// Stamps the lock time of each listed job that is queued or running; other
// ids change nothing. Throws DbError.
void renew_processing_job_locks(const Db& db, const std::vector<std::string>& ids);

// Fails every queued or running job not renewed within `stale_after`, with
// the stage "interrupted" and kInterruptedJobError, and the documents they
// were extracting, as one change; answers how many jobs. Throws DbError.
int64_t fail_abandoned_processing_jobs(const Db& db, std::chrono::seconds stale_after);

// Fails every live document still waiting for or under extraction that has
// no failed job to retry it from, and gives each a failed job with
// kUnstartedJobError (under its first archive, when it has one). Only for a
// library no page runs jobs in: at start-up, after the interrupted jobs are
// failed. Answers how many documents. Throws DbError.
int64_t fail_documents_left_without_job(const Db& db);

inline constexpr std::string_view kUnstartedJobError =
    "Interrupted by app shutdown or crash before processing started";

inline constexpr std::string_view kInterruptedJobError =
    "Interrupted: the page that ran this job was closed or reloaded";

}  // namespace kestrova::db
