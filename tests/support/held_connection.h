#pragma once
// What a test needs to hold an upload at the door of the library: the
// connection lock taken by another caller, and the moment an upload's form
// has come in whole.
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "db/connection.h"

namespace kestrova::testing {

// The connection lock, held on a thread of its own until released or for a
// minute at most.
class HeldConnection {
 public:
  explicit HeldConnection(db::DbConnection& connection);  // returns once it holds it
  ~HeldConnection();
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;

  // Lets go; answers false when the minute ran out first: someone waited that long.
  bool release();

 private:
  std::promise<void> held_;
  std::promise<void> release_;
  bool timed_out_ = false;
  std::thread holder_;
};

// The first upload file ("kv_lan_…") under `folder` that this process no
// longer holds open: its form came in whole. Waits for one (30 s at most).
std::optional<std::filesystem::path> whole_upload_under(const std::filesystem::path& folder);

}  // namespace kestrova::testing
