// The sidecar's commands as the page calls them, by name, against the fake sidecar.
#include "commands/ocr_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_sidecar.h"
#include "support/library_commands.h"
#include "support/temp_dir.h"

namespace kestrova {
namespace {

using testing::FakeSidecar;
using testing::kFakeSidecarToken;

// The fixture points the runtime config at the fake sidecar's port and token. sidecar is declared
// first, so its port exists when the constructor runs.
class OcrCommands : public ::testing::Test {
 protected:
  OcrCommands() {
    commands.state.runtime_config.with([&](services::RuntimeConfig& c) {
      c.sidecar_port = sidecar.port();
      c.sidecar_token = kFakeSidecarToken;
    });
  }

  FakeSidecar sidecar;
  testing::LibraryCommands commands;
};

TEST_F(OcrCommands, ReadTheirArgumentsAndAnswerTheRecords) {
  const Json port = sidecar.port();
  struct Case {
    std::string_view name;
    std::string command;
    Json args;
    std::string want_body;  // as the sidecar received it
    std::string want_keys;
  };
  // An absent jobId and a null jobId both reach the sidecar as job_id null. Arguments arrive in
  // camelCase and are sent in snake_case.
  const Case cases[] = {
      {"OCR without a job",
       "process_file_ocr",
       {{"filePath", "/a.pdf"}, {"sidecarPort", port}},
       R"({"file_path":"/a.pdf","job_id":null})",
       "text confidence languages_detected pages page_offsets"},
      {"OCR with a null job",
       "process_file_ocr",
       {{"filePath", "/a.pdf"}, {"sidecarPort", port}, {"jobId", nullptr}},
       R"({"file_path":"/a.pdf","job_id":null})",
       "text confidence languages_detected pages page_offsets"},
      {"OCR of a job",
       "process_file_ocr",
       {{"filePath", "/a.pdf"}, {"sidecarPort", port}, {"jobId", "job-1"}},
       R"({"file_path":"/a.pdf","job_id":"job-1"})",
       "text confidence languages_detected pages page_offsets"},
      {"parse",
       "process_file_parse",
       {{"filePath", "/b.eml"}, {"fileType", "eml"}, {"sidecarPort", port}},
       R"({"file_path":"/b.eml","file_type":"eml"})",
       "text metadata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderedJson result = commands.ok(c.command, c.args);
    std::string keys;
    // Keys are joined with single spaces in answer order, so order and names are both checked.
    for (const auto& key : testing::keys_of(result)) keys += (keys.empty() ? "" : " ") + key;
    EXPECT_EQ(keys, c.want_keys);
    // The requests the fake received on the endpoint matching the command; the last one is this
    // case's.
    const auto sent = sidecar.requests_to(c.command == "process_file_ocr" ? "/ocr" : "/parse");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().at("body"), c.want_body);
    // The configured token goes out as a bearer header.
    EXPECT_EQ(sent.back().at("authorization"), std::string("Bearer ") + kFakeSidecarToken);
  }
}

TEST_F(OcrCommands, TheTokenGoesOnlyToTheSidecarsOwnPort) {
  FakeSidecar stranger;
  const auto result =
      commands.call("process_file_ocr", {{"filePath", "/a.pdf"}, {"sidecarPort", stranger.port()}});
  // The stranger answers 401, and the error quotes the status line and the body it returned.
  EXPECT_EQ(result.error, R"(OCR sidecar HTTP 401 Unauthorized: {"error":"unauthorized"})");
  ASSERT_EQ(stranger.requests_to("/ocr").size(), 1u);
  // The request was sent but its authorization header was empty, because the port differs from the
  // configured sidecar port.
  EXPECT_EQ(stranger.requests_to("/ocr")[0].at("authorization"), "");
}

// A stored file replaced by a link to another file of the user's would put
// that file's text into the library.
TEST_F(OcrCommands, StoredFilesLinkedOutOfTheRootAreNeverSent) {
  namespace fs = std::filesystem;
  const fs::path root = commands.library.storage_root();
  testing::write_file(commands.library.data_dir() / "private" / "notes.txt", "not the library's");
  testing::write_file(root / "acme" / "scan.pdf", "%PDF-1.4");
  // A file link inside the root points at a file outside it.
  fs::create_symlink(commands.library.data_dir() / "private" / "notes.txt",
                     root / "acme" / "linked.pdf");
  // A directory link inside the root leads out of it, so a plain-looking relative path escapes.
  fs::create_directory_symlink(commands.library.data_dir() / "private", root / "away");
  const Json port = sidecar.port();
  struct Case {
    std::string command;
    std::string relative;
  };
  const Case cases[] = {{"process_file_ocr", "acme/linked.pdf"},
                        {"process_file_parse", "away/notes.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    const auto result = commands.call(
        c.command,
        {{"filePath", (root / c.relative).string()}, {"fileType", "other"}, {"sidecarPort", port}});
    EXPECT_FALSE(result.ok);
    // The refusal names the path relative to the storage root, not the full path.
    EXPECT_EQ(result.error,
              "Refusing a stored path that leads out of the storage folder: " + c.relative);
  }
  EXPECT_TRUE(sidecar.requests_to("/ocr").empty());
  EXPECT_TRUE(sidecar.requests_to("/parse").empty());

  // A real file inside the root is still sent, so the refusals above come from the links and not
  // from the folder.
  commands.ok("process_file_ocr",
              {{"filePath", (root / "acme" / "scan.pdf").string()}, {"sidecarPort", port}});
  EXPECT_EQ(sidecar.requests_to("/ocr").size(), 1u);
}

TEST_F(OcrCommands, BadArgumentsFailBeforeAnyRequest) {
  struct Case {
    std::string_view name;
    std::string command;
    Json args;
    std::string want_start;
  };
  // 70000 exceeds 65535, the largest 16-bit port.
  const Case cases[] = {
      {"a port past 16 bits",
       "process_file_ocr",
       {{"filePath", "/a.pdf"}, {"sidecarPort", 70000}},
       "invalid args `sidecarPort` for command `process_file_ocr`"},
      {"no file path",
       "process_file_ocr",
       {{"sidecarPort", sidecar.port()}},
       "invalid args `filePath` for command `process_file_ocr`"},
      {"a job that is not text",
       "process_file_ocr",
       {{"filePath", "/a.pdf"}, {"sidecarPort", sidecar.port()}, {"jobId", 3}},
       "invalid args `jobId` for command `process_file_ocr`"},
      {"no file type",
       "process_file_parse",
       {{"filePath", "/a.pdf"}, {"sidecarPort", sidecar.port()}},
       "invalid args `fileType` for command `process_file_parse`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = commands.call(c.command, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.starts_with(c.want_start)) << result.error;
  }
  // Every case failed on its arguments before reaching the sidecar.
  EXPECT_TRUE(sidecar.requests_to("/ocr").empty());
  EXPECT_TRUE(sidecar.requests_to("/parse").empty());
}

}  // namespace
}  // namespace kestrova
