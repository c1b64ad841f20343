/*
 * Starts the LAN upload server through start_lan_server with a fixed clock, a loopback bind,
 * uploads kept under a test folder, and an emit callback that records events under a mutex. Each
 * test reads the port and token back from the answered URL, then posts files to it over loopback
 * with httplib. The tests check the answered link fields and the import event, and that a second
 * start replaces the first. They also check that trashing the archive closes its link and refuses
 * new ones. A last test checks that stop returns while an upload waits on a database connection
 * held by another command.
 */
#include "commands/lan_commands.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "db/queries/document_import.h"
#include "support/held_connection.h"
#include "support/library_commands.h"
#include "support/temp_dir.h"
#include "utils/time.h"

namespace kestrova::commands {
namespace {

using namespace std::chrono_literals;

// A fixed start time makes expiresAt a known value: 900 seconds later.
const Clock::time_point kStart = std::chrono::sys_days(std::chrono::year{2024} / 3 / 5) + 12h;

// The link's parts: port and token, read back from the answered URL.
struct Link {
  int port = 0;
  std::string token;
};

// When the URL does not match, the failure is recorded and an empty Link with port 0 is returned,
// so later sends fail instead of reading a missing match.
Link parse_link(const OrderedJson& info) {
  std::smatch m;
  const std::string url = info["url"];
  // The token must be exactly 32 lowercase hex characters; ip and port inside the URL must equal
  // the separate fields of the answer.
  static const std::regex kUrl(R"(http://([0-9.]+):(\d+)/upload/([0-9a-f]{32}))");
  EXPECT_TRUE(std::regex_match(url, m, kUrl)) << url;
  if (m.empty()) return {};
  EXPECT_EQ(m[1].str(), info["ip"].get<std::string>());
  EXPECT_EQ(std::stoi(m[2]), info["port"].get<int>());
  return {std::stoi(m[2]), m[3]};
}

// Loopback only, whatever address the link names.
httplib::Result send_file(const Link& link, const std::string& name, const std::string& bytes) {
  httplib::Client client("127.0.0.1", link.port);
  // A multipart form with one "file" part, carrying the name and a PDF content type.
  return client.Post("/upload/" + link.token, {{"file", bytes, name, "application/pdf"}});
}

class LanCommands : public ::testing::Test {
 protected:
  LanCommands() { lib.library.add_archive("a"); }

  OrderedJson start(const std::string& archive_id = "a") {
    services::LanServerOptions options;
    options.bind_host = "127.0.0.1";
    // The clock lambda fixes the server's notion of now to kStart.
    options.clock = [] { return kStart; };
    // Uploads are written under this folder, which the stop test watches to know when a whole body
    // has arrived.
    options.temp_parent = uploads.path();
    // The server may emit from its own thread, so each push to emitted happens under the mutex.
    auto emit = [this](const std::string& name, const OrderedJson& payload) {
      std::lock_guard lock(mutex);
      emitted.emplace_back(name, payload);
    };
    // Every start goes through the same lib.state.lan_server slot, which is how a second start can
    // stop the first.
    return start_lan_server(lib.state.lan_server, lib.state.db, emit, archive_id, lib.root(),
                            options)
        .to_json();
  }

  testing::TempDir uploads;  // outlives the servers that write there
  testing::LibraryCommands lib;
  // Guards emitted between the server's threads and the test's reads.
  std::mutex mutex;
  std::vector<std::pair<std::string, OrderedJson>> emitted;
};

TEST_F(LanCommands, StartAnswersTheLinkAndAnnouncesEachImport) {
  const OrderedJson info = start();
  EXPECT_EQ(testing::keys_of(info),
            (std::vector<std::string>{"port", "ip", "url", "expiresAt", "maxBytes"}));
  EXPECT_EQ(info["expiresAt"], format_rfc3339(kStart + 900s));
  // 52428800 bytes is 50 × 1024 × 1024.
  EXPECT_EQ(info["maxBytes"], 52428800);
  const Link link = parse_link(info);

  const auto result = send_file(link, "x.pdf", "scanned");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  // The lock is held for the reads below because emit writes from the server's side.
  std::lock_guard lock(mutex);
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(emitted[0].first, "lan-upload-received");
  const OrderedJson& document = emitted[0].second;
  EXPECT_EQ(document["filename"], "x.pdf");
  EXPECT_EQ(document["archiveIds"], OrderedJson::array({"a"}));
  // The event's id is the id of the single document row the upload created.
  EXPECT_EQ(document["id"], lib.library.scalar("SELECT id FROM documents"));
}

TEST_F(LanCommands, SecondStartStopsTheFirstAndStopEndsTheLast) {
  const Link first = parse_link(start());
  const Link second = parse_link(start());
  EXPECT_NE(first.token, second.token);
  // A false httplib result means no HTTP answer at all, so the first port is closed, not merely
  // refusing.
  EXPECT_FALSE(send_file(first, "one.pdf", "one")) << "the first server still answers";
  const auto through_second = send_file(second, "two.pdf", "two");
  ASSERT_TRUE(through_second);
  EXPECT_EQ(through_second->status, 200);

  EXPECT_TRUE(lib.ok("stop_lan_server", Json::object()).is_null());
  EXPECT_FALSE(send_file(second, "three.pdf", "three"));
  // A stop with no server running is not an error; it answers null like the first.
  EXPECT_TRUE(lib.ok("stop_lan_server", Json::object()).is_null()) << "nothing left to stop";
  // Only two.pdf was stored: one.pdf hit a stopped server and three.pdf came after stop.
  EXPECT_EQ(lib.library.scalar("SELECT group_concat(filename) FROM documents"), "two.pdf");
}

TEST_F(LanCommands, TrashingTheArchiveClosesItsLinkAndALinkToItIsRefused) {
  lib.library.add_archive("b");
  const Link link = parse_link(start());
  // The link was opened for archive "a", so trashing "b" must leave it open.
  EXPECT_EQ(lib.ok("trash_archive", {{"id", "b"}}), OrderedJson::array());
  const auto beside = send_file(link, "kept.pdf", "another archive went to the trash");
  ASSERT_TRUE(beside) << "trashing another archive closed this link";
  EXPECT_EQ(beside->status, 200);

  lib.ok("trash_archive", {{"id", "a"}});
  EXPECT_FALSE(send_file(link, "late.pdf", "filed too late")) << "the link outlived its archive";
  // Starting for an archive in the trash throws ArchiveInTrash instead of answering a link.
  try {
    start();
    ADD_FAILURE() << "a link was opened to an archive in the trash";
  } catch (const db::ArchiveInTrash& e) {
    EXPECT_STREQ(e.what(), "This archive is in the trash: restore it first.");
  }
  lib.ok("restore_archive", {{"id", "a"}});
  const auto again = send_file(parse_link(start()), "back.pdf", "after the restore");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  // Ordered by rowid, the stored files are kept.pdf then back.pdf; late.pdf never arrived.
  EXPECT_EQ(
      lib.library.scalar(
          "SELECT group_concat(filename) FROM (SELECT filename FROM documents ORDER BY rowid)"),
      "kept.pdf,back.pdf");
}

// Stopping neither waits for an import queued behind another command's hold
// on the connection, nor lets it happen afterwards.
TEST_F(LanCommands, StopAnswersWhileAnUploadWaitsForTheConnection) {
  const Link link = parse_link(start());
  // While held, no other command can reach the database, so the upload's import must wait.
  testing::HeldConnection held(lib.state.db);
  auto sent = std::async(std::launch::async, [&] { return send_file(link, "x.pdf", "queued"); });
  // Waiting until the whole upload sits in the folder ensures the server has the body and is
  // blocked on the connection before stop is sent.
  ASSERT_TRUE(testing::whole_upload_under(uploads.path()));

  EXPECT_TRUE(lib.ok("stop_lan_server", Json::object()).is_null());
  // The hold is released only after stop has answered, so stop could not have been waiting on the
  // import.
  EXPECT_TRUE(held.release()) << "the stop waited for the upload";
  const auto result = sent.get();
  // Either no answer or a non-200 answer passes; a 200 would tell the sender the file was taken.
  EXPECT_FALSE(result && result->status == 200) << "the upload was answered as taken";
  // After the release, no document row or event appears, so the queued import was dropped, not
  // delayed.
  EXPECT_EQ(lib.library.scalar("SELECT count(*) FROM documents"), "0");
  std::lock_guard lock(mutex);
  EXPECT_TRUE(emitted.empty());
}

}  // namespace
}  // namespace kestrova::commands
