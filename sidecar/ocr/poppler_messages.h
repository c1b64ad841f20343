#pragma once
// Poppler's messages about a document (a damaged table, an unknown
// operator), written to standard error as "[ocr] poppler: " lines. A hostile
// page repeats one message millions of times: each request writes only its
// first few and counts the rest.
#include <cstddef>
#include <string>

namespace kestrova::sidecar {

// The messages a request writes before it only counts them.
inline constexpr size_t kMaxPopplerMessagesPerRequest = 20;

// While it lives, the poppler messages of the work its thread does are this
// request's: the first kMaxPopplerMessagesPerRequest are written, and when it
// ends one line says how many more there were. Messages of a thread with no
// such scope are written as they come.
class PopplerMessages {
 public:
  PopplerMessages();
  ~PopplerMessages();
  PopplerMessages(const PopplerMessages&) = delete;
  PopplerMessages& operator=(const PopplerMessages&) = delete;

  // Writes or counts one message, as the scope of this thread decides.
  static void report(const std::string& message);

 private:
  size_t count_ = 0;
  PopplerMessages* outer_;
};

}  // namespace kestrova::sidecar
