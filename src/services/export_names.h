#pragma once
// The names under which exported documents are stored in the ZIP file. The
// k-th document carrying a given file name (exact comparison) is stored as
// "stem (k).ext", so namesakes never collide with each other.
#include <map>
#include <string>
#include <string_view>

namespace kestrova::services {

// `filename` for k = 1; otherwise " (k)" goes before the last dot, or at the
// end when there is no dot: "report (2).pdf", "archive.tar (2).gz", "README (2)".
std::string numbered_name(std::string_view filename, int k);

// The name as one entry of a folder: "/", "\\" and NUL become "_", and a name
// left empty, "." or ".." becomes as many "_" (at least one).
std::string safe_base_name(std::string_view name);

class ExportNames {
 public:
  // Counts `filename` and answers its safe, numbered name. Call it for every
  // document in order, also for one whose file turns out to be missing, so
  // later namesakes keep their numbers.
  std::string next(const std::string& filename);

 private:
  std::map<std::string, int, std::less<>> counts_;
};

}  // namespace kestrova::services
