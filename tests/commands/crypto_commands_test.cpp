/*
 * Tests the encryption commands over a real library file: key generation, turning encryption on,
 * remembering or forgetting the key in the secret store, unlocking a locked library, setting a
 * locked one aside, the recovery key and the status, and then the same commands dispatched by
 * name. The Encryption fixture gathers the shared state a running program keeps (the connection,
 * the locked flag, the start-up error and a memory secret store) into one LibraryState, and its
 * helpers put the folder into each state start-up can leave: a plain library, an encrypted file,
 * or a locked placeholder connection. Each case checks both what a command answers and which files
 * remain beside the library afterwards.
 */
#include "commands/crypto_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "db/connection.h"
#include "db/encryption.h"
#include "db/schema.h"
#include "services/backup_writer.h"
#include "support/scoped_env.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "support/test_library.h"
#include "support/thrown_text.h"
#include "support/zero_salt_library.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The 32 characters keys are drawn from; it holds no I, O, 0 or 1.
constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// The first 16 bytes of a plain SQLite file, its NUL included; the length is given because
// building the view from the bare literal would stop at that NUL.
constexpr std::string_view kPlainHeader{"SQLite format 3\0", 16};

TEST(GenerateDbKey, GroupsOfTheReadableAlphabetFromFreshRandomBytes) {
  std::set<std::string> keys;
  std::set<char> seen;
  for (int i = 0; i < 256; ++i) {
    // Each call draws fresh random bytes, so 256 calls must give 256 different keys.
    const std::string key = generate_db_key();
    // The prefix, then seven groups of a dash and four characters: 4 + 7 × 5 = 39.
    ASSERT_EQ(key.size(), 39u) << key;
    EXPECT_EQ(key.substr(0, 4), "KSTV");
    for (size_t at = 4; at < key.size(); ++at) {
      // Dashes sit at offsets 4, 9, 14, 19, 24, 29 and 34; every other offset past the prefix
      // holds an alphabet character.
      if ((at - 4) % 5 == 0) {
        EXPECT_EQ(key[at], '-') << key;
      } else {
        EXPECT_NE(kAlphabet.find(key[at]), std::string_view::npos) << key;
        seen.insert(key[at]);
      }
    }
    keys.insert(key);
  }
  // A repeated key would shrink the set below 256.
  EXPECT_EQ(keys.size(), 256u);
  // 7168 characters drawn: every letter of the alphabet turns up.
  EXPECT_EQ(seen.size(), kAlphabet.size());
}

// The shared state of a running program over a library folder, with a
// private HOME so the background job is looked for there.
class Encryption : public ::testing::Test {
 protected:
  // The library file every helper and case reads or replaces.
  fs::path live() const { return dir / "kestrova.db"; }

  // Closes the shared connection before its files go, so no log of an old
  // library is left for the next one to find.
  void empty_folder() {
    db.with([](db::Db& conn) { conn = db::Db(); });
    // Everything in the folder goes, log and set-aside files included, so each case starts from
    // nothing.
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
  }

  // Opens the library file without a key, creates the tables, and points storage_root at a storage
  // folder inside dir.
  void open_plain_library() {
    db.with([&](db::Db& conn) {
      conn = db::open_db(live().string(), std::nullopt);
      db::run_migrations(conn);
      db::execute(conn, "UPDATE settings SET value = ?1 WHERE key = 'storage_root'",
                  (dir / "storage").string());
    });
  }

  // What start-up leaves when the file is encrypted and no key opens it.
  void start_locked() {
    db.with([](db::Db& conn) { conn = db::Db::open(":memory:"); });
    // setup_encryption refuses while this flag is set, as the refusal cases show.
    locked = true;
  }

  // Writes an encrypted file through a connection of its own, closed at the end of the call; the
  // shared connection is untouched, so callers follow with start_locked.
  void make_encrypted_library(const std::string& key, const std::string& extra_sql = "") {
    db::Db conn = db::open_db(live().string(), key);
    db::run_migrations(conn);
    if (!extra_sql.empty()) conn.exec(extra_sql);
  }

  // Reads one setting through the shared connection; a missing row gives nullopt, which is how the
  // tests tell a setting never written from one given a value.
  std::optional<std::string> setting(const std::string& key) {
    return db.with([&](db::Db& conn) -> std::optional<std::string> {
      db::Statement st(conn, "SELECT value FROM settings WHERE key = ?1");
      st.bind(1, key);
      if (!st.step()) return std::nullopt;
      return st.text(0);
    });
  }

  // A file shorter than 16 bytes compares unequal and so counts as not plain.
  bool is_plain(const fs::path& file) { return read_file(file).substr(0, 16) == kPlainHeader; }

  // Files beside the library other than its own log files.
  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      // The library's own WAL and shared-memory files are left out; anything else, such as a
      // temporary encrypted copy or a set-aside file, is reported.
      if (name != "kestrova.db" && name != "kestrova.db-wal" && name != "kestrova.db-shm")
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are built in declaration order: home before the HOME setting that uses its path, and
  // library last because it takes dir, db, locked, init_error and secrets.
  TempDir home;
  testing::ScopedEnv home_env{"HOME", home.path().string()};
  testing::StubPrograms stubs;
  TempDir dir;
  db::DbConnection db;
  std::atomic<bool> locked{false};
  Poisonable<std::optional<std::string>> init_error;
  platform::MemorySecretStore secrets;
  LibraryState library{dir.path(), db, locked, init_error, secrets};
};

// One row in every table (the full-text tables through their own inserts and
// the archives' trigger), read back as text table by table.
constexpr std::string_view kRowsInEveryTable = R"(
  INSERT INTO archives (id, name, type, created_at, updated_at)
    VALUES ('a1', 'Home', 'person', 't', 't'), ('a2', 'Work', 'company', 't', 't');
  INSERT INTO documents (id, filename, relative_path, file_type, file_hash, uploaded_at)
    VALUES ('d1', 'lease.pdf', 'a1/lease.pdf', 'pdf', 'h', 't');
  INSERT INTO documents_fts (document_id, filename, ocr_text) VALUES ('d1', 'lease.pdf', 'rent');
  INSERT INTO archive_documents VALUES ('a1', 'd1', 't');
  INSERT INTO document_field_values (document_id, list, normal_form, value)
    VALUES ('d1', 'names', 'jeantremblay', 'Jean Tremblay');
  INSERT INTO field_values_outdated (document_id) VALUES ('d1');
  INSERT INTO archive_relations (id, from_archive_id, to_archive_id, relation_type, created_at)
    VALUES ('r1', 'a1', 'a2', 'employer', 't');
  INSERT INTO archive_templates (id, name, type, created_at) VALUES ('t1', 'Person', 'person', 't');
  INSERT INTO reminders (id, archive_id, document_id, type, title, due_date, created_at)
    VALUES ('m1', 'a1', 'd1', 'expiry', 'Lease ends', '2030-01-01', 't');
  INSERT INTO activity_log (id, archive_id, kind, created_at) VALUES ('l1', 'a1', 'upload', 't');
  INSERT INTO processing_jobs (id, document_id, job_type, status, created_at, updated_at)
    VALUES ('j1', 'd1', 'ocr', 'succeeded', 't', 't');
  INSERT INTO notifications (id, kind, title, created_at) VALUES ('n1', 'info', 'Hello', 't');
  INSERT INTO saved_searches (id, name, query, created_at) VALUES ('s1', 'Leases', 'lease', 't');
  INSERT INTO saved_views (id, name, page, created_at) VALUES ('v1', 'Mine', 'documents', 't');
  INSERT INTO conflict_resolutions (id, archive_id, signature, field_type, decision, created_at)
    VALUES ('c1', 'a1', 'sig', 'date', 'keep', 't');
  INSERT INTO required_doc_overrides (archive_id, doc_key, created_at) VALUES ('a1', 'id', 't');
  INSERT INTO custom_document_types (key, created_at) VALUES ('deed', 't');
  INSERT INTO chat_conversations (id, title, created_at, updated_at) VALUES ('k1', 'Q', 't', 't');
  INSERT INTO chat_messages (id, conversation_id, role, content, created_at)
    VALUES ('k2', 'k1', 'user', 'When does the lease end?', 't');
  INSERT INTO import_staging (id, staging_path, destination_path, started_at)
    VALUES ('s1', '/r/a/.s1.part', '/r/a/lease.pdf', 't');
  INSERT INTO filing_moves (id, document_id, source_path, destination_path, device, inode,
    started_at) VALUES ('m1', 'd1', '/r/_inbox/bill.pdf', '/r/a/bill.pdf', 1, 2, 't');
  INSERT INTO purge_removals (id, path, device, inode, recorded_at)
    VALUES ('p1', '/r/a/old.pdf', 1, 3, 't');
)";

// Every table but the settings (which the encryption writes), row by row.
std::vector<std::string> dump_tables(const db::Db& conn) {
  // Table names come from sqlite_schema and are quoted into each query; a table with no rows shows
  // as its name and a colon alone, which callers check for.
  const auto tables = db::query_all(
      conn,
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name != 'settings' ORDER BY name",
      [](const db::Statement& st) { return st.text(0); });
  std::vector<std::string> dump;
  for (const auto& table : tables) {
    db::Statement st(conn, "SELECT * FROM \"" + table + "\"");
    std::vector<std::string> rows;
    while (st.step()) {
      std::string row;
      // Each column's text is followed by a bar, so "a" then "bc" and "ab" then "c" stay different
      // rows.
      for (int c = 0; c < st.column_count(); ++c) row += st.text(c) + "|";
      rows.push_back(row + "\n");
    }
    // Rows are sorted so the dump does not depend on the order the encrypted copy stores them in.
    std::sort(rows.begin(), rows.end());
    std::string text = table + ":\n";
    for (const auto& row : rows) text += row;
    dump.push_back(text);
  }
  return dump;
}

TEST_F(Encryption, CopiesEveryRowAndLeavesOnlyTheEncryptedFile) {
  open_plain_library();
  db.with([](db::Db& conn) { conn.exec(std::string(kRowsInEveryTable)); });
  const auto before = db.with([](db::Db& conn) { return dump_tables(conn); });
  // Every table must hold a row, or comparing after encryption would prove nothing for it.
  for (const auto& table : before) EXPECT_FALSE(table.ends_with(":\n")) << "no rows in " << table;
  // A job installed while the library was plain goes with the encryption.
  stubs.add("systemctl", "exit 0");
  write_file(home / ".config/systemd/user/com.kestrova.reminders.timer", "[Timer]");

  // A fresh key that is not remembered.
  setup_encryption(library, generate_db_key(), /*remember=*/false);

  // The same rows, table by table, read through the shared connection, which now stands on the
  // encrypted file.
  EXPECT_EQ(db.with([](db::Db& conn) { return dump_tables(conn); }), before);
  // The full-text index still answers a match after the copy.
  EXPECT_EQ(db.with([](db::Db& conn) {
    return db::query_one(conn,
                         "SELECT document_id FROM documents_fts WHERE documents_fts "
                         "MATCH 'rent'",
                         [](const db::Statement& st) { return st.text(0); });
  }),
            "d1");
  EXPECT_EQ(setting("db_encrypted"), "true");
  // No temporary copy or leftover log is beside the library.
  EXPECT_EQ(leftovers(), std::vector<std::string>());
  EXPECT_FALSE(is_plain(live()));
  // Opening without a key must fail as not a database.
  try {
    db::open_db(live().string(), std::nullopt);
    ADD_FAILURE() << "the file opened without its key";
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.primary_code(), SQLITE_NOTADB);
  }
  // The job's timer file is gone after encryption.
  EXPECT_FALSE(fs::exists(home / ".config/systemd/user/com.kestrova.reminders.timer"));
}

// One salt shared by every library would let one table of precomputed keys
// serve them all, whatever key each user chose.
TEST_F(Encryption, EveryEncryptedLibraryAndBackupHasASaltOfItsOwn) {
  const std::string key = generate_db_key();
  open_plain_library();
  fs::create_directories(dir / "storage");
  setup_encryption(library, key, /*remember=*/false);
  // The backup is written from the library just encrypted.
  const auto backup = services::write_backup(db, (home / "backups").string(), "1.0", Clock::now());
  const fs::path backup_db = fs::path(backup.backup_dir) / "kestrova.db";

  // A second, separate library state that shares only the secret store, encrypted below under the
  // same key.
  TempDir other_dir;
  db::DbConnection other_db;
  std::atomic<bool> other_locked{false};
  Poisonable<std::optional<std::string>> other_error;
  LibraryState other{other_dir.path(), other_db, other_locked, other_error, secrets};
  other_db.with([&](db::Db& conn) {
    conn = db::open_db((other_dir / "kestrova.db").string(), std::nullopt);
    db::run_migrations(conn);
  });
  setup_encryption(other, key, /*remember=*/false);

  // Salts of the live file, its backup and the other library, as testing::salt_of reads them from
  // each file.
  const std::string salts[] = {testing::salt_of(live()), testing::salt_of(backup_db),
                               testing::salt_of(other_dir / "kestrova.db")};
  for (const auto& salt : salts) {
    EXPECT_NE(salt, testing::kZeroSalt);
    EXPECT_NE(salt, kPlainHeader);
  }
  // Three distinct salts: no two files share one, even under the same key.
  EXPECT_EQ(std::set<std::string>(std::begin(salts), std::end(salts)).size(), 3u);
  // The backup still opens with the library's key.
  EXPECT_TRUE(db::key_opens_database(backup_db, key));
}

// After a restart the library is locked; the remembered key (or the one the
// user holds) opens it again.
TEST_F(Encryption, RemembersTheKeyOnlyWhenAsked) {
  struct Case {
    std::string_view name;
    std::string key;
    bool remember;
    std::optional<std::string> want_stored;
    std::optional<std::string> want_remembered_setting;
  };
  const Case cases[] = {
      {"remembered, with quotes", R"(it's "quoted")", true, R"(it's "quoted")", "true"},
      {"not remembered", generate_db_key(), false, "a key set aside earlier", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_folder();
    locked = false;
    // Each case starts with another key already in the store.
    secrets.set("a key set aside earlier");
    open_plain_library();

    // setup_encryption answers whether the key ended up remembered.
    EXPECT_EQ(setup_encryption(library, c.key, c.remember), c.remember);

    EXPECT_EQ(secrets.get(), c.want_stored);
    EXPECT_EQ(setting("db_key_remembered"), c.want_remembered_setting);
    // After a simulated restart, the remembered case unlocks with no key given, taking it from the
    // store; the other needs the key itself.
    start_locked();
    if (c.remember)
      unlock_database(library, std::nullopt);
    else
      unlock_database(library, c.key);
    EXPECT_FALSE(locked);
    EXPECT_EQ(setting("db_encrypted"), "true");
  }
}

TEST_F(Encryption, AStoreThatDoesNotAnswerLeavesTheKeyWithTheUserAndTheLibraryEncrypted) {
  open_plain_library();
  secrets.set_unreachable(true);

  // remember is asked for but the store does not answer: encryption still goes ahead and answers
  // false.
  EXPECT_FALSE(setup_encryption(library, "KSTV-KEPT-BY-HAND", /*remember=*/true));

  EXPECT_EQ(setting("db_encrypted"), "true");
  EXPECT_EQ(setting("db_key_remembered"), std::nullopt);
  EXPECT_FALSE(is_plain(live()));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  // The next start finds no remembered key and asks for it.
  start_locked();
  // While the store stays unreachable, unlocking without a key gives the store's own text; once it
  // answers, it holds nothing and the text becomes the missing-key one.
  EXPECT_EQ(error_of([&] { unlock_database(library, std::nullopt); }),
            platform::kSecretStoreUnreachable);
  secrets.set_unreachable(false);
  EXPECT_EQ(secrets.get(), std::nullopt);
  EXPECT_EQ(error_of([&] { unlock_database(library, std::nullopt); }),
            "No key in keychain and none provided");
  unlock_database(library, "KSTV-KEPT-BY-HAND");
  EXPECT_FALSE(locked);
}

// A placeholder stands in for the library; exporting it would replace the
// real file with an empty one.
TEST_F(Encryption, RefusesWhatWouldLoseTheLibrary) {
  struct Case {
    std::string_view name;
    bool locked;
    bool library_open;
    std::string key;
    std::string want_error;
  };
  const Case cases[] = {
      {"locked", true, false, "k", "Database is locked: unlock it before setting up encryption"},
      {"failed to open", false, false, "k",
       "Database is not open: restart the application before setting up encryption"},
      {"empty key", false, true, "",
       "Invalid encryption key: it is empty or holds a NUL character"},
      {"key with NUL", false, true, std::string("a\0b", 3),
       "Invalid encryption key: it is empty or holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_folder();
    if (c.library_open) {
      open_plain_library();
    } else {
      write_file(live(), "bytes of the real, encrypted library");
      db.with([](db::Db& conn) { conn = db::Db::open(":memory:"); });
    }
    locked = c.locked;
    // Kept to prove that the refusal leaves the file byte for byte as it was.
    const std::string before = read_file(live());

    EXPECT_EQ(error_of([&] { setup_encryption(library, c.key, false); }), c.want_error);

    EXPECT_EQ(read_file(live()), before);
    // No temporary encrypted copy was begun.
    EXPECT_FALSE(fs::exists(dir / "kestrova_enc.db"));
  }
}

// Rows may not be written into the attached copy, so the export fails half
// way, once the copy's tables exist.
int refuse_rows_in_the_copy(void*, int action, const char*, const char*, const char* database,
                            const char*) {
  // database names the schema an action targets; the copy is expected under the attached name
  // "enc".
  const bool into_copy = database && std::string_view(database) == "enc";
  // Only inserts into the copy are denied, so its tables get created first and the export then
  // fails with SQLite's "not authorized" text.
  return action == SQLITE_INSERT && into_copy ? SQLITE_DENY : SQLITE_OK;
}

TEST_F(Encryption, FailedExportTouchesNoFileAndKeepsTheLibraryOpen) {
  open_plain_library();
  db.with([](db::Db& conn) {
    // The authorizer sits on the shared connection, the one setup_encryption exports through.
    sqlite3_set_authorizer(conn.handle(), refuse_rows_in_the_copy, nullptr);
  });

  EXPECT_EQ(error_of([&] { setup_encryption(library, "k", true); }), "not authorized");

  // Nothing is left after the failure: no copy, the file still plain, no encryption setting and
  // nothing stored, although remember was true.
  EXPECT_EQ(leftovers(), std::vector<std::string>());
  EXPECT_TRUE(is_plain(live()));
  EXPECT_EQ(setting("db_encrypted"), std::nullopt);
  EXPECT_EQ(secrets.get(), std::nullopt);
}

TEST_F(Encryption, UnlockingALockedLibrary) {
  struct Case {
    std::string_view name;
    std::optional<std::string> remembered;
    std::optional<std::string> given;
    std::string want_error;
  };
  const Case cases[] = {
      {"no key at all", std::nullopt, std::nullopt, "No key in keychain and none provided"},
      {"wrong key", std::nullopt, "wrong", "Incorrect password"},
      {"empty key", std::nullopt, "", "Incorrect password"},
      {"right key", std::nullopt, "right", ""},
      {"remembered key", "right", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_folder();
    // The library holds one archive trashed 31 days ago, which the maintenance run after a
    // successful unlock purges.
    make_encrypted_library("right",
                           "INSERT INTO archives (id, name, type, trashed_at, created_at, "
                           "updated_at) VALUES ('old', 'Old', 'person', '" +
                               testing::days_ago(31) + "', 't', 't')");
    start_locked();
    // The store is emptied, then filled only for the remembered case.
    secrets.remove();
    if (c.remembered) secrets.set(*c.remembered);
    // get_lock_state answers two flags: the first follows the locked flag and the second stays
    // false in every case here.
    EXPECT_EQ(get_lock_state(locked), (std::array<bool, 2>{true, false}));

    // The right-key cases expect empty text, meaning the unlock did not throw; an empty key fails
    // as a wrong one.
    EXPECT_EQ(error_of([&] { unlock_database(library, c.given); }), c.want_error);

    const bool unlocked = c.want_error.empty();
    EXPECT_EQ(get_lock_state(locked), (std::array<bool, 2>{!unlocked, false}));
    if (unlocked) {  // maintenance ran: the old trash is purged
      EXPECT_EQ(db.with([](db::Db& conn) {
        return db::query_one(conn, "SELECT count(*) FROM archives",
                             [](const db::Statement& st) { return st.int64(0); });
      }),
                0);
    }
    // No case, failed or not, leaves a start-up error behind.
    EXPECT_EQ(get_db_init_error(init_error), std::nullopt);
  }
}

// Three archives with a3 holding no document, so the left joins below must keep an archive that
// has no files.
constexpr std::string_view kArchivesAndTheirFiles = R"(
  INSERT INTO archives (id, name, type, created_at, updated_at) VALUES
    ('a1', 'Home', 'person', 't', 't'), ('a2', 'Work', 'company', 't', 't'),
    ('a3', 'Club', 'company', 't', 't');
  INSERT INTO documents (id, filename, relative_path, file_type, file_hash, uploaded_at) VALUES
    ('d1', 'lease.pdf', 'a1/lease.pdf', 'pdf', 'h1', 't'),
    ('d2', 'payslip.pdf', 'a2/payslip.pdf', 'pdf', 'h2', 't');
  INSERT INTO archive_documents VALUES ('a1', 'd1', 't'), ('a2', 'd2', 't');
)";

// "<archive id> <name>: <document id> <file name>" for every archive.
std::vector<std::string> archives_and_files(const db::Db& conn) {
  // coalesce turns the absent document of an empty archive into an empty string, giving "a3 Club:
  // ".
  return db::query_all(conn,
                       "SELECT a.id || ' ' || a.name || ': ' || "
                       "coalesce(d.id || ' ' || d.filename, '') FROM archives a "
                       "LEFT JOIN archive_documents l ON l.archive_id = a.id "
                       "LEFT JOIN documents d ON d.id = l.document_id ORDER BY a.id",
                       [](const db::Statement& st) { return st.text(0); });
}

// Earlier versions gave every library the zero salt. Such a library is
// encrypted again under a fresh salt when it is unlocked, with the same key;
// it stays the library, whole, until the new copy takes its name.
TEST_F(Encryption, UnlockingAZeroSaltLibraryEncryptsItAgainUnderAFreshSalt) {
  struct Case {
    std::string_view name;
    std::optional<std::string> remembered;
    std::optional<std::string> given;
  };
  const Case cases[] = {
      {"key given", std::nullopt, "right"},
      {"key remembered", "right", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_folder();
    // Writes an encrypted library under testing::kZeroSalt with the key "right" and the archive
    // rows above.
    testing::make_zero_salt_library(live(), "right", kArchivesAndTheirFiles);
    start_locked();
    secrets.remove();
    if (c.remembered) secrets.set(*c.remembered);

    // Unlocking, with the key given or taken from the store, rewrites the file under a new salt.
    unlock_database(library, c.given);

    const std::string salt = testing::salt_of(live());
    EXPECT_NE(salt, testing::kZeroSalt);
    EXPECT_NE(salt, kPlainHeader);
    // The rewrite leaves no temporary copy beside the library.
    EXPECT_EQ(leftovers(), std::vector<std::string>());
    // Every archive and its file link survive the rewrite, a3 included.
    EXPECT_EQ(db.with([](db::Db& conn) { return archives_and_files(conn); }),
              (std::vector<std::string>{"a1 Home: d1 lease.pdf", "a2 Work: d2 payslip.pdf",
                                        "a3 Club: "}));
    EXPECT_EQ(setting("db_encrypted"), "true");
    // The same key opens the rewritten file.
    EXPECT_TRUE(db::key_opens_database(live(), "right"));
    // The shared connection now stands on the new file and takes writes.
    db.with([](db::Db& conn) {
      conn.exec(
          "INSERT INTO archives (id, name, type, created_at, updated_at) "
          "VALUES ('a4', 'New', 'person', 't', 't')");
    });
  }
}

TEST_F(Encryption, UnlockWhoseMaintenanceFailsKeepsTheTextAndStaysLocked) {
  {
    // The key opens this file, but archives has the wrong columns, so migrations fail after the
    // key is accepted.
    db::Db conn = db::open_db(live().string(), "right");
    conn.exec(
        "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE archives (something_else TEXT)");
  }
  start_locked();

  const std::string error = error_of([&] { unlock_database(library, "right"); });

  // The thrown text starts with the unlock prefix and then the migration failure.
  EXPECT_EQ(error.rfind("Database unlocked but startup work failed: migrations failed: ", 0), 0u)
      << error;
  const auto stored = get_db_init_error(init_error);
  ASSERT_TRUE(stored);
  // The stored start-up error is the thrown text without its prefix.
  EXPECT_EQ("Database unlocked but startup work failed: " + *stored, error);
  // The library stays locked when startup work fails.
  EXPECT_TRUE(locked);
}

TEST_F(Encryption, ForgettingTheKeyWorksWithOrWithoutOne) {
  open_plain_library();
  // Forgetting runs once with a key stored and once without; both leave the store empty and
  // db_key_remembered "false".
  for (const bool stored : {true, false}) {
    SCOPED_TRACE(stored ? "a key is stored" : "no key is stored");
    if (stored) secrets.set("k");
    forget_db_key(db, secrets);
    EXPECT_EQ(secrets.get(), std::nullopt);
    EXPECT_EQ(setting("db_key_remembered"), "false");
  }
  secrets.set_unreachable(true);
  // The setting is deleted first so it can be seen not to be written when the store is
  // unreachable.
  db.with([](db::Db& conn) { conn.exec("DELETE FROM settings WHERE key = 'db_key_remembered'"); });
  // With the store unreachable, forgetting throws the store's text and the setting stays absent.
  EXPECT_EQ(error_of([&] { forget_db_key(db, secrets); }), platform::kSecretStoreUnreachable);
  EXPECT_EQ(setting("db_key_remembered"), std::nullopt);
}

// Only a key that opens the library the user has now is offered: one left in
// the store by a library set aside would open neither it nor its backups.
TEST_F(Encryption, RecoveryKeyIsOnlyARememberedKeyThatOpensTheLibrary) {
  EXPECT_EQ(get_recovery_key(secrets, dir.path()), std::nullopt);  // nothing remembered
  make_encrypted_library("lost key");
  start_locked();
  secrets.set("stale key");
  // The stale key does not open the locked file, so none is offered.
  EXPECT_EQ(get_recovery_key(secrets, dir.path()), std::nullopt);

  // Setting the locked library aside leaves a plain, empty one in its place.
  start_over_with_empty_library(library);
  EXPECT_EQ(get_recovery_key(secrets, dir.path()), std::nullopt);  // plain: no key opens it
  // Encrypting without remember keeps the stale key stored, and that key still opens nothing.
  setup_encryption(library, "KSTV-NEW", /*remember=*/false);
  EXPECT_EQ(secrets.get(), "stale key");
  EXPECT_EQ(get_recovery_key(secrets, dir.path()), std::nullopt);

  secrets.set("KSTV-NEW");
  // Once the store holds the key that opens the current file, it is offered.
  EXPECT_EQ(get_recovery_key(secrets, dir.path()), "KSTV-NEW");
  // secret_store_answers follows reachability, and an unreachable store offers no key.
  EXPECT_TRUE(platform::secret_store_answers(secrets));
  secrets.set_unreachable(true);
  EXPECT_EQ(get_recovery_key(secrets, dir.path()), std::nullopt);
  EXPECT_FALSE(platform::secret_store_answers(secrets));
}

TEST_F(Encryption, StartingOverSetsTheLockedLibraryAsideAndOpensAnEmptyOne) {
  make_encrypted_library("lost key",
                         "INSERT INTO archives (id, name, type, created_at, "
                         "updated_at) VALUES ('a1', 'Home', 'person', 't', 't')");
  const std::string locked_bytes = read_file(live());
  // An empty WAL beside the locked file shows that its log moves with it.
  write_file(dir / "kestrova.db-wal", "");
  start_locked();

  // The answer is the path the locked file was moved to.
  const fs::path aside = start_over_with_empty_library(library);

  EXPECT_FALSE(locked);
  EXPECT_EQ(aside.parent_path(), dir.path());
  EXPECT_EQ(aside.filename().string().rfind("kestrova.db.locked-", 0), 0u);
  EXPECT_EQ(read_file(aside), locked_bytes);
  // The WAL went along, renamed after the set-aside file.
  EXPECT_TRUE(fs::exists(fs::path(aside).concat("-wal")));
  EXPECT_TRUE(is_plain(live()));
  // The new, empty library starts onboarding again.
  EXPECT_EQ(setting("onboarding_complete"), "false");
  EXPECT_EQ(db.with([](db::Db& conn) {
    return db::query_one(conn, "SELECT COUNT(*) FROM archives",
                         [](const db::Statement& st) { return st.int64(0); });
  }),
            0);
  // The set-aside file still opens with its key.
  EXPECT_TRUE(db::open_db_if_key_fits(aside.string(), "lost key"));

  // An open library is never set aside.
  EXPECT_EQ(error_of([&] { start_over_with_empty_library(library); }), "The library is not locked");
  EXPECT_TRUE(is_plain(live()));
}

TEST_F(Encryption, StatusFollowsTheLibraryFile) {
  EXPECT_FALSE(encryption_status(dir.path()));  // no library yet
  // A five-byte file is too short to judge and reads as not encrypted.
  write_file(live(), "short");
  EXPECT_FALSE(encryption_status(dir.path()));
  fs::remove(live());
  open_plain_library();
  EXPECT_FALSE(encryption_status(dir.path()));
  setup_encryption(library, "KSTV-TEST", false);
  EXPECT_TRUE(encryption_status(dir.path()));
}

// The six commands through the program's own table, under the names and
// argument keys the page sends.
class CryptoCommandTable : public ::testing::Test {
 protected:
  // Opens a plain, migrated library in dir before any command runs.
  CryptoCommandTable() {
    state.db.with([&](db::Db& conn) {
      conn = db::open_db((dir / "kestrova.db").string(), std::nullopt);
      db::run_migrations(conn);
    });
  }

  // dispatch takes a callback, and the promise turns it into a blocking call whichever thread
  // answers; EXPECT_TRUE checks that the command was accepted.
  app::CommandResult call(const std::string& name, Json args) {
    std::promise<app::CommandResult> answer;
    EXPECT_TRUE(dispatcher.dispatch(name, std::move(args),
                                    [&](app::CommandResult r) { answer.set_value(std::move(r)); }));
    return answer.get_future().get();
  }

  TempDir dir;
  app::AppState state{dir.path()};
  // Declared after state, which the dispatcher is built over.
  app::Dispatcher dispatcher{state, app::command_table()};
};

TEST_F(CryptoCommandTable, AnswersEachCommandByName) {
  struct Case {
    std::string name;
    Json args;
    bool ok;
    Json want_value;
    std::string want_error;
  };
  // On a plain, open library: not locked, no start-up error, a store that answers, so start_over
  // refuses and unlocking with a null key finds no key stored.
  const Case cases[] = {
      {"get_lock_state", Json::object(), true, Json::array({false, false}), ""},
      {"get_db_init_error", Json::object(), true, nullptr, ""},
      {"forget_db_key", Json::object(), true, nullptr, ""},
      {"secret_store_available", Json::object(), true, true, ""},
      {"start_over_with_empty_library", Json::object(), false, nullptr,
       "The library is not locked"},
      {"unlock_database",
       {{"key", nullptr}},
       false,
       nullptr,
       "No key in keychain and none provided"},
      {"setup_encryption",
       {{"key", ""}, {"remember", false}},
       false,
       nullptr,
       "Invalid encryption key: it is empty or holds a NUL character"},
      {"setup_encryption",
       {{"key", "k"}},
       false,
       nullptr,
       "invalid args `remember` for command `setup_encryption`: command setup_encryption missing "
       "required key remember"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    const auto result = call(c.name, c.args);
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.value, c.want_value);
    EXPECT_EQ(result.error, c.want_error);
  }
  // Generated keys are random, so only the type and the 39-character length are checked.
  const auto key = call("generate_db_key", Json::object());
  ASSERT_TRUE(key.value.is_string());
  EXPECT_EQ(key.value.get<std::string>().size(), 39u);
}

TEST_F(CryptoCommandTable, WithoutAStoreTheKeyStaysWithTheUserAndEncryptionStillSucceeds) {
  TempDir home;
  testing::ScopedEnv home_env{"HOME", home.path().string()};
  testing::StubPrograms stubs;
  // The state's store is a MemorySecretStore, reached through state.secrets and made unreachable.
  dynamic_cast<platform::MemorySecretStore&>(*state.secrets).set_unreachable(true);

  EXPECT_EQ(call("secret_store_available", Json::object()).value, false);
  EXPECT_EQ(call("get_recovery_key", Json::object()).value, nullptr);
  // remember is true, yet the store cannot take the key.
  const auto encrypted = call("setup_encryption", {{"key", "KSTV-K"}, {"remember", true}});
  EXPECT_TRUE(encrypted.ok) << encrypted.error;
  // Encryption still succeeds, and the answer says the key was not remembered.
  EXPECT_EQ(encrypted.value, Json({{"keyRemembered", false}}));
  EXPECT_EQ(call("encryption_status", Json::object()).value, true);
}

}  // namespace
}  // namespace kestrova::commands
