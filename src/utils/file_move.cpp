#include "utils/file_move.h"

#include <cerrno>
#include <utility>

#include "utils/errors.h"
#include "utils/kept_name.h"
#include "utils/made_folders.h"
#include "utils/naming_calls.h"

namespace kestrova {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void throw_moving_error(int err) {
  if (err == EEXIST) throw DestinationExists();
  throw IoError::from_errno(err);
}

}  // namespace

bool rename_without_replacing(const fs::path& from, const fs::path& to) {
  return naming_calls().rename_noreplace(from.c_str(), to.c_str()) == 0;
}

void require_duplicable(int err) {
  // EINVAL: this file system cannot rename without replacing (or refuses the
  // name, which the copy's create then tells); EXDEV: `to` is on another one.
  if (err != EINVAL && err != EXDEV) throw_moving_error(err);
}

Placement duplicate_without_replacing(const fs::path& from, const fs::path& to) {
  // A new link never replaces either; where links are not supported, copy.
  if (naming_calls().link(from.c_str(), to.c_str()) == 0)
    return {.duplicated = true, .copy = std::nullopt};
  if (errno == EEXIST) throw DestinationExists();
  return {.duplicated = true, .copy = copy_to_new_file(from, to)};
}

Placement place_without_replacing(const fs::path& from, const fs::path& to) {
  if (rename_without_replacing(from, to)) return {};
  require_duplicable(errno);
  return duplicate_without_replacing(from, to);
}

MovedFile::MovedFile(fs::path source, fs::path destination)
    : source_(std::move(source)), destination_(std::move(destination)) {
  made_folders_ = make_missing_folders(destination_.parent_path());
  const KeptNameCheck check(destination_);
  // Only a name a drive may change is looked for by its bytes.
  const CopiedFile bytes = check.needs_bytes() ? bytes_of(source_) : CopiedFile{};
  const Placement placement = place_without_replacing(source_, destination_);
  if (placement.duplicated) kind_ = Kind::kDuplicated;
  try {
    destination_ = check.kept_path(bytes);
  } catch (const NameKeptOtherwise& refused) {
    put_back(refused.kept);
    throw;
  } catch (const IoError&) {
    put_back(destination_);
    throw;
  }
}

MovedFile::~MovedFile() {
  if (!committed_) put_back(destination_);
}

void MovedFile::put_back(const fs::path& placed) const {
  if (kind_ == Kind::kRenamed) {
    rename_without_replacing(placed, source_);
  } else {
    naming_calls().unlink(placed.c_str());
  }
}

void MovedFile::flush_entries() const {
  flush_folder_entries(destination_.parent_path(), made_folders_);
  if (source_.parent_path() != destination_.parent_path())
    flush_folder_entries(source_.parent_path());
}

void MovedFile::commit() {
  committed_ = true;
  if (kind_ == Kind::kDuplicated) naming_calls().unlink(source_.c_str());
}

}  // namespace kestrova
