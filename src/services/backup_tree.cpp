#include "services/backup_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "services/hashing_pass.h"
#include "utils/fd.h"
#include "utils/hashed_copy.h"
#include "utils/naming_calls.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace {

constexpr std::string_view kVectorIndexFolder = ".vectors";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Listing {
 public:
  // Reads a duplicate of `folder`, which stays open for the caller.
  explicit Listing(int folder) {
    const int own = ::dup(folder);
    if (own < 0) throw IoError::from_errno(errno);
    dir_ = ::fdopendir(own);
    if (!dir_) {
      const int err = errno;
      ::close(own);
      throw IoError::from_errno(err);
    }
  }
  ~Listing() { ::closedir(dir_); }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  // The next entry other than "." and "..", or none at the end.
  const dirent* next() {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir_);
      if (!entry) {
        if (errno != 0) throw IoError::from_errno(errno);
        return nullptr;
      }
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") return entry;
    }
  }

 private:
  DIR* dir_;
};

// Imports and filings go on while a backup copies the tree: an entry listed a
// moment ago may be gone, and is then simply not in the backup.
bool went_meanwhile(int err) { return err == ENOENT; }

// The entry's own type: a link is a link, whatever it points to. An entry
// that went meanwhile has no type and is left out.
unsigned char entry_type(int folder, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat st;
  if (::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (went_meanwhile(errno)) return DT_UNKNOWN;
    throw IoError::from_errno(errno);
  }
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISREG(st.st_mode)) return DT_REG;
  return DT_UNKNOWN;
}

struct TreeListing {
  std::vector<std::string> files;
  std::vector<std::string> folders;  // those made below the top folder
};

// Reproduces the folders of `from` below `to` and collects the paths of the
// regular files and of the folders made, relative to the top folders.
void walk(int from, int to, const std::string& relative, TreeListing& tree) {
  Listing listing(from);
  while (const dirent* entry = listing.next()) {
    const char* name = entry->d_name;
    const std::string path = relative.empty() ? name : relative + "/" + name;
    const unsigned char type = entry_type(from, *entry);
    // An import's hidden copy is never whole at any moment a backup could stand for.
    if (type == DT_REG && !StagedCopy::is_staging_name(name)) tree.files.push_back(path);
    if (type != DT_DIR || name == kVectorIndexFolder) continue;
    const int source_fd = ::openat(from, name, kFolderFlags);
    if (source_fd < 0 && went_meanwhile(errno)) continue;
    UniqueFd source(source_fd);
    if (::mkdirat(to, name, 0777) != 0) throw IoError::from_errno(errno);
    tree.folders.push_back(path);
    UniqueFd target(::openat(to, name, kFolderFlags));
    walk(source.get(), target.get(), path, tree);
  }
}

// Opens a path below `top` without following any link on the way, so a
// folder swapped for a link after the walk leads nowhere else.
int open_below(int top, const std::string& relative, int flags, mode_t mode = 0) {
  return naming_calls().open_below(top, relative.c_str(), flags, mode);
}

// The backup's copy of the file at `relative`. A drive that cannot hold the
// name, or takes it for another file's (FAT folds case), is named with the file.
UniqueFd create_copy(int to, const std::string& relative, const std::string& path) {
  const int fd = open_below(to, relative, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) return UniqueFd(fd);
  // EINVAL from a FAT drive, ENOENT from exFAT through FUSE: the walk made
  // the folders, so a missing entry can only be the name's fault.
  if (errno == EINVAL || errno == ENOENT)
    throw Error("Cannot back up " + path +
                ": the backup drive cannot hold that name. Choose a drive that can (FAT and "
                "exFAT drives cannot).");
  if (errno == EEXIST)
    throw Error("Cannot back up " + path +
                ": the backup drive takes its name for another file's. Choose a drive that "
                "tells them apart (FAT and exFAT drives do not).");
  throw IoError::from_errno(errno);
}

// None when the file went after the walk listed it, or is no longer a
// regular file (a FIFO put in its place is never opened for a wait).
std::optional<ManifestEntry> copy_file(HashingPass& pass, int from, int to,
                                       const std::string& relative, const std::string& prefix) {
  const int in_fd = open_below(from, relative, O_RDONLY | O_NONBLOCK);
  if (in_fd < 0 && went_meanwhile(errno)) return std::nullopt;
  UniqueFd in(in_fd);
  struct stat st;
  if (::fstat(in.get(), &st) != 0) throw IoError::from_errno(errno);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  const std::string path = prefix + "/" + utf8_lossy(relative);
  UniqueFd out = create_copy(to, relative, path);
  const CopiedFile copied = pass.copy(in.get(), out.get());
  set_mode_where_kept(out.get(), st.st_mode & 07777);
  sync_to_disk(out.get());
  out.close();
  return ManifestEntry{path, copied.sha256, static_cast<uint64_t>(copied.size_bytes)};
}

}  // namespace

void copy_dir_recursive(const std::filesystem::path& source,
                        const std::filesystem::path& destination, const std::string& prefix,
                        std::vector<ManifestEntry>& copied) {
  // The top folder itself may be a link (a storage folder moved to another disk).
  UniqueFd from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  UniqueFd to(::open(destination.c_str(), kFolderFlags));
  TreeListing tree;
  walk(from.get(), to.get(), "", tree);
  std::vector<std::optional<ManifestEntry>> entries(tree.files.size());
  for_each_in_parallel(tree.files.size(), [&](HashingPass& pass, std::size_t i) {
    entries[i] = copy_file(pass, from.get(), to.get(), tree.files[i], prefix);
  });
  for (auto& entry : entries) {
    if (entry) copied.push_back(std::move(*entry));
  }
  // Every entry is made: the folders' own lists can go to the disk.
  for_each_in_parallel(tree.folders.size(), [&](HashingPass&, std::size_t i) {
    sync_to_disk(UniqueFd(open_below(to.get(), tree.folders[i], O_RDONLY | O_DIRECTORY)).get());
  });
  sync_to_disk(to.get());
}

}  // namespace kestrova::services
