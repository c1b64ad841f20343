// The phone upload link as the desktop page and a phone meet it: the link is
// opened through `kestrova --serve`, a file is posted to it with curl, and
// the page hears of it on GET /events.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <optional>
#include <regex>
#include <string>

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

}  // namespace
}  // namespace kestrova
