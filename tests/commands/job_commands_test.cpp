/*
 * Runs the processing-job commands by name through a fresh LibraryCommands for each test and
 * checks the JSON records they answer. One test follows a record from create through update to
 * get. Two tests fill the processing_jobs table directly with SQL. They check how the list limit
 * is clamped, the per-status counts, and paging by the last job's updatedAt and id. A last test
 * sends payloads that do not match the record's fields. It expects each to be refused with a
 * field-level message and the table left empty.
 */
#include "commands/job_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

using testing::LibraryCommands;

// gtest builds a new fixture for each TEST_F, so jobs made in one test are never seen by another.
class JobCommands : public ::testing::Test {
 protected:
  LibraryCommands commands;
};

TEST_F(JobCommands, RecordCrossesThePageBoundaryUnderItsKeys) {
  const auto created = commands.ok(
      "create_processing_job",
      {{"payload", {{"jobType", "ocr"}, {"payload", {{"pages", 2}}}, {"maxAttempts", nullptr}}}});
  // The expected key order is the record's field order as the page reads it, so a reordered or
  // renamed field fails here.
  EXPECT_EQ(
      testing::keys_of(created),
      (std::vector<std::string>{"id", "documentId", "archiveId", "jobType", "status", "stage",
                                "progress", "attempts", "maxAttempts", "error", "payload", "result",
                                "lockedAt", "startedAt", "finishedAt", "createdAt", "updatedAt"}));
  EXPECT_EQ(created["payload"], OrderedJson({{"pages", 2}}));
  // A null maxAttempts is answered as 3, so null takes the default instead of being stored as
  // null.
  EXPECT_EQ(created["maxAttempts"], 3);

  const auto updated = commands.ok(
      "update_processing_job",
      {{"id", created["id"]},
       {"payload", {{"status", "running"}, {"progress", 0.25}, {"stage", "extract_text"}}}});
  // Moving a fresh job to running counts it as one attempt, and the fractional progress is kept as
  // sent.
  EXPECT_EQ(updated["attempts"], 1);
  EXPECT_EQ(updated["progress"], 0.25);
  // The get returns exactly the record that update returned, so update answers the stored state
  // and not just the fields it was given.
  EXPECT_EQ(commands.ok("get_processing_job", {{"id", created["id"]}}), updated);
  // An unknown id is an error carrying the engine's no-rows text, not a null answer.
  EXPECT_EQ(commands.call("get_processing_job", {{"id", "nope"}}).error, "Query returned no rows");
}

TEST_F(JobCommands, ListLimitIsBroughtIntoItsRange) {
  // 501 rows, one more than the clamp's ceiling of 500, so the "above 500" case can tell clamping
  // from simply running out of rows.
  commands.library.db().exec(R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501)
    INSERT INTO processing_jobs (id, job_type, created_at, updated_at)
    SELECT 'job-' || i, 'ocr', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00' FROM n)");
  struct Case {
    std::string name;
    Json args;
    size_t want;
  };
  // An absent or null limit means 100, anything above 500 is cut to 500, and zero or a negative is
  // raised to 1 rather than answering an empty list.
  const Case cases[] = {
      {"absent", Json::object(), 100},       {"null", {{"limit", nullptr}}, 100},
      {"above 500", {{"limit", 1000}}, 500}, {"zero", {{"limit", 0}}, 1},
      {"negative", {{"limit", -1}}, 1},      {"in range", {{"limit", 7}}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commands.ok("list_processing_jobs", c.args).size(), c.want);
  }
  // The inserted rows set no status column, so a failed filter matches none of them.
  EXPECT_EQ(commands.ok("list_processing_jobs", {{"status", "failed"}}).size(), 0u);
}

// More jobs than one list answers: the counts are the library's, and reading
// the failed ones page after page, each after the last job of the one before,
// yields every one of them once, ties of update time included.
TEST_F(JobCommands, CountsAndPagesReachEveryJobPastTheListLimit) {
  // This inserts 620 failed, 10 succeeded, 7 queued and 3 running jobs. Ids are zero-padded to
  // three digits, so text order follows number order. updated_at takes only seven distinct seconds
  // (i % 7), so about ninety failed jobs share each update time.
  commands.library.db().exec(R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 640)
    INSERT INTO processing_jobs (id, job_type, status, created_at, updated_at)
    SELECT printf('job-%03d', i), 'ocr',
           CASE WHEN i <= 620 THEN 'failed' WHEN i <= 630 THEN 'succeeded'
                WHEN i <= 637 THEN 'queued' ELSE 'running' END,
           '2024-01-01T00:00:00+00:00', printf('2024-01-01T00:00:%02d+00:00', i % 7)
    FROM n)");

  // Every status is answered, cancelled included at 0, along with the total under "all".
  EXPECT_EQ(commands.ok("count_processing_jobs", Json::object()), OrderedJson({{"queued", 7},
                                                                               {"running", 3},
                                                                               {"succeeded", 10},
                                                                               {"failed", 620},
                                                                               {"cancelled", 0},
                                                                               {"all", 640}}));
  // 620 jobs match, but a limit of 1000 is still cut to 500.
  EXPECT_EQ(commands.ok("list_processing_jobs", {{"status", "failed"}, {"limit", 1000}}).size(),
            500u);

  // A repeated id would fail the insert check below, so overlapping pages are caught as well as
  // missing ones.
  std::set<std::string> seen;
  size_t pages = 0;
  Json args = {{"status", "failed"}, {"limit", 500}};
  for (;;) {
    const auto page = commands.ok("list_processing_jobs", args);
    if (page.empty()) break;
    ++pages;
    for (const auto& job : page) {
      EXPECT_EQ(job["status"], "failed");
      EXPECT_TRUE(seen.insert(job["id"].get<std::string>()).second) << job["id"];
    }
    // The cursor is the pair from the page's last job. updatedAt alone would skip or repeat jobs
    // sharing that second, which i % 7 makes common.
    args["afterUpdatedAt"] = page.back()["updatedAt"];
    args["afterId"] = page.back()["id"];
  }
  EXPECT_EQ(seen.size(), 620u);
  // 620 failed jobs come as 500 and then 120; a third, empty page ends the loop.
  EXPECT_EQ(pages, 2u);
}

TEST_F(JobCommands, PayloadThatDoesNotMatchItsRecordIsRefusedBeforeAnyWrite) {
  struct Case {
    std::string command;
    Json args;
    std::string want;
  };
  // 4294967296 is 2^32, one past what an i32 holds. An update payload needs status even when only
  // progress changes, and progress must be a number, not numeric text.
  const Case cases[] = {
      {"create_processing_job",
       {{"payload", Json::object()}},
       "invalid args `payload` for command `create_processing_job`: missing field `jobType`"},
      {"create_processing_job",
       {{"payload", {{"jobType", "ocr"}, {"maxAttempts", 4294967296}}}},
       "invalid args `payload` for command `create_processing_job`: invalid value: integer "
       "`4294967296`, expected i32"},
      {"create_processing_job",
       {{"payload", {{"jobType", "ocr"}, {"stage", 3}}}},
       "invalid args `payload` for command `create_processing_job`: invalid type: integer `3`, "
       "expected a string"},
      {"update_processing_job",
       {{"id", "x"}, {"payload", {{"progress", 1}}}},
       "invalid args `payload` for command `update_processing_job`: missing field `status`"},
      {"update_processing_job",
       {{"id", "x"}, {"payload", {{"status", "running"}, {"progress", "1"}}}},
       "invalid args `payload` for command `update_processing_job`: invalid type: string \"1\", "
       "expected f64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(commands.call(c.command, c.args).error, c.want);
  }
  // No row exists after every case ran, so each refusal happened before the table was touched.
  EXPECT_EQ(commands.library.scalar("SELECT COUNT(*) FROM processing_jobs"), "0");
}

}  // namespace
}  // namespace kestrova::commands
