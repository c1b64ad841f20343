/*
 * Feeds failure_reply three captured faults. A RequestError keeps its own status and message in
 * the JSON body. Any other exception, or a thrown value that is not an exception at all such as an
 * int, becomes a 500 with a fixed text, so its message never reaches the reply.
 */
#include "sidecar/reply.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sidecar/request_error.h"

namespace kestrova::sidecar {
namespace {

TEST(SidecarReply, KeepsARequestErrorAndHidesEveryOtherFault) {
  struct Case {
    std::string name;
    std::exception_ptr fault;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"request error", std::make_exception_ptr(RequestError(404, "file not found")), 404,
       R"({"error":"file not found"})"},
      {"other exception", std::make_exception_ptr(std::runtime_error("secret text of page 3")), 500,
       R"({"error":"internal error"})"},
      {"not an exception", std::make_exception_ptr(42), 500, R"({"error":"internal error"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = failure_reply(c.fault);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body.dump(), c.body);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
