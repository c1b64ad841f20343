#include "sidecar/parse/msg_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using nlohmann::ordered_json;
using testing::NamedBytes;
using testing::TempDir;
using testing::utf16le;

constexpr const char* kAttachment = "__attach_version1.0_#00000000/";
constexpr const char* kAttachedMessage = "__substg1.0_3701000D/";
constexpr uint32_t kClientSubmitTime = 0x00390040;

// The streams of a message whose storage is `at` ("" for the file's own).
NamedBytes message_streams(const std::string& at, const std::string& subject,
                           const std::string& sender, const std::string& body) {
  return {{at + "__substg1.0_0037001F", utf16le(subject)},
          {at + "__substg1.0_0C1A001F", utf16le(sender)},
          {at + "__substg1.0_1000001F", utf16le(body)}};
}

NamedBytes joined(std::initializer_list<NamedBytes> lists) {
  NamedBytes all;
  for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

TEST(MsgReader, ReadsMessagesAttachedToAMessageAfterItsBody) {
  const std::string inner = std::string(kAttachment) + kAttachedMessage;
  const std::string innermost = inner + kAttachment + kAttachedMessage;
  const std::string outer_text = "Subject: TR: Facture\nFrom: Marie Dubois\n\nVoir ci-dessous.";
  struct Case {
    std::string name;
    NamedBytes streams;
    std::string want_text;
    std::string want_attachments;  // JSON
  };
  const Case cases[] = {
      {"a message attached, with its own date and attachment",
       joined({message_streams("", "TR: Facture", "Marie Dubois", "Voir ci-dessous."),
               {{std::string(kAttachment) + "__substg1.0_3001001F", utf16le("Facture 2024-118")}},
               message_streams(inner, "Facture 2024-118", "Comptabilité",
                               "Facture 2024-118 de 2 400,00 € payable avant le 30/04/2024"),
               {{inner + "__properties_version1.0",
                 testing::msg_fixed_properties(24, {{kClientSubmitTime, 133541028000000000}})},
                {inner + kAttachment + "__substg1.0_3707001F", utf16le("facture.pdf")}}}),
       outer_text + "\n\nSubject: Facture 2024-118\nFrom: Comptabilité\n"
                    "Date: Tue, 05 Mar 2024 09:00:00 +0000\n\n"
                    "Facture 2024-118 de 2 400,00 € payable avant le 30/04/2024",
       R"(["facture.pdf"])"},
      {"a message attached to an attached message",
       joined({message_streams("", "TR: Facture", "Marie Dubois", "Voir ci-dessous."),
               message_streams(inner, "TR: relance", "Li Na", "Deuxième relance."),
               message_streams(innermost, "Facture 2024-118", "Comptabilité", "Montant dû.")}),
       outer_text + "\n\nSubject: TR: relance\nFrom: Li Na\n\nDeuxième relance.\n\n"
                    "Subject: Facture 2024-118\nFrom: Comptabilité\n\nMontant dû.",
       "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_compound_file(dir / "forward.msg", c.streams);
    const ParseResult result = read_msg(dir / "forward.msg");
    EXPECT_EQ(result.text, c.want_text);
    EXPECT_EQ(result.metadata["subject"], "TR: Facture");
    EXPECT_EQ(result.metadata["attachments"], ordered_json::parse(c.want_attachments));
    EXPECT_EQ(result.metadata["truncated"], false);
  }
}

TEST(MsgReader, LeavesOutMessagesNestedPastSixteenLevelsAndSaysSo) {
  NamedBytes streams;
  std::string at;
  for (int level = 0; level <= 20; ++level) {
    const std::string name = "L" + std::to_string(level);
    streams = joined({streams, message_streams(at, name, "Li Na", "Level " + name + ".")});
    at += std::string(kAttachment) + kAttachedMessage;
  }
  TempDir dir;
  testing::write_compound_file(dir / "deep.msg", streams);
  const ParseResult result = read_msg(dir / "deep.msg");
  EXPECT_NE(result.text.find("Subject: L16\nFrom: Li Na\n\nLevel L16."), std::string::npos);
  EXPECT_EQ(result.text.find("L17"), std::string::npos);
  EXPECT_EQ(result.metadata["truncated"], true);
}

}  // namespace
}  // namespace kestrova::sidecar
