// The P25 receive path: the handshake with the DSP, frame start by DUID,
// block routing and what each step reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/p25/rx_fixture.h"

using namespace tk;

namespace {

constexpr uint16_t kNac = 0x293;

TEST_F(RxPathTest, HandshakeCells) {
  // Each event is delivered through the entry that sends it; a start
  // confirm carries a TSDU (block 7 requested at once), a block confirm
  // "no data" (reception restarts), an error result 1.
  enum Ev { kStart, kStop, kBlockReq, kStartCnf, kBlockCnf, kError, kStopped };
  struct Cell {
    P25RxState from;
    Ev event;
    P25RxState to;  // after the cell's action and what it starts
    std::vector<uint16_t> sent;
    bool taken;
  };
  const P25RxState I = P25_RX_IDLE, S = P25_RX_STARTING, T = P25_RX_STARTED, B = P25_RX_BLOCK_WAIT,
                   C = P25_RX_CANCELLING, R = P25_RX_CANCEL_RESTART;
  const Cell cells[] = {
      {I, kStart, S, {99}, true},   {I, kStop, I, {}, false},      {I, kBlockReq, I, {}, false},
      {I, kStartCnf, I, {}, false}, {I, kBlockCnf, I, {}, false},  {I, kError, I, {}, true},
      {I, kStopped, I, {}, true},   {S, kStart, S, {}, false},     {S, kStop, C, {101}, true},
      {S, kBlockReq, S, {}, false}, {S, kStartCnf, B, {100}, true}, {S, kBlockCnf, S, {}, false},
      {S, kError, C, {}, true},     {S, kStopped, I, {}, true},    {T, kStart, S, {99}, true},
      {T, kStop, C, {101}, true},   {T, kBlockReq, B, {100}, true}, {T, kStartCnf, T, {}, false},
      {T, kBlockCnf, T, {}, false}, {T, kError, C, {}, true},      {T, kStopped, I, {}, true},
      {B, kStart, B, {}, false},    {B, kStop, C, {101}, true},    {B, kBlockReq, B, {}, false},
      {B, kStartCnf, B, {}, false}, {B, kBlockCnf, S, {99}, true}, {B, kError, C, {}, true},
      {B, kStopped, I, {}, true},   {C, kStart, R, {}, true},      {C, kStop, C, {}, false},
      {C, kBlockReq, C, {}, false}, {C, kStartCnf, C, {}, true},   {C, kBlockCnf, C, {}, true},
      {C, kError, C, {}, true},     {C, kStopped, S, {99}, true},  {R, kStart, R, {}, false},
      {R, kStop, C, {}, true},      {R, kBlockReq, R, {}, false},  {R, kStartCnf, R, {}, true},
      {R, kBlockCnf, R, {}, true},  {R, kError, R, {}, true},      {R, kStopped, S, {99}, true},
  };
  static_assert(sizeof cells / sizeof cells[0] == 6 * 7, "every cell");
  for (const Cell& c : cells) {
    SCOPED_TRACE(testing::Message() << "state " << c.from << " event " << c.event);
    P25RxState after = P25_RX_IDLE;
    OnCp([&] {
      p25_RxTestSetState(c.from, 0);
      const uint8_t start_cnf[8] = {0, 1, 0, 0, 0x02, 0x93, 0, 7};
      uint8_t block_cnf[20] = {0, 12};
      const uint8_t error_cnf[20] = {0, 1};
      const uint8_t stopped[2] = {};
      switch (c.event) {
        case kStart: p25_RxStart(); break;
        case kStop: p25_RxCancel(); break;
        case kBlockReq: p25_RxRequestBlock(7, 1); break;
        case kStartCnf: p25_RxStartConfirm(start_cnf); break;
        case kBlockCnf: p25_RxBlockConfirm(block_cnf); break;
        case kError: p25_RxBlockConfirm(error_cnf); break;
        case kStopped: p25_RxStopped(stopped); break;
      }
      after = p25_RxStateGet();
    });
    EXPECT_EQ(after, c.to);
    EXPECT_EQ(Opcodes(), c.sent);
    EXPECT_EQ(LogCount(P25_RX_LOG_EVENT_NOT_TAKEN), c.taken ? 0u : 1u);
    RunFor(10);  // the model's answers, before the next cell resets the state
    OnCp([] { p25_RxTestReset(); });
    board_DspClearLogs();
    ClearLogs();
  }
}

}  // namespace
