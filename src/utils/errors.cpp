#include "utils/errors.h"

namespace kestrova {

std::string io_error_to_message(const std::error_code& ec) {
  if (!ec) return {};
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

IoError::IoError(const std::error_code& ec) : Error(io_error_to_message(ec)), code(ec.value()) {}

IoError IoError::from_errno(int err) { return IoError(std::error_code(err, std::generic_category())); }

}  // namespace kestrova
