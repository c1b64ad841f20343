/*
 * Builds the display texts of system errors and the IoError that carries one.
 */
#include "utils/errors.h"

#include <cstring>

namespace kestrova {

std::string io_error_to_message(const std::error_code& ec) {
  if (!ec) return {};
  // Codes of these two categories hold errno numbers, so their text comes from os_error_text; any
  // other category gives its own message.
  const bool from_system =
      ec.category() == std::generic_category() || ec.category() == std::system_category();
  return (from_system ? os_error_text(ec.value()) : ec.message()) + " (os error " +
         std::to_string(ec.value()) + ")";
}

std::string os_error_text(int err) {
  const char* text = strerrordesc_np(err);
  return text ? text : "Unknown error " + std::to_string(err);
}

IoError::IoError(const std::error_code& ec) : Error(io_error_to_message(ec)), code(ec.value()) {}

IoError IoError::from_errno(int err) {
  return IoError(std::error_code(err, std::generic_category()));
}

}  // namespace kestrova
