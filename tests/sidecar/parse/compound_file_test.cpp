#include "sidecar/parse/compound_file.h"

#include <gtest/gtest.h>

#include "sidecar/parse/parse_handler.h"
#include "sidecar/request_error.h"
#include "support/document_fixtures.h"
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
    try {
      handle_parse({{"file_path", (dir / c.file).string()}, {"file_type", c.type}});
      ADD_FAILURE() << "parsed";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), 422);
      EXPECT_EQ(std::string(e.what()), c.want);
    }
  }
}

}  // namespace
}  // namespace kestrova::sidecar
