/*
 * Tests notification storage. insert_notification writes an unread row with a generated id and
 * creation time and reports whether it stored a row. A dedupe_key already taken makes a repeat
 * insert a no-op. list_notifications puts unread rows before read ones, and the mark-read calls
 * stamp read_at only where it is still null. stored_fields reads the single row's nine stored
 * columns as optional text. The NotificationList fixture inserts through the query and then
 * overwrites created_at and read_at, so order depends only on fixed stamps.
 */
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
        // optional_text yields nullopt for SQL NULL, so a missing body or link compares equal to
        // an empty optional in want.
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
    // RFC 3339 stamps with one offset sort correctly as text, so created_at must fall between the
    // two stamps taken around the insert.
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
  // The second insert shares dedupe_key "due:42", so it returns false and leaves the first row's
  // id, text and creation time untouched.
  EXPECT_FALSE(insert_notification(library.db(), second));

  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM notifications"), "1");
  EXPECT_EQ(library.scalar("SELECT title || '/' || body FROM notifications"), "first/one");
  EXPECT_EQ(library.scalar("SELECT id FROM notifications"), id);
  EXPECT_EQ(library.scalar("SELECT created_at FROM notifications"), created_at);
}

TEST(Notification, RowsWithoutDedupeKeyAreAllKept) {
  TestLibrary library;
  const NewNotification n{"info", "same", "same", {}, {}, {}, {}, {}};
  // Without a dedupe key, two identical inserts are both stored under distinct ids.
  EXPECT_TRUE(insert_notification(library.db(), n));
  EXPECT_TRUE(insert_notification(library.db(), n));
  EXPECT_EQ(library.scalar("SELECT COUNT(DISTINCT id) FROM notifications"), "2");
}

// Three unread and two read notifications; the read ones are the newest,
// so an order by time alone would put them first.
class NotificationList : public ::testing::Test {
 protected:
  NotificationList() {
    const struct {
      const char* title;
      const char* created_at;
      const char* read_at;
    } rows[] = {
        {"u1", "2024-01-01T00:00:00+00:00", nullptr},
        {"u2", "2024-01-03T00:00:00+00:00", nullptr},
        {"u3", "2024-01-02T00:00:00+00:00", nullptr},
        {"r1", "2024-01-05T00:00:00+00:00", "2024-02-01T00:00:00+00:00"},
        {"r2", "2024-01-04T00:00:00+00:00", "2024-02-02T00:00:00+00:00"},
    };
    for (const auto& r : rows) {
      // insert_notification stamps created_at itself, so the fixed time is written by a later
      // update. Titles are unique here, so each update hits exactly one row.
      insert_notification(library.db(), {"system", r.title, {}, {}, {}, {}, {}, {}});
      execute(library.db(),
              "UPDATE notifications SET created_at = ?1, read_at = ?2 WHERE title = ?3",
              r.created_at, r.read_at ? Column(r.read_at) : std::nullopt, r.title);
    }
  }

  std::vector<std::string> titles(int64_t limit) {
    std::vector<std::string> out;
    for (const auto& n : list_notifications(library.db(), limit)) out.push_back(n.title);
    return out;
  }

  std::string read_at(const std::string& title) {
    Statement st(library.db(), "SELECT quote(read_at) FROM notifications WHERE title = ?1");
    st.bind(1, title);
    // quote() returns the text NULL for a null value and wraps a stamp in single quotes, so unread
    // and read rows can be told apart as plain strings.
    return st.step() ? st.text(0) : "<no row>";
  }

  TestLibrary library;
};

TEST_F(NotificationList, UnreadComeFirstThenReadEachNewestFirst) {
  using Titles = std::vector<std::string>;
  struct Case {
    int64_t limit;
    Titles want;
  };
  // Unread rows by created_at descending give u2 (day 3), u3 (day 2), u1 (day 1), then read r1
  // (day 5), r2 (day 4). Limit 4 drops r2, and a limit of -1 behaves as no limit.
  const Case cases[] = {
      {50, {"u2", "u3", "u1", "r1", "r2"}},
      {4, {"u2", "u3", "u1", "r1"}},
      {0, {}},
      {-1, {"u2", "u3", "u1", "r1", "r2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(titles(c.limit), c.want);
  }
}

TEST_F(NotificationList, MarkingReadStampsOnlyUnreadRowsOnce) {
  const std::string id = library.scalar("SELECT id FROM notifications WHERE title = 'u1'");
  const std::string r1 = library.scalar("SELECT id FROM notifications WHERE title = 'r1'");
  const std::string before = now_rfc3339();
  // Marking r1, which is already read, and an id no row has must change nothing and must not
  // throw.
  mark_notification_read(library.db(), id);
  mark_notification_read(library.db(), r1);
  mark_notification_read(library.db(), "no such id");
  const std::string after = now_rfc3339();

  const std::string first = library.scalar("SELECT read_at FROM notifications WHERE title = 'u1'");
  EXPECT_LE(before, first);
  EXPECT_GE(after, first);
  EXPECT_EQ(read_at("r1"), "'2024-02-01T00:00:00+00:00'");
  EXPECT_EQ(read_at("u2"), "NULL");
  // Of three unread rows only u1 was marked, so two stay unread.
  EXPECT_EQ(count_unread_notifications(library.db()), 2);

  // A second mark of u1 must keep its first stamp.
  mark_notification_read(library.db(), id);
  EXPECT_EQ(library.scalar("SELECT read_at FROM notifications WHERE title = 'u1'"), first);

  // Marking all must stamp u2 and u3 but keep the earlier read_at of u1, r1 and r2.
  mark_all_notifications_read(library.db());
  EXPECT_EQ(count_unread_notifications(library.db()), 0);
  EXPECT_EQ(library.scalar("SELECT read_at FROM notifications WHERE title = 'u1'"), first);
  EXPECT_EQ(read_at("r2"), "'2024-02-02T00:00:00+00:00'");
  EXPECT_NE(read_at("u3"), "NULL");
}

TEST_F(NotificationList, OneUnreadableRowFailsTheWholeList) {
  // A one-byte blob in body makes r2 unreadable. The whole call must throw DbError rather than
  // return the other four rows.
  execute(library.db(), "UPDATE notifications SET body = X'00' WHERE title = 'r2'");
  EXPECT_THROW(list_notifications(library.db(), 50), DbError);
}

TEST(Notification, RecordCarriesEveryColumnInItsOrder) {
  TestLibrary library;
  insert_notification(library.db(),
                      {"task_due", "Renew", "Smith", "a-1", "d-1", "t-1", "j-1", "task:t-1:due:x"});
  // Marking read first gives read_at a value, so the JSON check covers every field with text.
  mark_all_notifications_read(library.db());
  const auto listed = list_notifications(library.db(), 1);
  ASSERT_EQ(listed.size(), 1u);
  const Notification& n = listed[0];
  // The two dumps are compared as text, so the camelCase keys must appear in this order as well as
  // carry these values.
  const OrderedJson want = {{"id", library.scalar("SELECT id FROM notifications")},
                            {"kind", "task_due"},
                            {"title", "Renew"},
                            {"body", "Smith"},
                            {"archiveId", "a-1"},
                            {"documentId", "d-1"},
                            {"taskId", "t-1"},
                            {"jobId", "j-1"},
                            {"dedupeKey", "task:t-1:due:x"},
                            {"createdAt", library.scalar("SELECT created_at FROM notifications")},
                            {"readAt", library.scalar("SELECT read_at FROM notifications")}};
  EXPECT_EQ(n.to_json().dump(), want.dump());

  // Notification takes id, kind, title, body, four links, dedupe key, created_at and read_at.
  // Every empty optional must appear as a JSON null rather than be dropped.
  const OrderedJson absent = Notification{"i", "k", "t", {}, {}, {}, {}, {}, {}, "c", {}}.to_json();
  EXPECT_EQ(absent.dump(),
            R"({"id":"i","kind":"k","title":"t","body":null,"archiveId":null,"documentId":null,)"
            R"("taskId":null,"jobId":null,"dedupeKey":null,"createdAt":"c","readAt":null})");
}

TEST(Notification, DedupeKeyStaysTakenOnceRead) {
  TestLibrary library;
  const NewNotification n{"trash_purged", "trash_purged", "3", {}, {}, {}, {}, "trash_purged:x"};
  EXPECT_TRUE(insert_notification(library.db(), n));
  mark_all_notifications_read(library.db());
  // A read notification still holds its key, so the repeat insert returns false.
  EXPECT_FALSE(insert_notification(library.db(), n));
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM notifications"), "1");
}

}  // namespace
}  // namespace kestrova::db
