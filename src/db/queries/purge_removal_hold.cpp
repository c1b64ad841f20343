/*
 * Counts living holds in one process-wide atomic; while it is above zero, purges leave files.
 */
#include "db/queries/purge_removal_hold.h"

#include <atomic>

namespace kestrova::db {
namespace {

std::atomic<int> holds{0};

}  // namespace

PurgeRemovalHold::PurgeRemovalHold() { ++holds; }

PurgeRemovalHold::~PurgeRemovalHold() { --holds; }

bool purge_removals_held() { return holds > 0; }

}  // namespace kestrova::db
