/*
 * Tests the processing job queries. insert_processing_job creates a queued job, and
 * update_processing_job moves it between statuses while stamping attempts, times, progress, error
 * and result. The list and count queries read jobs back. renew_processing_job_locks and
 * fail_abandoned_processing_jobs together fail unfinished jobs whose lock was not renewed
 * recently. The Jobs fixture holds archive "a" with document "d" for jobs to point at. age() moves
 * a job's stored times back to kLongAgo, so a stamp set by a later call compares greater while a
 * kept stamp still equals it, without sleeping.
 */
#include "db/queries/processing_job_queries.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/queries/purge_queries.h"
#include "support/test_library.h"
#include "support/thrown_text.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

// Earlier than any stamp taken while the tests run, so string comparison tells fresh stamps from
// aged ones.
constexpr const char* kLongAgo = "2020-01-01T00:00:00+00:00";

class Jobs : public ::testing::Test {
 protected:
  Jobs() {
    library.add_archive("a");
    library.add_document("a", "d");
  }

  // Only job_type is set, so every other field takes the insert's defaults.
  ProcessingJob create(const std::string& type = "ocr") {
    NewProcessingJob job;
    job.job_type = type;
    return insert_processing_job(library.db(), job);
  }

  // A progress left empty is passed on as not given, so each status's own rule for progress
  // applies.
  ProcessingJob update(const std::string& id, const std::string& status,
                       std::optional<double> progress = std::nullopt) {
    ProcessingJobUpdate u;
    u.status = status;
    u.progress = progress;
    return update_processing_job(library.db(), id, u);
  }

  // Moves every stored time of the job far into the past, so a later stamp
  // is told apart from a kept one without waiting.
  void age(const std::string& id) {
    // Each CASE keeps a NULL time NULL, so aging never invents a lock, start or finish the job did
    // not have. updated_at is always moved back.
    execute(
        library.db(),
        "UPDATE processing_jobs SET locked_at = CASE WHEN locked_at IS NULL THEN NULL ELSE ?2 END, "
        "started_at = CASE WHEN started_at IS NULL THEN NULL ELSE ?2 END, "
        "finished_at = CASE WHEN finished_at IS NULL THEN NULL ELSE ?2 END, "
        "updated_at = ?2 WHERE id = ?1",
        id, kLongAgo);
  }

  std::string stored(const std::string& column, const std::string& id) {
    // Reads the raw stored text, so JSON columns are checked in their serialized form.
    return library.scalar("SELECT " + column + " FROM processing_jobs WHERE id = '" + id + "'");
  }

  static std::string error_of(const std::function<void()>& call) {
    // The tests compare the start of the returned text with a constraint message.
    return testing::error_of<DbError>(call);
  }

  TestLibrary library;
};

TEST_F(Jobs, NewJobIsQueuedWithNothingDoneYet) {
  const ProcessingJob job = create();
  EXPECT_EQ(job.status, "queued");
  EXPECT_EQ(job.job_type, "ocr");
  EXPECT_EQ(job.progress, 0);
  EXPECT_EQ(job.attempts, 0);
  // With no max_attempts given, a job defaults to three attempts.
  EXPECT_EQ(job.max_attempts, 3);
  EXPECT_EQ(job.payload, Json::object());
  EXPECT_EQ(job.result, nullptr);
  EXPECT_EQ(job.stage, std::nullopt);
  EXPECT_EQ(job.error, std::nullopt);
  EXPECT_EQ(job.locked_at, std::nullopt);
  EXPECT_EQ(job.started_at, std::nullopt);
  EXPECT_EQ(job.finished_at, std::nullopt);
  // Both stamps come from the one insert, so they must be equal.
  EXPECT_EQ(job.created_at, job.updated_at);
  EXPECT_EQ(stored("payload", job.id), "{}");
}

TEST_F(Jobs, CreationKeepsWhatWasGivenAndAtLeastOneAttempt) {
  struct Case {
    std::string name;
    std::optional<int32_t> max_attempts;
    int32_t want;
  };
  const Case cases[] = {
      {"absent", std::nullopt, 3}, {"zero", 0, 1}, {"negative", -5, 1}, {"seven", 7, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewProcessingJob job;
    job.job_type = "classification";
    job.document_id = "d";
    job.archive_id = "a";
    job.stage = "extract_text";
    job.payload = Json{{"b", 1}, {"a", {1, 2}}};
    job.max_attempts = c.max_attempts;
    const ProcessingJob created = insert_processing_job(library.db(), job);
    EXPECT_EQ(created.max_attempts, c.want);
    EXPECT_EQ(created.document_id, "d");
    EXPECT_EQ(created.archive_id, "a");
    EXPECT_EQ(created.stage, "extract_text");
    // Keys come back sorted: payload {b:1, a:[1,2]} is stored as {"a":[1,2],"b":1}.
    EXPECT_EQ(created.payload, (Json{{"a", {1, 2}}, {"b", 1}}));
    EXPECT_EQ(stored("payload", created.id), R"({"a":[1,2],"b":1})");
  }
}

TEST_F(Jobs, UnknownTypeDocumentOrArchiveIsRefusedByTheSchema) {
  struct Case {
    std::string name;
    NewProcessingJob job;
    std::string want;
  };
  const Case cases[] = {
      {"type", {.job_type = "paint"}, "CHECK constraint failed"},
      {"document", {.document_id = "nope", .job_type = "ocr"}, "FOREIGN KEY constraint failed"},
      {"archive", {.archive_id = "nope", .job_type = "ocr"}, "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of([&] { insert_processing_job(library.db(), c.job); }).rfind(c.want, 0), 0u);
  }
  // Every refusal must leave the table empty.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM processing_jobs"), "0");
}

TEST_F(Jobs, EnteringRunningCountsOneAttemptPerRun) {
  const std::string id = create().id;
  // Entering running counts an attempt and stamps both started_at and locked_at.
  ProcessingJob job = update(id, "running");
  EXPECT_EQ(job.attempts, 1);
  ASSERT_TRUE(job.started_at && job.locked_at);
  EXPECT_EQ(job.finished_at, std::nullopt);

  age(id);
  // Running again after age() keeps attempts at 1 and started_at at the aged stamp, while
  // locked_at is stamped anew.
  job = update(id, "running", 0.5);
  EXPECT_EQ(job.attempts, 1);
  EXPECT_EQ(job.started_at, kLongAgo);
  EXPECT_GT(job.locked_at, std::optional<std::string>(kLongAgo));

  // Failing without a progress keeps 0.5 and stamps finished_at.
  job = update(id, "failed");
  EXPECT_EQ(job.attempts, 1);
  EXPECT_TRUE(job.finished_at.has_value());
  EXPECT_EQ(job.progress, 0.5);

  // Going from failed back to running counts a second attempt and clears finished_at. started_at
  // keeps the first run's stamp.
  job = update(id, "running");
  EXPECT_EQ(job.attempts, 2);
  EXPECT_EQ(job.finished_at, std::nullopt);
  EXPECT_EQ(job.started_at, kLongAgo);
}

TEST_F(Jobs, EachStatusStampsItsTimesAndProgress) {
  struct Case {
    std::string status;
    std::optional<double> progress;
    double want_progress;
    bool locked_kept;   // else cleared ('queued') or stamped now ('running')
    bool finished_now;  // else cleared
  };
  // From a running job at progress 0.5 whose times are all long ago.
  const Case cases[] = {
      {"succeeded", std::nullopt, 1, true, true}, {"succeeded", 0.4, 0.4, true, true},
      {"failed", std::nullopt, 0.5, true, true},  {"cancelled", std::nullopt, 0.5, true, true},
      {"cancelled", 1.7, 1, true, true},          {"queued", std::nullopt, 0, false, false},
      {"queued", -0.2, 0, false, false},          {"running", std::nullopt, 0.5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + " " + std::to_string(c.progress.value_or(-1)));
    const std::string id = create().id;
    // Running, failed, running gives two attempts before age() backdates every stamp.
    update(id, "running", 0.5);
    update(id, "failed");
    update(id, "running");
    age(id);
    const ProcessingJob job = update(id, c.status, c.progress);
    EXPECT_EQ(job.status, c.status);
    EXPECT_DOUBLE_EQ(job.progress, c.want_progress);
    EXPECT_EQ(job.attempts, 2);
    EXPECT_EQ(job.started_at, kLongAgo);
    EXPECT_GT(job.updated_at, kLongAgo);
    if (c.locked_kept) {
      EXPECT_EQ(job.locked_at, kLongAgo);
    } else if (c.status == "queued") {
      EXPECT_EQ(job.locked_at, std::nullopt);
    } else {
      EXPECT_GT(job.locked_at, std::optional<std::string>(kLongAgo));
    }
    if (c.finished_now) {
      // Finishing statuses stamp finished_at with the same time as updated_at.
      EXPECT_EQ(job.finished_at, job.updated_at);
    } else {
      EXPECT_EQ(job.finished_at, std::nullopt);
    }
  }
}

// The page's worker may end a job's work just after the user cancelled it.
TEST_F(Jobs, ACancelledJobIsOnlyQueuedAgain) {
  struct Case {
    std::string status;
    std::string want;
  };
  // From cancelled, only queued takes effect and resets progress to 0. Running, succeeded, failed
  // and a repeat cancel leave the job cancelled at 0.5 without an error.
  const Case cases[] = {{"running", "cancelled"},
                        {"succeeded", "cancelled"},
                        {"failed", "cancelled"},
                        {"cancelled", "cancelled"},
                        {"queued", "queued"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string id = create().id;
    update(id, "running", 0.5);
    update(id, "cancelled");
    const ProcessingJob job = update(id, c.status);
    EXPECT_EQ(job.status, c.want);
    EXPECT_EQ(job.progress, c.want == "queued" ? 0 : 0.5);
  }
}

TEST_F(Jobs, ErrorIsClearedAndResultKeptUnlessGiven) {
  const std::string id = create().id;
  ProcessingJobUpdate failed{
      .status = "failed", .error = "sidecar down", .result = Json{{"pages", 3}, {"lang", "fr"}}};
  ProcessingJob job = update_processing_job(library.db(), id, failed);
  EXPECT_EQ(job.error, "sidecar down");
  EXPECT_EQ(job.result, (Json{{"lang", "fr"}, {"pages", 3}}));
  EXPECT_EQ(stored("result", id), R"({"lang":"fr","pages":3})");

  // A later update with no error clears the stored one but keeps the result.
  job = update(id, "running");
  EXPECT_EQ(job.error, std::nullopt);
  EXPECT_EQ(job.result, (Json{{"lang", "fr"}, {"pages", 3}}));

  // A null Json result counts as not given, so the stored result stays. The new stage also
  // survives the succeeded update, which names no stage.
  ProcessingJobUpdate stage_only{.status = "running", .stage = "classify", .result = Json()};
  job = update_processing_job(library.db(), id, stage_only);
  EXPECT_EQ(job.stage, "classify");
  EXPECT_EQ(job.result, (Json{{"lang", "fr"}, {"pages", 3}}));
  EXPECT_EQ(update(id, "succeeded").stage, "classify");
}

TEST_F(Jobs, UnknownStatusChangesNothing) {
  const std::string id = create().id;
  update(id, "running", 0.3);
  const OrderedJson before = get_processing_job_row(library.db(), id).to_json();
  // A status the CHECK refuses must leave the row, progress included, exactly as it was.
  EXPECT_EQ(error_of([&] { update(id, "paused", 0.9); }).rfind("CHECK constraint failed", 0), 0u);
  EXPECT_EQ(get_processing_job_row(library.db(), id).to_json(), before);
}

TEST_F(Jobs, UnknownIdHasNoRow) {
  // Both calls raise NoRows for an id that no job has.
  EXPECT_THROW(update("nope", "running"), NoRows);
  EXPECT_THROW(get_processing_job_row(library.db(), "nope"), NoRows);
}

TEST_F(Jobs, StoredTextThatIsNotJsonReadsAsItsFallback) {
  const std::string id = create().id;
  // An unparsable payload must read as an empty object, and an unparsable result as null, without
  // an error.
  execute(library.db(),
          "UPDATE processing_jobs SET payload = '{oops', result = 'oops' WHERE id = ?1", id);
  const ProcessingJob job = get_processing_job_row(library.db(), id);
  EXPECT_EQ(job.payload, Json::object());
  EXPECT_EQ(job.result, nullptr);
}

TEST_F(Jobs, ListIsNewestUpdateFirstAndFiltersByStatus) {
  const std::string a = create().id;
  const std::string b = create("embedding").id;
  const std::string c = create("reindex").id;
  // Each job's updated_at is set directly, so newest first is a (day 3), c (day 2), b (day 1).
  for (const auto& [id, when] :
       {std::pair{a, "2024-01-03"}, {b, "2024-01-01"}, {c, "2024-01-02"}}) {
    execute(library.db(), "UPDATE processing_jobs SET updated_at = ?2 WHERE id = ?1", id,
            std::string(when) + "T00:00:00+00:00");
  }
  // Only c is failed; a and b stay queued.
  execute(library.db(), "UPDATE processing_jobs SET status = 'failed' WHERE id = ?1", c);
  auto ids = [&](const std::optional<std::string>& status, int64_t limit) {
    std::vector<std::string> out;
    for (const auto& job : list_processing_jobs(library.db(), status, limit)) out.push_back(job.id);
    return out;
  };
  // Limit 2 keeps the two newest jobs, and a status filter that no job matches gives an empty
  // list.
  EXPECT_EQ(ids(std::nullopt, 10), (std::vector<std::string>{a, c, b}));
  EXPECT_EQ(ids(std::nullopt, 2), (std::vector<std::string>{a, c}));
  EXPECT_EQ(ids("queued", 10), (std::vector<std::string>{a, b}));
  EXPECT_EQ(ids("failed", 10), (std::vector<std::string>{c}));
  EXPECT_TRUE(ids("paused", 10).empty());
}

// A document whose extraction an abandoned job ran, or was to run, fails with
// that job in one change, so "Retry failed" reaches it; documents of renewed
// jobs, and documents past extraction, stay.
TEST_F(Jobs, CountsTellEveryStatusApart) {
  const std::string queued = create().id;
  // Each new job is created queued and then moved straight to its status, so with the first job
  // the total is 6.
  for (const auto* status : {"running", "failed", "failed", "cancelled", "succeeded"})
    update(create().id, status);
  ProcessingJobCounts counts = count_processing_jobs(library.db());
  EXPECT_EQ(counts.to_json(), OrderedJson({{"queued", 1},
                                           {"running", 1},
                                           {"succeeded", 1},
                                           {"failed", 2},
                                           {"cancelled", 1},
                                           {"all", 6}}));
  // Failing the queued job moves one count from queued to failed: 2 + 1 = 3.
  update(queued, "failed");
  counts = count_processing_jobs(library.db());
  EXPECT_EQ(counts.queued, 0);
  EXPECT_EQ(counts.failed, 3);
}

TEST_F(Jobs, AbandonedJobTakesTheDocumentItWasExtractingWithIt) {
  struct Case {
    std::string_view name;
    std::string_view ocr_status;
    bool renewed;
    std::string_view want_job;
    std::string_view want_document;
  };
  // A document still pending or processing fails with its abandoned job. One already done stays
  // done, and a renewed job keeps both the job running and the document as it was.
  const Case cases[] = {
      {"extracting, abandoned", "processing", false, "failed", "failed"},
      {"extracting, renewed", "processing", true, "running", "processing"},
      {"extracted, abandoned", "done", false, "failed", "done"},
      {"waiting, abandoned", "pending", false, "failed", "failed"},
      {"waiting, renewed", "pending", true, "running", "pending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string document(c.name);
    library.add_document("a", document);
    execute(library.db(), "UPDATE documents SET ocr_status = ?2 WHERE id = ?1", document,
            std::string(c.ocr_status));
    const std::string job =
        insert_processing_job(library.db(), {.document_id = document, .job_type = "ocr"}).id;
    update(job, "running");
    // age() backdates locked_at, so only a renewal brings the lock back inside the 20-second
    // window.
    age(job);
    if (c.renewed) renew_processing_job_locks(library.db(), {job});

    fail_abandoned_processing_jobs(library.db(), std::chrono::seconds(20));

    EXPECT_EQ(stored("status", job), c.want_job);
    EXPECT_EQ(library.scalar("SELECT ocr_status FROM documents WHERE id = '" + document + "'"),
              c.want_document);
  }
}

TEST_F(Jobs, JobsGoWithTheirPurgedDocument) {
  insert_processing_job(library.db(), {.document_id = "d", .job_type = "ocr"});
  const std::string kept = create().id;
  // Purging document d must remove its job too, while the job with no document stays.
  purge_document_file_and_row(library.db(), library.storage_root().string(), "d", "a/d.pdf");
  const auto left = list_processing_jobs(library.db(), std::nullopt, 10);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, kept);
}

// Jobs whose page went away are failed; those whose page renewed them, and
// finished ones, stay as they are.
TEST_F(Jobs, OnlyUnrenewedUnfinishedJobsAreFailedAsInterrupted) {
  const std::string queued_renewed = create().id;
  const std::string running_renewed = create().id;
  const std::string queued_abandoned = create().id;
  const std::string running_abandoned = create().id;
  const std::string running_fresh = create().id;
  const std::string succeeded_long_ago = create().id;
  // running_fresh runs but is never aged, so its lock stays recent. succeeded_long_ago runs and
  // finishes, so it has times to age.
  for (const auto& id : {running_renewed, running_abandoned, running_fresh, succeeded_long_ago})
    update(id, "running");
  update(succeeded_long_ago, "succeeded");
  for (const auto& id :
       {queued_renewed, running_renewed, queued_abandoned, running_abandoned, succeeded_long_ago})
    age(id);
  // The renewal also names a finished job and an id that no job has; neither may be changed or
  // raise an error.
  renew_processing_job_locks(library.db(),
                             {queued_renewed, running_renewed, succeeded_long_ago, "unknown"});

  // Only queued_abandoned and running_abandoned are unfinished, aged and not renewed, so the call
  // reports 2.
  EXPECT_EQ(fail_abandoned_processing_jobs(library.db(), std::chrono::seconds(20)), 2);

  struct Case {
    std::string_view name;
    std::string id;
    std::string_view want;
  };
  const Case cases[] = {
      {"queued, renewed", queued_renewed, "queued"},
      {"running, renewed", running_renewed, "running"},
      {"queued, abandoned", queued_abandoned, "failed"},
      {"running, abandoned", running_abandoned, "failed"},
      {"running, just locked", running_fresh, "running"},
      {"finished long ago", succeeded_long_ago, "succeeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessingJob job = get_processing_job_row(library.db(), c.id);
    EXPECT_EQ(job.status, c.want);
    // An interrupted job gets stage 'interrupted', the kInterruptedJobError text and a finish
    // time.
    if (c.want == "failed") {
      EXPECT_EQ(job.stage, "interrupted");
      EXPECT_EQ(job.error, std::string(kInterruptedJobError));
      EXPECT_NE(job.finished_at, std::nullopt);
    }
  }
  // The renewal must not restamp a finished job's lock.
  EXPECT_EQ(stored("locked_at", succeeded_long_ago), kLongAgo) << "a finished job was renewed";
}

}  // namespace
}  // namespace kestrova::db
