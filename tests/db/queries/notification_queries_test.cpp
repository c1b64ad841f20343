#include "db/queries/notification_queries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/test_library.h"
#include "utils/time.h"

namespace kestrova::db {
namespace {

using Column = std::optional<std::string>;
using testing::TestLibrary;

std::vector<Column> stored_fields(const Db& db) {
  return query_one(
      db,
      "SELECT kind, title, body, archive_id, document_id, task_id, job_id, dedupe_key, read_at "
      "FROM notifications",
      [](const Statement& st) {
        std::vector<Column> row;
        for (int c = 0; c < st.column_count(); ++c) row.push_back(st.optional_text(c));
        return row;
      });
}

TEST(Notification, StoresEachFieldInItsColumnUnread) {
  struct Case {
    std::string_view name;
    NewNotification n;
  };
  const Case cases[] = {
      {"every field", {"kind-1", "title-1", "body-1", "a-1", "d-1", "t-1", "j-1", "key-1"}},
      {"empty kind and title, nothing else", {"", "", {}, {}, {}, {}, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestLibrary library;
    const std::string before = now_rfc3339();
    EXPECT_TRUE(insert_notification(library.db(), c.n));
    const std::string after = now_rfc3339();

    const std::vector<Column> want = {c.n.kind,       c.n.title,       c.n.body,
                                      c.n.archive_id, c.n.document_id, c.n.task_id,
                                      c.n.job_id,     c.n.dedupe_key,  std::nullopt};
    EXPECT_EQ(stored_fields(library.db()), want);
    EXPECT_EQ(library.scalar("SELECT length(id) FROM notifications"), "36");
    const std::string created_at = library.scalar("SELECT created_at FROM notifications");
    EXPECT_LE(before, created_at);
    EXPECT_GE(after, created_at);
  }
}

TEST(Notification, SameDedupeKeyKeepsTheFirstRow) {
  TestLibrary library;
  const NewNotification first{"reminder", "first", "one", {}, {}, {}, {}, "due:42"};
  NewNotification second = first;
  second.title = "second";
  second.body = "two";

  EXPECT_TRUE(insert_notification(library.db(), first));
  const std::string id = library.scalar("SELECT id FROM notifications");
  const std::string created_at = library.scalar("SELECT created_at FROM notifications");
  EXPECT_FALSE(insert_notification(library.db(), second));

  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM notifications"), "1");
  EXPECT_EQ(library.scalar("SELECT title || '/' || body FROM notifications"), "first/one");
  EXPECT_EQ(library.scalar("SELECT id FROM notifications"), id);
  EXPECT_EQ(library.scalar("SELECT created_at FROM notifications"), created_at);
}

TEST(Notification, RowsWithoutDedupeKeyAreAllKept) {
  TestLibrary library;
  const NewNotification n{"info", "same", "same", {}, {}, {}, {}, {}};
  EXPECT_TRUE(insert_notification(library.db(), n));
  EXPECT_TRUE(insert_notification(library.db(), n));
  EXPECT_EQ(library.scalar("SELECT COUNT(DISTINCT id) FROM notifications"), "2");
}

}  // namespace
}  // namespace kestrova::db
