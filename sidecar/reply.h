#pragma once
// What a failed request answers: its status and {"error": <short text>}. The
// texts are the handlers' own and never carry document content.
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrova::sidecar {

struct Reply {
  int status;
  nlohmann::ordered_json body;
};

Reply error_reply(int status, const std::string& message);

// A RequestError's status and text; 507 with the system's text for a database
// failure that a full disk caused; 500 "internal error" for any other fault,
// whose own text may hold anything and goes only to the diagnostic line.
Reply failure_reply(const std::exception_ptr& fault);

}  // namespace kestrova::sidecar
