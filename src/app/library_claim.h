#pragma once
// The running program's claim on its data folder. A computer that slept past
// the stale bound may find, once it wakes, that another computer took the
// library over meanwhile; from then on nothing of this program may reach the
// library: every command but the page's question of why the library is closed
// is refused, and no commit of the library's connection goes through. The
// library is then closed without writing to it, the claim's text becomes the
// start-up error, and the page is told with the event
//   "library-taken-over" {message}
// so it shows the database-error screen, which asks the user to quit.
#include <optional>
#include <string>
#include <string_view>

#include "app/state.h"
#include "db/sqlite.h"
#include "platform/data_folder_lock.h"

namespace kestrova::app {

inline constexpr std::string_view kLibraryTakenEvent = "library-taken-over";

// Puts `claim` in `state` for the commands and commits to confirm, and acts on
// its loss as above, until it goes. The claim outlives it.
class LibraryClaimWatch {
 public:
  LibraryClaimWatch(AppState& state, platform::DataFolderLock& claim);
  ~LibraryClaimWatch();
  LibraryClaimWatch(const LibraryClaimWatch&) = delete;
  LibraryClaimWatch& operator=(const LibraryClaimWatch&) = delete;

 private:
  AppState& state_;
  platform::DataFolderLock& claim_;
};

// The text a command answers instead of running when this program may not
// write to its library: the claim is lost (platform::claim_lost_message), or
// its record could not be read to confirm it (db::drive_unreadable_text).
// None while the claim holds, or when no claim is watched.
std::optional<std::string> claim_refusal(AppState& state);

// Makes the library's connection `conn` roll back every commit that
// claim_refusal would refuse.
void refuse_commits_without_claim(AppState& state, const db::Db& conn);

}  // namespace kestrova::app
