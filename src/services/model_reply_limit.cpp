/*
 * Words the two size limits on model-server replies as user-facing texts, each limit given in
 * whole megabytes.
 */
#include "services/model_reply_limit.h"

namespace kestrova::services {

namespace {

// Shifting by 20 divides by 1,048,576 and rounds down, so 8 << 20 gives "8 MB".
std::string in_megabytes(size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

}  // namespace

std::string model_reply_too_large_text() {
  return "The model server's answer is larger than " + in_megabytes(kMaxModelReplyBytes) +
         "; it was not read further.";
}

std::string model_line_too_long_text() {
  return "The model server sent a line longer than " + in_megabytes(kMaxModelLineBytes) +
         "; its answer was not read further.";
}

}  // namespace kestrova::services
