/*
 * Maps a captured exception to a status and a JSON error body, by rethrowing it and catching by
 * type.
 */
#include "sidecar/reply.h"

#include <cerrno>

#include "db/sqlite.h"
#include "sidecar/request_error.h"
#include "utils/errors.h"

namespace kestrova::sidecar {

Reply error_reply(int status, const std::string& message) { return {status, {{"error", message}}}; }

Reply failure_reply(const std::exception_ptr& fault) {
  try {
    // Rethrowing is the only way to learn the exception's type from the pointer.
    std::rethrow_exception(fault);
  } catch (const RequestError& e) {
    return error_reply(e.status(), e.what());
  } catch (const db::DbError& e) {
    // The database's own text is not sent; the 507 carries the system's ENOSPC text instead.
    if (e.disk_full())
      return error_reply(507, std::string("the disk that holds the vector index is full: ") +
                                  IoError::from_errno(ENOSPC).what());
    return error_reply(500, "internal error");
  } catch (...) {
    // Unknown faults never pass their text to the reply.
    return error_reply(500, "internal error");
  }
}

}  // namespace kestrova::sidecar
