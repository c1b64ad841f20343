#include "shell/file_drop.h"

#include <gtest/gtest.h>

namespace kestrova::shell {
namespace {

TEST(FileDrop, KeepsTheLocalPathsOfTheDroppedUris) {
  const std::vector<std::string> uris = {
      "file:///home/ana/Scans/a%20b.pdf",
      "file://localhost/home/ana/c.png",
      "file:///home/ana/%E6%96%87%E4%BB%B6.docx",
      "https://example.com/d.pdf",
      "file://fileserver/share/e.pdf",
      "not a uri",
  };
  EXPECT_EQ(local_paths_of_uris(uris),
            (std::vector<std::string>{"/home/ana/Scans/a b.pdf", "/home/ana/c.png",
                                      "/home/ana/\xE6\x96\x87\xE4\xBB\xB6.docx"}));
}

}  // namespace
}  // namespace kestrova::shell
