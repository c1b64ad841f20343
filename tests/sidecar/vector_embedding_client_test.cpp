#include <gtest/gtest.h>

#include "services/model_reply_limit.h"
#include "sidecar/request_error.h"
#include "sidecar/vector/embedding_client.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

TEST(EmbedTexts, GivesOneUnitVectorPerTextInOrder) {
  testing::FakeModelServer server;
  const auto vectors = embed_texts(server.url(), "bge-m3", {"rent due", "", "rent due"});
  ASSERT_EQ(vectors.size(), 3u);
  EXPECT_EQ(vectors[0], vectors[2]);
  double norm = 0;
  for (float x : vectors[0]) norm += x * x;
  EXPECT_NEAR(norm, 1.0, 1e-5);
}

// The model server may be on the network: its answer is read only to the
// bound, and the request fails with a sentence.
TEST(EmbedTexts, AnAnswerPastTheBoundFailsAndIsNotReadToItsEnd) {
  constexpr size_t kFlood = size_t{200} << 20;
  testing::TempDir dir;
  const auto record = dir / "record.jsonl";
  testing::FakeModelServer server(testing::flood_script("POST /api/embed", kFlood, record));
  try {
    embed_texts(server.url(), "bge-m3", {"rent due"});
    ADD_FAILURE() << "the embedding succeeded";
  } catch (const RequestError& e) {
    EXPECT_EQ(e.status(), 502);
    EXPECT_EQ(e.what(), services::model_reply_too_large_text());
  }
  const auto sent = testing::flood_cut_after(record);
  ASSERT_TRUE(sent.has_value()) << "the whole answer was read";
  EXPECT_LT(*sent, 4 * services::kMaxModelReplyBytes);
}

}  // namespace
}  // namespace kestrova::sidecar
