#pragma once
// OCR progress by job id: the page being read and the page count, written by
// the running OCR request and read by the progress route. Thread-safe.
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

namespace kestrova::sidecar {

struct PageProgress {
  uint32_t page = 0;   // 1-based page being read; 0 before the first
  uint32_t total = 0;  // 0 while unknown

  // {"page", "total"}
  nlohmann::ordered_json to_json() const;
};

class ProgressBoard {
 public:
  void report(const std::string& job_id, PageProgress progress);
  void forget(const std::string& job_id);
  // {0, 0} for a job that runs no OCR now.
  PageProgress current(const std::string& job_id) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, PageProgress> jobs_;
};

}  // namespace kestrova::sidecar
