/*
 * Checks that an Office file whose compound-file container holds encryption streams instead of a
 * ZIP package is refused with status 422 and a message naming the type asked for, whatever the
 * extension, e.g. an .xls read as xlsx.
 */
#include "sidecar/parse/compound_file.h"

#include <gtest/gtest.h>

#include "support/document_fixtures.h"
#include "support/parse_refusal.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using testing::TempDir;

TEST(CompoundFile, SaysAnOfficeFileIsProtectedByAPassword) {
  struct Case {
    std::string file;
    std::string type;
    std::string want;
  };
  const Case cases[] = {
      {"lease.docx", "docx", "the docx file is protected by a password"},
      {"accounts.xlsx", "xlsx", "the xlsx file is protected by a password"},
      {"accounts.xls", "xlsx", "the xlsx file is protected by a password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    // What Office writes in place of the ZIP package when it encrypts one.
    testing::write_compound_file(dir / c.file,
                                 {{"EncryptionInfo", std::string("\x04\x00\x04\x00\x40\x00", 6)},
                                  {"EncryptedPackage", std::string(4096, '\x5A')}});
    // parse_refusal gives the refusal as its status code followed by its message.
    EXPECT_EQ(parse_refusal(dir / c.file, c.type), "422 " + c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
