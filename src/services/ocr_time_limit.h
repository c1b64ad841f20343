#pragma once
// How long one OCR request may take. The sidecar stops reading and answers an
// error once its work passes the limit; the program waits for that answer a
// little longer than the limit, so it hears why instead of timing out.
#include <chrono>

namespace kestrova::services {

// Counted from the request's arrival at the sidecar, the wait for a free
// recogniser included: a few hundred scanned pages fit in it.
inline constexpr std::chrono::seconds kOcrWorkLimit{1140};
// What the program adds to the limit for the reply to reach it.
inline constexpr std::chrono::seconds kOcrReplyMargin{60};

}  // namespace kestrova::services
