/*
 * Writes whole files, either in place or through a temporary file renamed over the target, so the
 * name only ever shows a complete, flushed file.
 */
#include "utils/file_write.h"

#include <fcntl.h>

#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/made_folders.h"
#include "utils/regular_file.h"
#include "utils/uuid.h"

namespace kestrova {

namespace fs = std::filesystem;

void write_file_owned(const fs::path& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  write_all(fd.get(), text.data(), text.size());
  // Closing explicitly makes a failure that only close reports throw instead of being lost in the
  // destructor.
  fd.close();
}

void write_file_durably(const fs::path& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  write_all(fd.get(), text.data(), text.size());
  sync_to_disk(fd.get());
  fd.close();
}

namespace {

// Creates a new file beside `target`, lets `write` fill it, flushes it,
// renames it over `target` and flushes the folder that now names it.
template <class Write>
void replace_through_temp(const fs::path& target, mode_t mode, Write&& write) {
  // For "notes.json" the temporary is "notes.json.tmp-" followed by a fresh UUID, in the same
  // folder so the rename stays on one file system.
  const fs::path temp = fs::path(target).concat(".tmp-" + new_uuid_v4());
  // O_EXCL with O_NOFOLLOW refuses any entry already there, a link too, so the bytes go only to a
  // file made here.
  UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  try {
    write(out.get());
    sync_to_disk(out.get());
    out.close();
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) throw IoError(ec);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
  // Outside the try because the temporary name is gone once renamed: a failing folder flush throws
  // with the new file already in place.
  flush_folder_entries(target.has_parent_path() ? target.parent_path() : fs::path("."));
}

}  // namespace

void copy_file_atomically(const fs::path& source, const fs::path& target) {
  UniqueFd in(open_regular_file(source));
  replace_through_temp(target, 0600, [&](int out) {
    char buffer[1 << 16];
    while (const std::size_t n = read_some(in.get(), buffer, sizeof buffer))
      write_all(out, buffer, n);
  });
}

void replace_file_durably(const fs::path& target, std::string_view text) {
  replace_through_temp(target, 0666, [&](int out) { write_all(out, text.data(), text.size()); });
}

}  // namespace kestrova
