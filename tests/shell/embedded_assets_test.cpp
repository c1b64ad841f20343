// The build step that makes the asset table: web/scripts/embed-assets.mjs.
#include "shell/embedded_assets.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/process.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"

namespace kestrova::shell {
namespace {

const std::string kEmbedScript = (testing::source_dir() / "web/scripts/embed-assets.mjs").string();

class EmbedScript : public ::testing::Test {
 protected:
  platform::CapturedOutput embed() {
    return platform::run_captured(
        {"node", kEmbedScript, (dir_ / "dist").string(), output().string()});
  }
  std::filesystem::path output() const { return dir_ / "out" / "embedded_assets.cpp"; }
  void add(const std::string& path, const std::string& bytes) {
    testing::write_file(dir_ / "dist" / path, bytes);
  }

  testing::TempDir dir_;
};

size_t count(const std::string& text, const std::regex& pattern) {
  return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                       std::sregex_iterator());
}

TEST_F(EmbedScript, SharesOneBlobBetweenIdenticalFilesAndSortsByPath) {
  const std::string logo("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  add("index.html", "<!doctype html><title>Kestrova</title>");
  add("favicon.png", logo);
  add("assets/logo-1a2b3c4d.png", logo);
  add("assets/index-5e6f7a8b.js", "export {};\n");
  const auto run = embed();
  ASSERT_TRUE(run.status.success()) << run.stderr_bytes;
  const std::string table = testing::read_file(output());
  EXPECT_EQ(count(table, std::regex(R"(constexpr char kBlob\d+\[\])")), 3u);
  std::smatch favicon, logo_entry;
  ASSERT_TRUE(std::regex_search(table, favicon,
                                std::regex(R"re(\{"/favicon.png", "image/png", \{(kBlob\d+))re")));
  ASSERT_TRUE(std::regex_search(
      table, logo_entry,
      std::regex(R"re(\{"/assets/logo-1a2b3c4d.png", "image/png", \{(kBlob\d+))re")));
  EXPECT_EQ(favicon[1], logo_entry[1]);
  const auto at = [&](const char* path) { return table.find(std::string("{\"") + path); };
  EXPECT_LT(at("/assets/index-5e6f7a8b.js"), at("/assets/logo-1a2b3c4d.png"));
  EXPECT_LT(at("/assets/logo-1a2b3c4d.png"), at("/favicon.png"));
  EXPECT_LT(at("/favicon.png"), at("/index.html"));
}

TEST_F(EmbedScript, RefusesABuildItCannotServeCorrectly) {
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string_view error_has;
  };
  const Case cases[] = {
      {"a file of a type without a known content type",
       {{"index.html", "<!doctype html>"}, {"assets/data.xyz", "?"}},
       "no content type for /assets/data.xyz"},
      {"no entry document", {{"assets/index-5e6f7a8b.js", "export {};"}}, "has no index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "dist");
    for (const auto& [path, bytes] : c.files) add(path, bytes);
    const auto run = embed();
    EXPECT_FALSE(run.status.success());
    EXPECT_NE(run.stderr_bytes.find(c.error_has), std::string::npos) << run.stderr_bytes;
    EXPECT_FALSE(std::filesystem::exists(output()));
  }
}

}  // namespace
}  // namespace kestrova::shell
