#include "sidecar/reply.h"

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

Reply error_reply(int status, const std::string& message) { return {status, {{"error", message}}}; }

Reply failure_reply(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const RequestError& e) {
    return error_reply(e.status(), e.what());
  } catch (...) {
    return error_reply(500, "internal error");
  }
}

}  // namespace kestrova::sidecar
