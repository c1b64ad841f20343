/*
 * Keeps the latest page progress for each job id in a map guarded by one mutex, shared between
 * writer and reader.
 */
#include "sidecar/progress.h"

namespace kestrova::sidecar {

nlohmann::ordered_json PageProgress::to_json() const { return {{"page", page}, {"total", total}}; }

void ProgressBoard::report(const std::string& job_id, PageProgress progress) {
  std::lock_guard lock(mutex_);
  // Each report replaces the job's previous entry.
  jobs_[job_id] = progress;
}

void ProgressBoard::forget(const std::string& job_id) {
  std::lock_guard lock(mutex_);
  jobs_.erase(job_id);
}

PageProgress ProgressBoard::current(const std::string& job_id) const {
  std::lock_guard lock(mutex_);
  const auto found = jobs_.find(job_id);
  // An id never reported, or forgotten, reads as {0, 0}.
  return found == jobs_.end() ? PageProgress{} : found->second;
}

}  // namespace kestrova::sidecar
