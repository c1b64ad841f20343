/*
 * Tests handle_extract, which takes a JSON body with a string text and optional model and
 * ollama_url fields and answers an ordered JSON object. The reply holds seven lists, then
 * expiry_date and issuing_authority only when found, then tokenized_text. A malformed body raises
 * RequestError with status 400.
 */
#include "sidecar/extract/extract_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sidecar/request_error.h"

namespace kestrova::sidecar {
namespace {

using Json = nlohmann::json;

// ordered_json keeps keys in insertion order, so this list shows the order the reply was built in.
std::vector<std::string> keys_of(const nlohmann::ordered_json& reply) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply.items()) keys.push_back(key);
  return keys;
}

constexpr std::string_view kPassport =
    "PASSPORT\nSurname: DUPONT\nGiven names: MARIE\nPassport No. 19AB12345\n"
    "Date of issue 12 MAR 2019\nDate of expiry 11 MAR 2029\n"
    "Authority: Préfecture de Police\n合同编号：HT2024-001";

TEST(HandleExtract, AnswersEveryListThenTheSingleFieldsThenTheTokenizedText) {
  const auto reply = handle_extract(
      Json{{"text", kPassport}, {"model", "qwen3:8b"}, {"ollama_url", "http://127.0.0.1:11434"}});
  // All seven lists come first, even when some are empty, then the two single fields, then the
  // tokenized text.
  EXPECT_EQ(keys_of(reply),
            (std::vector<std::string>{"names", "emails", "phones", "addresses", "dates", "amounts",
                                      "id_numbers", "expiry_date", "issuing_authority",
                                      "tokenized_text"}));
  // The surname and the given names join into one name, given names first.
  EXPECT_EQ(reply["names"],
            nlohmann::ordered_json::parse(
                R"([{"value":"MARIE DUPONT","confidence":0.85,"needs_review":false}])"));
  EXPECT_EQ(reply["expiry_date"]["value"], "2029-03-11");
  EXPECT_EQ(reply["issuing_authority"]["value"], "Préfecture de Police");
  EXPECT_EQ(reply["dates"].size(), 2u);
  // The passport number and the contract number are the two identifiers.
  EXPECT_EQ(reply["id_numbers"].size(), 2u);
  for (const auto& entry : reply["id_numbers"])
    EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"value", "confidence", "needs_review"}));
  const std::string tokens = reply["tokenized_text"];
  // The tokenized text keeps the Latin part as written and expands the Chinese label.
  EXPECT_NE(tokens.find("合同编号 合 同 编 号 合同 同编 编号 ：HT2024-001"), std::string::npos)
      << tokens;
  EXPECT_NE(tokens.find("Surname: DUPONT"), std::string::npos);
  // nlohmann's dump throws on invalid UTF-8, so this checks that every string in the reply is
  // valid.
  EXPECT_NO_THROW((void)reply.dump());
}

TEST(HandleExtract, LeavesOutSingleFieldsThatAreNotFound) {
  // A null model is accepted, the same as a missing one.
  const auto reply = handle_extract(Json{{"text", ""}, {"model", nullptr}});
  EXPECT_EQ(keys_of(reply),
            (std::vector<std::string>{"names", "emails", "phones", "addresses", "dates", "amounts",
                                      "id_numbers", "tokenized_text"}));
  for (const char* list :
       {"names", "emails", "phones", "addresses", "dates", "amounts", "id_numbers"})
    EXPECT_EQ(reply[list], nlohmann::ordered_json::array()) << list;
  // Empty text still yields every list, all empty, and an empty tokenized text; the two single
  // fields are left out.
  EXPECT_EQ(reply["tokenized_text"], "");
}

TEST(HandleExtract, RefusesBadBodiesWith400) {
  struct Case {
    std::string_view name;
    Json body;
  };
  // Only text is required and it must be a string. model and ollama_url may be absent, and the
  // null model above is accepted, but a value of another type is refused.
  const Case cases[] = {
      {"not an object", Json::array({"text"})},
      {"no text", Json{{"model", "m"}}},
      {"text null", Json{{"text", nullptr}}},
      {"text a number", Json{{"text", 42}}},
      {"model a number", Json{{"text", "x"}, {"model", 1}}},
      {"ollama_url an object", Json{{"text", "x"}, {"ollama_url", Json::object()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      handle_extract(c.body);
      ADD_FAILURE() << "accepted";
    } catch (const RequestError& e) {
      // Each refusal must carry status 400, which marks it as a fault in the request.
      EXPECT_EQ(e.status(), 400);
    }
  }
}

}  // namespace
}  // namespace kestrova::sidecar
