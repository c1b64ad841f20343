// The phone upload link as the desktop page and a phone meet it: the link is
// opened through `kestrova --serve`, a file is posted to it with curl, and
// the page hears of it on GET /events.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <condition_variable>
#include <filesystem>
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

// A phone sends the head of a large file and then stalls until the test lets it go.
class StalledUpload {
 public:
  explicit StalledUpload(const std::string& link) {
    static const std::regex kLink(R"(^http://127\.0\.0\.1:(\d+)(/upload/.+)$)");
    std::smatch parts;
    if (!std::regex_match(link, parts, kLink)) throw std::runtime_error("odd link " + link);
    sender_ = std::thread([this, port = std::stoi(parts[1]), path = parts[2].str()] {
      httplib::Client client("127.0.0.1", port);
      const std::string head =
          "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.pdf\"\r\n\r\n";
      const std::string chunk(1 << 20, 'x');
      client.Post(
          path, head.size() + (size_t{40} << 20),
          [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) return sink.write(head.data(), head.size());
            if (offset < head.size() + (size_t{2} << 20))
              return sink.write(chunk.data(), chunk.size());
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(60), [&] { return let_go_; });
            return false;
          },
          "multipart/form-data; boundary=b");
    });
  }
  ~StalledUpload() {
    {
      std::lock_guard lock(mutex_);
      let_go_ = true;
    }
    released_.notify_all();
    sender_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool let_go_ = false;
  std::thread sender_;
};

TEST(LanUpload, AStartRemovesTheFileOfAnUploadCutByAKill) {
  testing::TempDir home;
  std::optional<StalledUpload> upload;
  {
    testing::ServeProcess server(home.path());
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

}  // namespace
}  // namespace kestrova
