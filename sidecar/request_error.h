#pragma once
// The one failure a sidecar handler raises: an HTTP status and a short text for
// the reply body. Texts never carry document content.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::sidecar {

class RequestError : public std::runtime_error {
 public:
  RequestError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Parses a request body as one JSON object; anything else is a 400.
nlohmann::json parse_request_body(const std::string& body);

}  // namespace kestrova::sidecar
