#include "utils/file_write.h"

#include <fcntl.h>

#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/regular_file.h"
#include "utils/uuid.h"

namespace kestrova {

namespace fs = std::filesystem;

void write_file_owned(const fs::path& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  write_all(fd.get(), text.data(), text.size());
  fd.close();
}

void write_file_durably(const fs::path& path, std::string_view text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  write_all(fd.get(), text.data(), text.size());
  sync_to_disk(fd.get());
  fd.close();
}

void copy_file_atomically(const fs::path& source, const fs::path& target) {
  UniqueFd in(open_regular_file(source));
  const fs::path temp = fs::path(target).concat(".tmp-" + new_uuid_v4());
  UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  try {
    char buffer[1 << 16];
    while (const std::size_t n = read_some(in.get(), buffer, sizeof buffer))
      write_all(out.get(), buffer, n);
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
}

}  // namespace kestrova
