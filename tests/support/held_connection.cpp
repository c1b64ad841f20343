/*
 * Holds a database connection's lock from a helper thread until released, and finds upload files
 * that no descriptor of this process still has open. The constructor waits on one promise until
 * the helper is inside `connection.with`. `release` fulfils another promise to let the helper
 * leave, then joins it.
 */
#include "support/held_connection.h"

#include <chrono>
#include <system_error>

#include "support/service_fakes.h"

namespace kestrova::testing {
namespace fs = std::filesystem;

HeldConnection::HeldConnection(db::DbConnection& connection) {
  holder_ = std::thread([&] {
    connection.with([&](db::Db&) {
      held_.set_value();
      // The helper gives up after one minute and records that its wait timed out.
      timed_out_ =
          release_.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::timeout;
    });
  });
  held_.get_future().wait();
}

HeldConnection::~HeldConnection() { release(); }

bool HeldConnection::release() {
  // A later release, such as the destructor's after an explicit one, finds the thread joined and
  // only returns the saved result, so `set_value` runs once.
  if (holder_.joinable()) {
    release_.set_value();
    holder_.join();
  }
  return !timed_out_;
}

namespace {

bool open_here(const fs::path& file) {
  std::error_code ec;
  // Compares absolute forms, as the links under /proc show them; an error while reading the
  // descriptors ends the scan.
  const fs::path target = fs::weakly_canonical(file, ec);
  for (fs::directory_iterator fds("/proc/self/fd", ec), end; !ec && fds != end; fds.increment(ec))
    if (fs::read_symlink(fds->path(), ec) == target) return true;
  return false;
}

}  // namespace

std::optional<fs::path> whole_upload_under(const fs::path& folder) {
  std::optional<fs::path> whole;
  eventually([&] {
    std::error_code ec;
    // Each try rescans the whole tree, and the last matching path found wins.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename().string().starts_with("kv_lan_") && !open_here(it->path()))
        whole = it->path();
    return whole.has_value();
  });
  return whole;
}

}  // namespace kestrova::testing
