// The phone upload link as the desktop page and a phone meet it: the link is
// opened through `kestrova --serve`, a file is posted to it with curl, and
// the page hears of it on GET /events.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/serve_client.h"
#include "support/serve_events.h"
#include "support/server_process.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

using testing::call_command;

Json answer_of(const httplib::Result& result) {
  EXPECT_TRUE(result);
  if (!result) return nullptr;
  EXPECT_EQ(result->status, 200) << result->body;
  return Json::parse(result->body);
}

// The printed link with its host replaced by loopback: the test never
// leaves this machine, whatever LAN address the link names.
std::string loopback_link(const std::string& url) {
  static const std::regex kHost(R"(^http://[^/:]+:)");
  return std::regex_replace(url, kHost, "http://127.0.0.1:");
}

platform::CapturedOutput curl_file(const std::string& url, const std::filesystem::path& file) {
  return platform::run_captured(
      {"curl", "-sS", "--max-time", "60", "-F", "file=@" + file.string(), url});
}

TEST(LanUpload, FilePostedWithCurlLandsInTheArchiveAndReachesTheEventStream) {
  testing::TempDir home;
  testing::write_file(home / "x.pdf", "%PDF-1.4 a scan from the phone");
  testing::ServeEvents events;  // declared first: its reader ends once the server is gone
  testing::ServeProcess server(home.path());
  ASSERT_TRUE(events.subscribe(server));

  const Json archive = answer_of(call_command(
      server, "create_archive", {{"payload", {{"name", "Dupont"}, {"type", "person"}}}}));
  const std::string archive_id = archive.at("id");
  const std::string storage_root = (home / "storage").string();
  answer_of(call_command(server, "set_storage_root", {{"path", storage_root}}));
  const Json link = answer_of(call_command(
      server, "start_lan_server", {{"archiveId", archive_id}, {"storageRoot", storage_root}}));
  const std::string url = loopback_link(link.at("url"));

  const auto sent = curl_file(url, home / "x.pdf");
  EXPECT_TRUE(sent.status.success()) << sent.stderr_bytes;
  EXPECT_EQ(sent.stdout_bytes, "OK");

  std::optional<std::string> received;
  const bool heard = testing::eventually([&] {
    for (const auto& [name, data] : events.frames())
      if (name == "lan-upload-received") received = data;
    return received.has_value();
  });
  events.stop();
  ASSERT_TRUE(heard);
  const Json document = Json::parse(*received);
  EXPECT_EQ(document.at("filename"), "x.pdf");
  EXPECT_EQ(document.at("archiveIds"), Json::array({archive_id}));
  const Json documents =
      answer_of(call_command(server, "list_documents", {{"archiveId", archive_id}}));
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].at("filename"), "x.pdf");
  EXPECT_EQ(testing::read_file(home / "storage" / archive_id / "x.pdf"),
            "%PDF-1.4 a scan from the phone");

  EXPECT_TRUE(answer_of(call_command(server, "stop_lan_server", Json::object())).is_null());
  EXPECT_FALSE(curl_file(url, home / "x.pdf").status.success()) << "the link outlived its server";
  EXPECT_EQ(server.stop(SIGTERM), 0);
}

// The upload files of the library's LAN servers anywhere under `home`; a
// walk that meets an entry going away while the program runs ends early.
std::vector<std::filesystem::path> upload_files_under(const std::filesystem::path& home) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(home, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().filename().string().starts_with("kv_lan_")) found.push_back(it->path());
  return found;
}

// The port and the path of a loopback link.
struct LinkParts {
  int port = 0;
  std::string path;
};

LinkParts parts_of(const std::string& link) {
  static const std::regex kLink(R"(^http://127\.0\.0\.1:(\d+)(/upload/.+)$)");
  std::smatch parts;
  if (!std::regex_match(link, parts, kLink)) throw std::runtime_error("odd link " + link);
  return {std::stoi(parts[1]), parts[2].str()};
}

// A phone on a weak link sends the head of a 4 MiB file and half of it, then
// a trickle (a KiB a second, never long silent) until the test lets it go
// (90 s at most); then it gives up, or sends the rest.
class StalledUpload {
 public:
  enum class Then { kGiveUp, kFinish };

  explicit StalledUpload(const std::string& link, Then then = Then::kGiveUp) {
    sender_ = std::thread([this, link = parts_of(link), then] {
      testing::block_sigpipe_in_this_thread();  // the rest may go to a link that was cut
      httplib::Client client("127.0.0.1", link.port);
      client.set_read_timeout(60, 0);
      const std::string head =
          "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.pdf\"\r\n\r\n";
      const std::string tail = "\r\n--b--\r\n";
      const size_t half = size_t{2} << 20;
      const size_t content_end = head.size() + 2 * half;
      const std::string chunk(half, 'x');
      const auto result = client.Post(
          link.path, content_end + tail.size(),
          [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) return sink.write(head.data(), head.size());
            if (offset < head.size() + half) return sink.write(chunk.data(), half);
            if (offset < content_end) {
              if (!let_go_within_a_second()) return sink.write(chunk.data(), 1024);
              return then == Then::kFinish && sink.write(chunk.data(), content_end - offset);
            }
            return sink.write(tail.data(), tail.size());
          },
          "multipart/form-data; boundary=b");
      std::lock_guard lock(mutex_);
      status_ = result ? result->status : 0;
      done_ = true;
      changed_.notify_all();
    });
  }
  ~StalledUpload() {
    let_go();
    sender_.join();
  }

  // True while the phone trickles, its connection open.
  bool stalled() {
    std::lock_guard lock(mutex_);
    return stalled_;
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    let_go_ = true;
    changed_.notify_all();
  }
  // The server's answer once the phone is done (0 when none came).
  int status() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_; });
    return status_;
  }

 private:
  // Answers whether the phone was let go (or reached its bound) within a second.
  bool let_go_within_a_second() {
    std::unique_lock lock(mutex_);
    stalled_ = !changed_.wait_for(lock, std::chrono::seconds(1), [&] { return let_go_; }) &&
               ++trickled_ < 90;
    return !stalled_;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stalled_ = false;
  bool let_go_ = false;
  int trickled_ = 0;
  bool done_ = false;
  int status_ = 0;
  std::thread sender_;
};

TEST(LanUpload, AStartRemovesTheFileOfAnUploadCutByAKill) {
  testing::TempDir home;
  std::optional<StalledUpload> upload;
  {
    testing::ServeProcess server(home.path());
    answer_of(call_command(server, "set_storage_root", {{"path", (home / "storage").string()}}));
    const Json archive = answer_of(call_command(
        server, "create_archive", {{"payload", {{"name", "Cut"}, {"type", "person"}}}}));
    const Json link = answer_of(call_command(
        server, "start_lan_server",
        {{"archiveId", archive.at("id")}, {"storageRoot", (home / "storage").string()}}));
    upload.emplace(loopback_link(link.at("url")));
    ASSERT_TRUE(testing::eventually([&] { return !upload_files_under(home.path()).empty(); }))
        << "the upload never reached a file";
    server.stop(SIGKILL);
  }
  upload.reset();
  const auto left = upload_files_under(home.path());
  ASSERT_EQ(left.size(), 1u) << "the kill should leave the upload's file";
  EXPECT_TRUE(left[0].string().starts_with((home / "com.kestrova.app" / "lan-uploads").string()))
      << left[0];

  testing::ServeProcess next(home.path());
  EXPECT_EQ(next.stop(SIGTERM), 0);

  EXPECT_EQ(upload_files_under(home.path()), std::vector<std::filesystem::path>{});
}

// A served library with one archive and an open upload link.
struct OpenLink {
  explicit OpenLink(const std::filesystem::path& home) : server(home) {
    answer_of(call_command(server, "set_storage_root", {{"path", (home / "storage").string()}}));
    const Json archive = answer_of(call_command(
        server, "create_archive", {{"payload", {{"name", "Phone"}, {"type", "person"}}}}));
    archive_id = archive.at("id");
    const Json link = answer_of(
        call_command(server, "start_lan_server",
                     {{"archiveId", archive_id}, {"storageRoot", (home / "storage").string()}}));
    url = loopback_link(link.at("url"));
  }

  Json documents_in_archive() {
    return answer_of(call_command(server, "count_documents", {{"archiveId", archive_id}}));
  }

  testing::ServeProcess server;
  std::string archive_id;
  std::string url;
};

TEST(LanUpload, StopCutsAStalledUploadAtOnceAndNeverImportsIt) {
  testing::TempDir home;
  OpenLink link(home.path());
  StalledUpload upload(link.url, StalledUpload::Then::kFinish);
  ASSERT_TRUE(testing::eventually(
      [&] { return upload.stalled() && !upload_files_under(home.path()).empty(); }));

  auto stopped = std::async(std::launch::async, [&] {
    return call_command(link.server, "stop_lan_server", Json::object());
  });
  auto counted = std::async(std::launch::async, [&] { return link.documents_in_archive(); });
  EXPECT_TRUE(answer_of(stopped.get()).is_null());
  EXPECT_EQ(counted.get(), 0);
  EXPECT_TRUE(upload.stalled()) << "the commands answered only once the phone went on";

  upload.let_go();  // the phone sends the rest of its file to a closed link
  EXPECT_NE(upload.status(), 200);
  EXPECT_EQ(link.documents_in_archive(), 0);
  EXPECT_TRUE(testing::eventually([&] { return upload_files_under(home.path()).empty(); }));
  EXPECT_EQ(link.server.stop(SIGTERM), 0);
}

TEST(LanUpload, TrashingTheArchiveClosesItsLinkAndFilesNothingThere) {
  testing::TempDir home;
  testing::write_file(home / "x.pdf", "%PDF-1.4 sent after the archive was trashed");
  OpenLink link(home.path());
  answer_of(call_command(link.server, "trash_archive", {{"id", link.archive_id}}));

  const auto sent = curl_file(link.url, home / "x.pdf");
  EXPECT_FALSE(sent.status.success()) << "answered: " << sent.stdout_bytes;
  EXPECT_EQ(link.documents_in_archive(), 0);
  EXPECT_FALSE(std::filesystem::exists(home / "storage" / link.archive_id / "x.pdf"));
  EXPECT_EQ(link.server.stop(SIGTERM), 0);
}

// Callers without the token that each open a request and send its head a
// line at a time, a line a second, until let go (two minutes at most).
class TricklingHeads {
 public:
  TricklingHeads(int port, int count) {
    for (int i = 0; i < count; ++i) callers_.emplace_back([this, port] { trickle(port); });
  }
  ~TricklingHeads() {
    {
      std::lock_guard lock(mutex_);
      let_go_ = true;
    }
    changed_.notify_all();
    for (auto& caller : callers_) caller.join();
  }

  size_t started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  // True while every caller still sends, none having reached its bound.
  bool all_trickling() {
    std::lock_guard lock(mutex_);
    return gave_up_ == 0;
  }

 private:
  void trickle(int port) {
    const int sock = testing::connect_to_loopback(port);
    const bool connected = sock >= 0;
    const auto send_text = [&](const std::string& text) {
      ::send(sock, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    };
    if (connected) send_text("POST /upload/guess HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    std::unique_lock lock(mutex_);
    if (connected) ++started_;
    for (int line = 0; line < 120; ++line) {
      if (changed_.wait_for(lock, std::chrono::seconds(1), [&] { return let_go_; })) break;
      send_text("X-Line-" + std::to_string(line) + ": slow\r\n");
      if (line == 119) ++gave_up_;
    }
    lock.unlock();
    if (connected) ::close(sock);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool let_go_ = false;
  size_t started_ = 0;
  size_t gave_up_ = 0;
  std::vector<std::thread> callers_;
};

TEST(LanUpload, SlowHeadsWithoutTheTokenDoNotHoldUpAnUpload) {
  testing::TempDir home;
  testing::write_file(home / "x.pdf", "%PDF-1.4 sent beside slow callers");
  OpenLink link(home.path());
  TricklingHeads slow(parts_of(link.url).port, 12);
  ASSERT_TRUE(testing::eventually([&] { return slow.started() == 12; }));

  const auto sent = curl_file(link.url, home / "x.pdf");
  EXPECT_TRUE(sent.status.success()) << sent.stderr_bytes;
  EXPECT_EQ(sent.stdout_bytes, "OK");
  EXPECT_TRUE(slow.all_trickling()) << "the upload went through only once the slow callers stopped";
  EXPECT_EQ(link.documents_in_archive(), 1);
  EXPECT_EQ(link.server.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kestrova
