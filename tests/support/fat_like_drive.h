#pragma once
// A drive of the FAT kind (or a FUSE drive, a network share) played below a
// folder of the system disk, through the calls that give files their names:
// while it lives, names placed below `folder` meet the rules asked for, and
// lookups there find a file by any name the drive takes for its own.
// Everything outside `folder` keeps the system's rules.
#include <filesystem>
#include <string>
#include <utility>

#include "utils/naming_calls.h"

namespace kestrova::testing {

// Neither no-replace renames nor links, and names kept as given, unless a
// rule says otherwise.
struct DriveRules {
  bool no_replace_renames = false;  // else renameat2(RENAME_NOREPLACE) fails with EINVAL
  bool links = false;               // else link(2) fails with EPERM
  bool fold_case = false;           // names equal but for case are one name
  bool drop_trailing_dots = false;  // "minutes." is stored, and found, as "minutes"
  std::string refused_characters;   // a name with one of them fails with EINVAL

  DriveRules with_no_replace_renames() const { return with(&DriveRules::no_replace_renames); }
  DriveRules with_links() const { return with(&DriveRules::links); }
  DriveRules folding_case() const { return with(&DriveRules::fold_case); }
  DriveRules dropping_trailing_dots() const { return with(&DriveRules::drop_trailing_dots); }
  DriveRules refusing(std::string characters) const {
    DriveRules rules = *this;
    rules.refused_characters = std::move(characters);
    return rules;
  }

 private:
  DriveRules with(bool DriveRules::*rule) const {
    DriveRules rules = *this;
    rules.*rule = true;
    return rules;
  }
};

class FatLikeDrive {
 public:
  FatLikeDrive(std::filesystem::path folder, DriveRules rules);

 private:
  ScopedNamingCalls calls_;
};

}  // namespace kestrova::testing
