/*
 * Exercises make_manifest, manifest_text and parse_manifest as a writer and reader pair. The
 * writer sorts entries by the bytes of their paths, counts them, sums their sizes and prints a
 * fixed JSON layout with two-space indents. Optional damaged and missing path lists survive a
 * round trip through the text unchanged. The reader gets a valid manifest with one change per
 * case, and must either accept it or throw CorruptManifest with a fixed prefix and the expected
 * fragment in its message.
 */
#include "services/backup_manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrova::services {
namespace {

// Hashes of SHA-256 hex length, though the reader accepts the one-letter hash "h" in kValid.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');

std::vector<std::string> paths_of(const BackupManifest& manifest) {
  std::vector<std::string> paths;
  for (const auto& entry : manifest.files) paths.push_back(entry.path);
  return paths;
}

// Byte order puts B (0x42) before a (0x61), and files/a.pdf before files/a/b.pdf because . (0x2E)
// is below / (0x2F). The 0xC3 byte sorts after every ASCII name under files/. The sizes add up to
// 10 + 1 + 4096 + 2 + 3 + 5 = 4117.
TEST(BackupManifest, SortsPathsByTheirBytesAndTotalsTheSizes) {
  const auto manifest =
      make_manifest("1.1.6", "t", false,
                    {{"meta.json", kHashA, 10},
                     {"files/a.pdf", kHashA, 1},
                     {"kestrova.db", kHashA, 4096},
                     {"files/\xC3\xA9t\xC3\xA9.txt", kHashA, 2},  // "été": its first byte is 0xC3
                     {"files/a/b.pdf", kHashA, 3},
                     {"files/B.pdf", kHashA, 5}});
  EXPECT_EQ(paths_of(manifest),
            (std::vector<std::string>{"files/B.pdf", "files/a.pdf", "files/a/b.pdf",
                                      "files/\xC3\xA9t\xC3\xA9.txt", "kestrova.db", "meta.json"}));
  EXPECT_EQ(manifest.file_count, 6u);
  EXPECT_EQ(manifest.total_bytes, 4117u);
}

// Entries come out sorted whatever the input order, totalBytes is 4096 + 7 = 4103, and the text
// ends at the closing brace with no newline. With damaged and missing empty, neither key is
// printed.
TEST(BackupManifest, GoldenBytes) {
  const auto manifest = make_manifest("1.1.6", "2024-03-05T14:07:09+00:00", true,
                                      {{"meta.json", kHashB, 7}, {"kestrova.db", kHashA, 4096}});
  EXPECT_EQ(manifest_text(manifest), R"({
  "schemaVersion": 1,
  "appVersion": "1.1.6",
  "createdAt": "2024-03-05T14:07:09+00:00",
  "encrypted": true,
  "fileCount": 2,
  "totalBytes": 4103,
  "files": [
    {
      "path": "kestrova.db",
      "sha256": ")" + kHashA + R"(",
      "size": 4096
    },
    {
      "path": "meta.json",
      "sha256": ")" + kHashB + R"(",
      "size": 7
    }
  ]
})");
  // An empty list prints as [] on one line.
  EXPECT_EQ(manifest_text(make_manifest("1.1.6", "t", false, {})), R"({
  "schemaVersion": 1,
  "appVersion": "1.1.6",
  "createdAt": "t",
  "encrypted": false,
  "fileCount": 0,
  "totalBytes": 0,
  "files": []
})");
}

TEST(BackupManifest, ReadsBackWhatItWrites) {
  using Paths = std::vector<std::string>;
  struct Case {
    Paths damaged;
    Paths missing;
  };
  // Damaged paths are listed files, and missing ones are not. The two missing paths are out of
  // byte order ('_' is 0x5F, below 'a'), yet the written lists must keep the given order.
  const Case cases[] = {{{}, {}},
                        {{"files/x y.pdf"}, {}},
                        {{}, {"files/acme/gone.pdf", "files/_inbox/scan.pdf"}},
                        {{"files/x y.pdf"}, {"files/acme/gone.pdf"}}};
  for (const auto& c : cases) {
    const auto written = make_manifest(
        "1.1.6", "2024-03-05T14:07:09+00:00", true,
        {{"kestrova.db", kHashA, 4096}, {"files/x y.pdf", kHashB, 0}}, c.damaged, c.missing);
    EXPECT_EQ(written.damaged, c.damaged);
    EXPECT_EQ(written.missing, c.missing);
    const auto read = parse_manifest(manifest_text(written));
    EXPECT_EQ(read.damaged, c.damaged);
    EXPECT_EQ(read.missing, c.missing);
    // Equal texts show the reader rebuilds every field the writer prints.
    EXPECT_EQ(manifest_text(read), manifest_text(written));
  }
}

// One well-formed manifest, changed by one replacement per case.
constexpr std::string_view kValid =
    R"({"schemaVersion":1,"appVersion":"1.1.6","createdAt":"c","encrypted":false,)"
    R"("fileCount":1,"totalBytes":5,"files":[{"path":"files/a.pdf","sha256":"h","size":5}]})";

// Replaces only the first match; a fragment that is not found fails the test and leaves the valid
// text unchanged.
std::string with(std::string_view from, std::string_view to) {
  std::string text(kValid);
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(BackupManifest, ReaderAcceptsOnlyManifests) {
  struct Case {
    std::string name;
    std::string text;
    std::string want_error;  // part of the description; empty: accepted
  };
  // fileCount parses up to 2^64 − 1 (18446744073709551615) and fails at 2^64; schemaVersion parses
  // up to 2^32 − 1 and fails at 2^32, and that largest value is accepted. Sizes whose sum passes
  // 64 bits are reported before the total is compared. Unknown members are ignored but still
  // parsed, so nesting past 128 levels fails. Absolute, empty and climbing paths are rejected,
  // even when the climb starts inside files/.
  const Case cases[] = {
      {"as written", std::string(kValid), ""},
      {"unknown members", with(R"("size":5}]})", R"("size":5,"mode":1}],"note":{"a":1}})"), ""},
      {"white space after", std::string(kValid) + " \n\t", ""},
      {"a damaged copy", with(R"(5}]})", R"(5}],"damaged":["files/a.pdf"]})"), ""},
      {"a damaged copy not listed", with(R"(5}]})", R"(5}],"damaged":["files/b.pdf"]})"),
       "damaged path `files/b.pdf` is not listed"},
      {"damaged not a list", with(R"(5}]})", R"(5}],"damaged":"files/a.pdf"})"), "`damaged`"},
      {"damaged not paths", with(R"(5}]})", R"(5}],"damaged":[1]})"), "`damaged`"},
      {"a missing file", with(R"(5}]})", R"(5}],"missing":["files/b.pdf"]})"), ""},
      {"a missing file that is listed", with(R"(5}]})", R"(5}],"missing":["files/a.pdf"]})"),
       "missing path `files/a.pdf` is listed or leaves the backup folder"},
      {"a missing file outside", with(R"(5}]})", R"(5}],"missing":["../b.pdf"]})"),
       "missing path `../b.pdf` is listed or leaves the backup folder"},
      {"missing not a list", with(R"(5}]})", R"(5}],"missing":"files/b.pdf"})"), "`missing`"},
      {"missing not paths", with(R"(5}]})", R"(5}],"missing":[null]})"), "`missing`"},
      {"largest count, not the list's",
       with(R"("fileCount":1)", R"("fileCount":18446744073709551615)"),
       "`fileCount` is 18446744073709551615 but 1 files are listed"},
      {"largest schema version", with(R"("schemaVersion":1)", R"("schemaVersion":4294967295)"), ""},
      {"trailing garbage", std::string(kValid) + "x", "line 1, column"},
      {"second value", std::string(kValid) + "{}", "expected end of input"},
      {"not JSON", "{\"files\":", "line 1, column"},
      {"a list", "[]", "expected an object"},
      {"no files", with(R"(,"files":[{"path":"files/a.pdf","sha256":"h","size":5}])", ""),
       "missing field `files`"},
      {"no schema version", with(R"("schemaVersion":1,)", ""), "missing field `schemaVersion`"},
      {"no app version", with(R"("appVersion":"1.1.6",)", ""), "missing field `appVersion`"},
      {"no creation time", with(R"("createdAt":"c",)", ""), "missing field `createdAt`"},
      {"no encrypted flag", with(R"("encrypted":false,)", ""), "missing field `encrypted`"},
      {"no file count", with(R"("fileCount":1,)", ""), "missing field `fileCount`"},
      {"no total", with(R"("totalBytes":5,)", ""), "missing field `totalBytes`"},
      {"no path", with(R"("path":"files/a.pdf",)", ""), "missing field `path`"},
      {"no hash", with(R"("sha256":"h",)", ""), "missing field `sha256`"},
      {"no size", with(R"(,"size":5)", ""), "missing field `size`"},
      {"fractional size", with(R"("size":5)", R"("size":12.5)"), "`size`"},
      {"size with exponent", with(R"("size":5)", R"("size":1e3)"), "`size`"},
      {"negative size", with(R"("size":5)", R"("size":-1)"), "`size`"},
      {"null size", with(R"("size":5)", R"("size":null)"), "`size`"},
      {"size as text", with(R"("size":5)", R"("size":"5")"), "`size`"},
      {"count past 64 bits", with(R"("fileCount":1)", R"("fileCount":18446744073709551616)"),
       "`fileCount`"},
      {"schema version past 32 bits", with(R"("schemaVersion":1)", R"("schemaVersion":4294967296)"),
       "`schemaVersion`"},
      {"flag as text", with(R"("encrypted":false)", R"("encrypted":"false")"), "`encrypted`"},
      {"files not a list", with(R"("files":[)", R"("files":{"x":[)") + "}", "`files`"},
      {"entry not an object", with(R"({"path")", R"(1,{"path")"), "`files`"},
      {"member twice", with(R"("encrypted":false,)", R"("encrypted":false,"encrypted":true,)"),
       "duplicate member `encrypted`"},
      {"entry member twice", with(R"("size":5)", R"("size":5,"size":6)"),
       "duplicate member `size`"},
      {"absolute path", with("files/a.pdf", "/etc/passwd"), "leaves the backup folder"},
      {"climbing path", with("files/a.pdf", "../outside.pdf"), "leaves the backup folder"},
      {"climbing inside", with("files/a.pdf", "files/../../outside.pdf"),
       "leaves the backup folder"},
      {"empty path", with("files/a.pdf", ""), "leaves the backup folder"},
      {"entry listed twice",
       R"({"schemaVersion":1,"appVersion":"1.1.6","createdAt":"c","encrypted":false,)"
       R"("fileCount":2,"totalBytes":10,"files":[{"path":"files/a.pdf","sha256":"h","size":5},)"
       R"({"path":"files/a.pdf","sha256":"h","size":5}]})",
       "path `files/a.pdf` is listed twice"},
      {"sizes past 64 bits",
       R"({"schemaVersion":1,"appVersion":"1.1.6","createdAt":"c","encrypted":false,)"
       R"("fileCount":2,"totalBytes":0,"files":[)"
       R"({"path":"a","sha256":"h","size":18446744073709551615},)"
       R"({"path":"b","sha256":"h","size":1}]})",
       "the sizes of the listed files overflow"},
      {"count of no entries", with(R"("fileCount":1)", R"("fileCount":0)"),
       "`fileCount` is 0 but 1 files are listed"},
      {"total of other sizes", with(R"("totalBytes":5)", R"("totalBytes":6)"),
       "`totalBytes` is 6 but the listed sizes add up to 5"},
      {"count out of range", with(R"("totalBytes":5)", R"("totalBytes":1e999)"),
       "number overflow parsing '1e999'"},
      {"unknown member nested 100,000 deep",
       with(R"("size":5}]})",
            R"("size":5}],"x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}"),
       "nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.text);
    try {
      // Anything other than CorruptManifest escapes the try and fails the test.
      parse_manifest(c.text);
      // Reached only when parsing succeeded, which is right only for cases that expect no error.
      EXPECT_EQ(c.want_error, "") << "accepted";
    } catch (const CorruptManifest& e) {
      const std::string text = e.what();
      EXPECT_TRUE(text.starts_with("Corrupt manifest.json: ")) << text;
      EXPECT_NE(c.want_error, "") << text;
      // The expected text is a fragment and may sit anywhere after the prefix.
      EXPECT_NE(text.find(c.want_error), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace kestrova::services
