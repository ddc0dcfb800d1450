#include <gtest/gtest.h>

#include <vector>

#include "platform/board/dsp_p25_tx_model.h"
#include "platform/testkit/p25_tx_frames.h"

namespace {

struct Msg {
  uint16_t id;
  uint32_t delay;
  bool idle;
  bool operator==(const Msg&) const = default;
};

std::vector<Msg> Ids(const std::vector<DspP25TxAnswer>& answers) {
  std::vector<Msg> out;
  for (const DspP25TxAnswer& a : answers) out.push_back({a.id, a.delay_ms, a.idle});
  return out;
}

std::vector<uint8_t> Start(uint16_t restart) {
  return {0, 1, 0x02, 0x93, 0, 5, 0, 1, 0, static_cast<uint8_t>(restart), 0x12, 0x34, 0x56, 0x78, 9, 0};
}

class DspP25TxModelTest : public ::testing::Test {
 protected:
  void SetUp() override { board_DspP25TxReset(); }
  void TearDown() override {
    board_DspP25TxAirTime(false);
    board_DspP25TxReset();
  }
};

TEST_F(DspP25TxModelTest, AnswersEachCommandWithItsMessagesAndIdleStop) {
  struct Case {
    uint16_t opcode;
    std::vector<uint8_t> block;
    int start_result;  // -1: none set
    std::vector<Msg> want;
  };
  const Case cases[] = {
      {102, Start(0), -1, {{26, 1, false}, {27, 2, false}, {28, 3, false}, {30, 23, true}}},
      {102, Start(1), -1, {{26, 1, false}, {28, 3, false}, {30, 23, true}}},
      {102, Start(0), 11, {{26, 1, false}, {27, 2, false}, {28, 3, false}}},
      {102, Start(0), 5, {{26, 1, false}, {27, 2, false}, {28, 3, false}, {30, 23, true}}},
      {103, std::vector<uint8_t>(42, 0), -1, {{29, 1, false}, {30, 21, true}}},
      {104, {0, 1}, -1, {{30, 1, false}}},
      {126, {0, 1}, -1, {}},
      {106, {0, 1}, -1, {}},
      // The receiver transition: receive audio (4) after transmit audio (5)
      // only, once.
      {4, {}, -1, {}},
      {5, {}, -1, {}},
      {4, {}, -1, {{22, 1, false}}},
      {4, {}, -1, {}},
  };
  for (const Case& c : cases) {
    if (c.start_result >= 0) board_DspP25TxNextStartResult(static_cast<uint16_t>(c.start_result));
    EXPECT_EQ(Ids(board_DspP25TxCommand(c.opcode, c.block)), c.want) << c.opcode << " " << c.start_result;
    EXPECT_EQ(board_DspP25TxCancelsIdle(c.opcode), c.opcode >= 102 && c.opcode <= 104) << c.opcode;
  }
}

TEST_F(DspP25TxModelTest, ConfirmsCarryTheKnobResultOnce) {
  board_DspP25TxNextStartResult(3);
  board_DspP25TxNextBlockResult(7);
  const std::vector<DspP25TxAnswer> start = board_DspP25TxCommand(102, Start(0));
  ASSERT_EQ(start[2].id, 28);
  EXPECT_EQ(start[2].payload, (std::vector<uint8_t>{0, 0, 0, 3}));
  EXPECT_EQ(board_DspP25TxCommand(103, std::vector<uint8_t>(42, 0))[0].payload, (std::vector<uint8_t>{0, 0, 0, 7}));
  EXPECT_EQ(board_DspP25TxCommand(102, Start(1))[1].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(board_DspP25TxCommand(103, std::vector<uint8_t>(42, 0))[0].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(DspP25TxModelTest, SilenceIdleTimeAndMessageIndicatorKnobs) {
  board_DspP25TxSilent(true);
  EXPECT_TRUE(board_DspP25TxCommand(102, Start(0)).empty());
  board_DspP25TxSilent(false);
  board_DspP25TxIdleMs(50);
  EXPECT_EQ(Ids(board_DspP25TxCommand(103, std::vector<uint8_t>(42, 0)))[1], (Msg{30, 51, true}));

  EXPECT_EQ(board_DspP25TxMi(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(board_DspP25TxMi(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 2}));
  board_DspP25TxZeroMi(true);
  EXPECT_EQ(board_DspP25TxMi(), std::vector<uint8_t>(8, 0));
}

// With air time on, an LDU's block is confirmed after the frame's 180 ms on
// the air; other frames' blocks still after 1 ms.
TEST_F(DspP25TxModelTest, AirTimeHoldsOnlyAnLdusBlock) {
  board_DspP25TxAirTime(true);
  std::vector<uint8_t> header = Start(0);
  header[5] = 0;
  const std::vector<uint8_t> block(42, 0);
  (void)board_DspP25TxCommand(102, header);
  EXPECT_EQ(Ids(board_DspP25TxCommand(103, block)), (std::vector<Msg>{{29, 1, false}, {30, 21, true}}));
  (void)board_DspP25TxCommand(102, Start(1));
  EXPECT_EQ(Ids(board_DspP25TxCommand(103, block)), (std::vector<Msg>{{29, 180, false}, {30, 200, true}}));
  board_DspP25TxAirTime(false);
  EXPECT_EQ(Ids(board_DspP25TxCommand(103, block)), (std::vector<Msg>{{29, 1, false}, {30, 21, true}}));
}

DspLoggedCommand Cmd(uint16_t opcode, std::vector<uint8_t> data) { return {opcode, 0, {{0, std::move(data)}}}; }

std::vector<uint8_t> Block(uint16_t type, uint8_t route, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> b = {0, 1, 0, static_cast<uint8_t>(type), route, 0};
  for (size_t i = 0; i < 18; ++i) b.insert(b.end(), {0, i < payload.size() ? payload[i] : uint8_t{0}});
  return b;
}

TEST(P25TxFramesTest, GroupsStartsWithTheirBlocksSecureFlagAndQueries) {
  const std::vector<DspLoggedCommand> log = {
      Cmd(126, {0, 1}),   Cmd(102, Start(0)),         Cmd(114, {0, 1}), Cmd(103, Block(0, 9, {0xAA, 0xBB})),
      Cmd(102, Start(1)), Cmd(103, Block(1, 0, {1})), Cmd(114, {0, 1}), Cmd(103, Block(2, 0, {2, 3})),
      Cmd(104, {0, 1}),
  };
  const std::vector<tk::P25TxFrame> f = tk::P25TxFrames(log);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].nac, 0x293);
  EXPECT_EQ(f[0].duid, 5);
  EXPECT_EQ(f[0].start_mode, 1);
  EXPECT_EQ(f[0].restart, 0);
  EXPECT_EQ(f[0].param1, 0x1234);
  EXPECT_EQ(f[0].param2, 0x5678);
  EXPECT_EQ(f[0].route, 9);
  EXPECT_EQ(f[0].secure, 1);
  EXPECT_FALSE(f[0].cancelled);
  ASSERT_EQ(f[0].blocks.size(), 1u);
  EXPECT_EQ(f[0].blocks[0].frame_type, 0);
  EXPECT_EQ(f[0].blocks[0].route, 9);
  EXPECT_EQ(f[0].blocks[0].mi_queries, 1u);
  EXPECT_EQ(f[0].blocks[0].bytes[0], 0xAA);
  EXPECT_EQ(f[0].blocks[0].bytes[1], 0xBB);
  EXPECT_EQ(f[0].blocks[0].bytes[2], 0);

  EXPECT_EQ(f[1].restart, 1);
  EXPECT_EQ(f[1].secure, -1);
  EXPECT_TRUE(f[1].cancelled);
  ASSERT_EQ(f[1].blocks.size(), 2u);
  EXPECT_EQ(f[1].blocks[0].mi_queries, 0u);
  EXPECT_EQ(f[1].blocks[1].mi_queries, 1u);
  EXPECT_EQ(f[1].blocks[1].frame_type, 2);
  EXPECT_EQ(f[1].blocks[1].bytes[1], 3);
}

}  // namespace
