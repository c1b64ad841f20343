/*
 * Turns a file or a folder tree into a Measurement: its SHA-256, byte count and file count.
 * measure_folder has files_below collect every regular file under the root through FolderWalk,
 * sorted by relative path. It then hashes each file with measure_file and feeds one text line per
 * file into a single digest, so the result depends on names, sizes and contents but not on listing
 * order.
 */
#include "services/component_digest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/sha256.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr size_t kReadBufferBytes = 1024 * 1024;

struct FileRecord {
  std::string relative_path;
  fs::path path;
};

using FolderId = std::pair<dev_t, ino_t>;

class FolderWalk {
 public:
  explicit FolderWalk(std::vector<FileRecord>& records) : records_(records) {}

  // walking_ holds only the folders on the current path, pushed on entry and popped on leave, so a
  // folder reached by two separate links is walked twice but a link back to an ancestor is
  // skipped.
  void walk(const fs::path& folder, const std::string& prefix, FolderId id) {
    walking_.push_back(id);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
      visit(it->path(), prefix + utf8_lossy(it->path().filename().string()));
    if (ec) throw IoError(ec);
    walking_.pop_back();
  }

 private:
  // A dangling link, a socket and anything else that is neither file nor
  // folder is passed over, as is a link back into a folder being walked.
  void visit(const fs::path& path, const std::string& relative) {
    struct stat st;
    // stat follows links, so a link to a file is recorded under the link's own name; a path that
    // cannot be stat'ed, such as a dangling link, is dropped without error.
    if (::stat(path.c_str(), &st) != 0) return;
    if (S_ISREG(st.st_mode)) {
      records_.push_back({relative, path});
    } else if (S_ISDIR(st.st_mode)) {
      const FolderId id{st.st_dev, st.st_ino};
      if (std::find(walking_.begin(), walking_.end(), id) == walking_.end())
        walk(path, relative + "/", id);
    }
  }

  std::vector<FileRecord>& records_;
  std::vector<FolderId> walking_;
};

std::vector<FileRecord> files_below(const fs::path& root) {
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) throw IoError::from_errno(errno);
  std::vector<FileRecord> records;
  FolderWalk(records).walk(root, "", {st.st_dev, st.st_ino});
  for (auto& record : records)
    std::replace(record.relative_path.begin(), record.relative_path.end(), '\\', '/');
  // The comparison is by bytes, so "a/b" sorts before "a0" because '/' is below '0'.
  std::sort(records.begin(), records.end(), [](const FileRecord& a, const FileRecord& b) {
    return a.relative_path < b.relative_path;
  });
  return records;
}

}  // namespace

Measurement measure_file(const fs::path& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  Sha256 digest;
  std::vector<unsigned char> buffer(kReadBufferBytes);
  uint64_t size = 0;
  while (const size_t n = read_some(file.get(), buffer.data(), buffer.size(), true)) {
    digest.update(buffer.data(), n);
    size += n;
  }
  return {digest.hex(), size, 1};
}

Measurement measure_folder(const fs::path& root) {
  Sha256 digest;
  Measurement total;
  for (const auto& record : files_below(root)) {
    const Measurement file = measure_file(record.path);
    const std::string line =
        record.relative_path + "\t" + std::to_string(file.size_bytes) + "\t" + file.sha256 + "\n";
    digest.update(line.data(), line.size());
    total.size_bytes += file.size_bytes;
    ++total.file_count;
  }
  total.sha256 = digest.hex();
  return total;
}

}  // namespace kestrova::services
