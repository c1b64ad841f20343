#pragma once
// The model server's own word on a failure: the `error` member of a refused
// reply's body or of a line that cuts a stream short. "model requires more
// system memory …" tells the user more than a bare status does.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "utils/json_columns.h"

namespace kestrova::services {

// A refused reply's body is read only this far and this long: the status
// alone says enough when the body is large or slow to come.
inline constexpr size_t kMaxFailureBodyBytes = size_t{64} << 10;
inline constexpr std::chrono::milliseconds kFailureBodyWait{1000};

// The `error` member of a reply or a stream line, as text and cut to a bounded
// length; nothing when there is none.
std::optional<std::string> server_error_of(const OrderedJson& value);

// The body of a reply whose status is outside 200 to 299, read for the
// server's error text.
class FailureBody {
 public:
  explicit FailureBody(long status);

  // Answers false once the body is longer than anyone needs.
  bool take(std::string_view bytes);
  // Answers false once the body has taken too long.
  bool keep_waiting() const;
  // `prefix` and the status ("Ollama HTTP 500 Internal Server Error"),
  // followed by ": " and the server's error text when the body carries one.
  std::string failure_text(const std::string& prefix) const;

 private:
  long status_;
  std::string body_;
  bool overflowed_ = false;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace kestrova::services
