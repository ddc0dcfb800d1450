#include "radio_hw/iotxrx_audio.h"

#include "tests/radio_hw/rf_events.h"

namespace {

using RfAudioTest = RfControlTest;

std::vector<uint16_t> Opcodes() {
  std::vector<uint16_t> out;
  for (const DspLoggedCommand& c : board_DspCommands()) out.push_back(c.opcode);
  return out;
}

TEST_F(RfAudioTest, LastHolderReentersTheStoredPathMode) {
  StartOn();
  iotxrx_SetAudioPathMode(2);
  iotxrx_AudioHoldAcquire(2);
  iotxrx_AudioHoldAcquire(4);
  ASSERT_EQ(Sent(34).size(), 1u) << "only the first holder sets mode 0";
  EXPECT_EQ(Word(Sent(34)[0], 0), 0);
  iotxrx_AudioHoldRelease(2);
  EXPECT_FALSE(iotxrx_IsAudioFree());
  EXPECT_EQ(Sent(34).size(), 1u);
  iotxrx_AudioHoldRelease(4);
  EXPECT_TRUE(iotxrx_IsAudioFree());
  ASSERT_EQ(Sent(34).size(), 2u);
  EXPECT_EQ(Word(Sent(34)[1], 0), 2) << "transmit path mode";
  iotxrx_SetAudioPathMode(4);
  EXPECT_EQ(iotxrx_GetAudioPathMode(), 2u) << "above 3 ignored";
}

TEST_F(RfAudioTest, ReceiveAudioOnSendsEnterThenParameters) {
  StartOn();
  iotxrx_LoadRxAudioParams();
  board_DspClearLogs();
  iotxrx_RxAudioOn();
  const std::vector<uint16_t> ops = Opcodes();
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(std::vector<uint16_t>(ops.end() - 3, ops.end()), (std::vector<uint16_t>{4, 78, 71}));
  EXPECT_EQ(Word(Sent(71)[0], 0), 8192);
  EXPECT_EQ(Word(Sent(71)[0], 0, 2), 406);
  EXPECT_EQ(Word(Sent(71)[0], 0, 4), 22421);
  EXPECT_EQ(Word(Sent(78)[0], 0, 10), 29491);
  EXPECT_EQ(iotxrx_GetAudioPathMode(), 1u);
}

TEST_F(RfAudioTest, TestFlagKeepsTheAudioModeAlone) {
  StartOn();
  iotxrx_SetAudioTestFlags(1, true);
  iotxrx_SetAudioPathMode(1);
  iotxrx_AudioHoldAcquire(1);
  iotxrx_AudioHoldRelease(1);
  iotxrx_RxAudioOn();
  EXPECT_TRUE(Sent(34).empty());
  EXPECT_TRUE(Sent(4).empty());
  iotxrx_SetAudioTestFlags(1, false);
  EXPECT_EQ(iotxrx_GetAudioTestFlags(), 0u);
}

TEST_F(RfAudioTest, ParameterSeventyTwoIsSentAtLoad) {
  StartOn();
  iotxrx_LoadRxAudioParams();
  ASSERT_EQ(Sent(72).size(), 1u);
  EXPECT_EQ(Word(Sent(72)[0], 0), 2850);
}

}  // namespace

#include "radio_hw/iotxrx_ops.h"

namespace {

using RfOpsTest = RfControlTest;

TEST_F(RfOpsTest, CallBackOnIoHiCallsTheKeptCallBackOnce) {
  StartOn();
  static int calls;
  static uint32_t task;
  calls = 0;
  iotxrx_CallBackOnIoHi([](const uint32_t*) {
    calls++;
    task = sys_CurrentContextId();
  });
  iotxrx_CallBackOnIoHi(nullptr);  // replaces the kept one: the hops call nothing
  tk::RunFor(5);
  EXPECT_EQ(calls, 0);
  iotxrx_CallBackOnIoHi([](const uint32_t*) {
    calls++;
    task = sys_CurrentContextId();
  });
  tk::RunFor(5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(task, uint32_t{TASK_IO_HI});
  static uint32_t ready;
  iotxrx_CallReady([](uint32_t r, uint32_t v) { ready = r * 10 + v; });
  EXPECT_EQ(ready, 10u);
  EXPECT_EQ(iotxrx_ReservedQueryA() + iotxrx_ReservedQueryB(), 0u);
}

}  // namespace

namespace {

TEST_F(RfOpsTest, RegisterTestControlsWriteTheirFields) {
  StartOn();
  iotxrx_SetTxControlBits30(2);
  iotxrx_SetRxControlBits28(3);
  iotxrx_SetRxControlBit24();
  iotxrx_SetLockDetect(0x5A);
  EXPECT_EQ(board_RfFpgaReg(1) >> 30, 2u);
  EXPECT_EQ((board_RfFpgaReg(4) >> 28) & 3, 3u);
  EXPECT_EQ(iotxrx_GetRxControlBit24Inverted(), 0u);
  EXPECT_EQ(board_RfFpgaReg(11) & 0xFF, 0x5Au);
  EXPECT_TRUE(iotxrx_FpgaStatus5Is1() || iotxrx_FpgaStatus5Is2());
  EXPECT_FALSE(iotxrx_FpgaStatus2Is2());
  EXPECT_EQ(iotxrx_GetRfSupply(), 1u) << "requested at start-up";
}

}  // namespace
