#include <gtest/gtest.h>

#include <vector>

#include "platform/board/dsp_sibt_model.h"

namespace dsp_sibt_model_test {

using Bytes = std::vector<uint8_t>;
using Items = std::vector<std::vector<uint8_t>>;

// Command 14's block with up to four values.
Items BlockItems(std::vector<uint16_t> values) {
  Bytes b(18, 0);
  b[5] = static_cast<uint8_t>(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    b[6 + 2 * i] = static_cast<uint8_t>(values[i] >> 8);
    b[7 + 2 * i] = static_cast<uint8_t>(values[i]);
  }
  return {b};
}
Items WriteItems(std::vector<uint16_t> words) {
  Bytes w;
  for (uint16_t v : words) w.insert(w.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
  return {w, {0, static_cast<uint8_t>(words.size())}};
}
Items AudioItems(uint8_t on) { return {{0, on}}; }

std::vector<Bytes> g_seen;

class SibtModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_DspSibtReset();
    board_DspSibtAnswers(true);
    g_seen.clear();
    board_DspSibtWatch([](const Bytes& b) { g_seen.push_back(b); });
  }
  void TearDown() override {
    board_DspSibtWatch(nullptr);
    board_DspSibtAnswers(false);
    board_DspSibtReset();
  }
};

TEST_F(SibtModelTest, ChunksAreAnsweredAfterTheirAirTimeAndTheDoneAfterOneWordMore) {
  EXPECT_TRUE(board_DspSibtCommand(14, BlockItems({0xAAAA, 0x3B28, 5, 0x6865})).empty());
  const std::vector<DspSibtAnswer> start = board_DspSibtCommand(80, AudioItems(1));
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(start[0].id, 15);
  EXPECT_EQ(start[0].delay_ms, 4 * DSP_SIBT_WORD_MS);
  EXPECT_FALSE(start[0].idle);
  EXPECT_EQ(start[1].id, 16);
  EXPECT_EQ(start[1].delay_ms, 5 * DSP_SIBT_WORD_MS);
  EXPECT_TRUE(start[1].idle);
  EXPECT_TRUE(board_DspSibtCancelsIdle(18));
  const std::vector<DspSibtAnswer> more = board_DspSibtCommand(18, WriteItems({0x6C6C, 0x6F55, 0, 0}));
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more[0].delay_ms, 4 * DSP_SIBT_WORD_MS);
  board_DspSibtDoneSent();
  EXPECT_EQ(g_seen, (std::vector<Bytes>{{0x68, 0x65, 0x6C, 0x6C, 0x6F}}));
  EXPECT_TRUE(board_DspSibtWordsPending().empty());
}

// The tap's frames: words before a sync, a frame cut short and a count past
// the words give nothing; two frames in one send give both, in order.
TEST_F(SibtModelTest, TheTapTakesWholeFramesOnly) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    std::vector<Bytes> seen;
  };
  const Case cases[] = {
      {"odd count", {0xAAAA, 0x3B28, 3, 0x2B2B, 0x2B55, 0}, {{0x2B, 0x2B, 0x2B}}},
      {"empty frame", {0xAAAA, 0x3B28, 0, 0, 0}, {}},
      {"noise first", {0x1234, 0xAAAA, 0x3B28, 1, 0x4155}, {{0x41}}},
      {"cut short", {0xAAAA, 0x3B28, 6, 0x4142}, {}},
      {"two frames", {0xAAAA, 1, 1, 0x4155, 0xAAAA, 1, 2, 0x4243}, {{0x41, 0x42, 0x43}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_DspSibtReset();
    g_seen.clear();
    (void)board_DspSibtCommand(80, AudioItems(1));
    for (size_t i = 0; i < c.words.size(); i += 4)
      (void)board_DspSibtCommand(
          18, WriteItems(std::vector<uint16_t>(c.words.begin() + static_cast<long>(i),
                                          c.words.begin() + static_cast<long>(std::min(i + 4, c.words.size())))));
    (void)board_DspSibtCommand(80, AudioItems(0));  // a stop ends the send too
    EXPECT_EQ(g_seen, c.seen);
  }
}

TEST_F(SibtModelTest, OffItAnswersNothingButStillTaps) {
  board_DspSibtAnswers(false);
  (void)board_DspSibtCommand(14, BlockItems({0xAAAA, 0x3B28, 1, 0x4155}));
  EXPECT_TRUE(board_DspSibtCommand(80, AudioItems(1)).empty());
  board_DspSibtDoneSent();
  EXPECT_EQ(g_seen, (std::vector<Bytes>{{0x41}}));
}

}  // namespace dsp_sibt_model_test
