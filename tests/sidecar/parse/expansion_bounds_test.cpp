/*
 * Checks that parsing a docx whose XML would expand far past its file size is refused with status
 * 422 and a readable reason. Each case writes a zip holding the package relationships, the
 * document's relationship to numbering.xml and one crafted part, then asks parse_refusal for the
 * reply to a docx parse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/document_fixtures.h"
#include "support/parse_refusal.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>)";

// Relates the document to numbering.xml, so the crafted numbering part belongs to the package the
// document refers to.
constexpr const char* kNumberingRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>
</Relationships>)";

constexpr const char* kDocumentStart =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
constexpr const char* kDocumentEnd = "</w:body></w:document>";

// One entity of 100,000 characters used 20,000 times: two gigabytes of text
// from a file of about a kilobyte.
std::string entity_bomb() {
  // The expected refusal names the document type declaration itself, so the refusal comes from
  // that declaration and not from the expanded size.
  std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY e \"" +
                    std::string(100'000, 'x') + "\">]>" + kDocumentStart + "<w:p><w:r><w:t>";
  for (int i = 0; i < 20'000; ++i) xml += "&e;";
  return xml + "</w:t></w:r></w:p>" + kDocumentEnd;
}

// A million empty list definitions: small once compressed, a tree of gigabytes.
std::string element_bomb() {
  std::string xml =
      R"(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)";
  // 1,200,000 elements, past the 1000000 the expected reason states.
  for (int i = 0; i < 1'200'000; ++i) xml += "<w:num/>";
  return xml + "</w:numbering>";
}

TEST(ExpansionBounds, RefusesDocumentsThatExpandPastTheBoundWithAClearText) {
  struct Case {
    std::string name;
    std::string part;
    std::string xml;
    std::string want;
  };
  const std::string body = std::string(kDocumentStart) + kDocumentEnd;
  // 70 << 20 is 70 MiB, past the 64 MB part bound. In the last case the same 70 MiB of spaces sits
  // in the body, which is not held to that bound; it is refused instead because spaces pack far
  // tighter than 200 to one.
  const Case cases[] = {
      {"an entity used many times", "word/document.xml", entity_bomb(),
       "the docx file declares a document type, which office files never do"},
      {"a million elements", "word/numbering.xml", element_bomb(),
       "the docx file holds more than 1000000 elements"},
      {"a part past the size bound", "word/numbering.xml",
       "<numbering>" + std::string(70 << 20, ' ') + "</numbering>",
       "the docx file has a part that unpacks to more than 64 MB"},
      // The body is read as it unpacks, at any size a real one reaches.
      {"a body packed tighter than any real one", "word/document.xml",
       std::string(kDocumentStart) + std::string(70 << 20, ' ') + kDocumentEnd,
       "the docx file has a part that unpacks to more than 200 times its packed size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path file = dir / "bomb.docx";
    testing::NamedBytes entries = {
        {"_rels/.rels", kRels}, {"word/_rels/document.xml.rels", kNumberingRels}, {c.part, c.xml}};
    // Cases whose crafted part is not the body get a valid empty body, so each package holds
    // exactly one word/document.xml.
    if (c.part != "word/document.xml") entries.push_back({"word/document.xml", body});
    testing::write_zip(file, entries);
    EXPECT_EQ(parse_refusal(file, "docx"), "422 " + c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
