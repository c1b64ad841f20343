#pragma once
// A fixture for tests that bring files into a library: archive "a" in a
// real test library, and a folder outside its storage root that the files
// come from.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/temp_dir.h"
#include "support/test_library.h"

namespace kestrova::testing {

class LibraryWithSources : public ::testing::Test {
 protected:
  LibraryWithSources() { library.add_archive("a"); }

  // A file outside the storage root holding `bytes`; answers its path.
  std::string source(const std::string& name, const std::string& bytes);
  std::string root() const { return library.storage_root().string(); }
  // Every entry under the storage root, hidden ones and folders included.
  std::set<std::string> entries() const;

  TestLibrary library;
  TempDir outside;
};

}  // namespace kestrova::testing
