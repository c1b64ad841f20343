/*
 * Watches this program's claim on its data folder and turns its loss into refusals.
 * LibraryClaimWatch publishes the claim in state.folder_claim for its lifetime and registers a
 * loss handler that closes the library without writing and tells the page. claim_refusal and the
 * commit hook from refuse_commits_without_claim both read that shared pointer and confirm the
 * claim on each call, so they refuse nothing while no watch exists.
 */
#include "app/library_claim.h"

#include <cstdio>

#include "app/setup.h"
#include "db/integrity.h"

namespace kestrova::app {

namespace {

using platform::ClaimStanding;

// Another program writes the library now, through a log of changes under the
// same name as this connection's: closing it must neither fold this log into
// the file nor remove it.
void close_without_writing(AppState& state, const std::string& text) {
  std::fprintf(stderr, "[db] %s\n", text.c_str());
  state.db.with([](db::Db& conn) {
    // Must come before the placeholder replaces the connection, since that replacement is what
    // closes it; without it the close would checkpoint the log into the file.
    if (conn) sqlite3_db_config(conn.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  });
  install_fallback_memory_db(state, false, text);
  state.events.emit(std::string(kLibraryTakenEvent), OrderedJson{{"message", text}});
}

}  // namespace

LibraryClaimWatch::LibraryClaimWatch(AppState& state, platform::DataFolderLock& claim)
    : state_(state), claim_(claim) {
  state_.folder_claim.store(&claim_);
  claim_.when_lost([this] {
    close_without_writing(state_, platform::claim_lost_message(state_.data_dir, claim_.taken_by()));
  });
}

LibraryClaimWatch::~LibraryClaimWatch() {
  // Cleared first so the lock can no longer call the handler, which captures this destroyed watch.
  claim_.when_lost({});
  state_.folder_claim.store(nullptr);
}

std::optional<std::string> claim_refusal(AppState& state) {
  platform::DataFolderLock* claim = state.folder_claim.load();
  if (!claim) return std::nullopt;
  switch (claim->confirm()) {
    case ClaimStanding::kHeld:
      return std::nullopt;
    case ClaimStanding::kLost:
      return platform::claim_lost_message(state.data_dir, claim->taken_by());
    case ClaimStanding::kUnconfirmed:
      // Unconfirmed falls through to the drive text: the claim's record could not be read or
      // written.
      break;
  }
  return db::drive_unreadable_text("the file " + std::string(platform::kDataFolderHolderName) +
                                   ", which tells that this program still holds the library, "
                                   "could not be read or written.");
}

void refuse_commits_without_claim(AppState& state, const db::Db& conn) {
  sqlite3_commit_hook(
      conn.handle(),
      [](void* watched) -> int {
        platform::DataFolderLock* claim = static_cast<AppState*>(watched)->folder_claim.load();
        // A nonzero return makes the engine turn the commit into a rollback; with no watched claim
        // every commit goes through.
        return claim && claim->confirm() != ClaimStanding::kHeld ? 1 : 0;
      },
      &state);
}

}  // namespace kestrova::app
