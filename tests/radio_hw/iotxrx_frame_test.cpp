#include <algorithm>
#include "platform/board/dsp_model.h"
#include "core/time_base.h"
#include "drivers/dio.h"
#include "drivers/supply_switch.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_tx.h"
#include "radio_hw/iotxrx_control_test_hooks.h"
#include "tests/radio_hw/iotxrx_fixture.h"

namespace {

using FrameTest = RfTest;

// Index of the first trace entry at or after from matching, or the trace's size.
template <class F>
size_t Find(size_t from, F match) {
  const auto& t = board_RfFpgaTrace();
  for (size_t i = from; i < t.size(); i++) {
    if (match(t[i])) return i;
  }
  return t.size();
}

bool WriteOf(const RfFpgaAccess& a, uint32_t reg) { return a.write && a.reg == reg; }

TEST_F(FrameTest, StartUpRegisterTraceWithAndWithoutTheModeBit) {
  for (bool mode_bit : {true, false}) {
    SCOPED_TRACE(mode_bit);
    ResetRf();
    board_RfFpgaReset();
    board_RfFpgaSetModeBit(mode_bit);
    iotxrx_Init();
    const auto& t = board_RfFpgaTrace();
    // The run bit is cleared by the first write of all.
    const size_t first = Find(0, [](const RfFpgaAccess& a) { return a.write; });
    ASSERT_LT(first, t.size());
    EXPECT_EQ(t[first].reg, 0u);
    EXPECT_EQ(t[first].value & 1, 0u);
    // Interrupt enables, then bit 1, then the run bit, then the probe.
    const size_t en9 = Find(0, [](const RfFpgaAccess& a) { return WriteOf(a, 9) && a.value == 0x1F; });
    const size_t en8 = Find(en9, [](const RfFpgaAccess& a) { return WriteOf(a, 8) && a.value == 0x1F; });
    const size_t run = Find(0, [](const RfFpgaAccess& a) { return WriteOf(a, 0) && (a.value & 1) != 0; });
    const size_t probe = Find(run, [](const RfFpgaAccess& a) { return WriteOf(a, 0) && (a.value & 0x20) != 0; });
    EXPECT_LT(en8, run);
    EXPECT_EQ(t[run].value & 0x3, 0x3u) << "bit 1 before the run bit";
    ASSERT_LT(probe, t.size());
    EXPECT_EQ(Find(probe + 1, [](const RfFpgaAccess& a) { return WriteOf(a, 0); }), probe + 3)
        << "read back, then restored by a read-modify-write";
    EXPECT_EQ(t[probe + 1].reg, 0u);
    EXPECT_EQ((t[probe + 3].value >> 5) & 1, 0u);
    EXPECT_EQ(iotxrx_HasModeBit(), mode_bit);
    EXPECT_EQ(board_RfFpgaReg(0), 0x103u) << "run, interrupt installed, 45.1 MHz IF path";
    // Steps 6 and 8: two slots a side, receive bits cleared, transmitter permitted.
    EXPECT_EQ(board_RfFpgaPageWord(0, 0), 0x21u);
    EXPECT_EQ(board_RfFpgaPageWord(0, 1), 0x65u) << "after the two default ramp sets' pages";
    EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_RX_CONTROL) & 0x280A, 0u);
    EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_TX_CONTROL), 0x1u);
    EXPECT_EQ(board_RfFpgaPageWord(0, 4), 6144u << 16 | 49152u) << "hardware timers loaded";
    EXPECT_EQ(io_PinLatch(2), 1u);
    EXPECT_EQ(io_SupplyHeldA() & 0x2, 0x2u);
    EXPECT_TRUE(iotxrx_RxEnabled());
    EXPECT_TRUE(iotxrx_TxEnabled());
    EXPECT_TRUE(iotxrx_TxAvailable());
    EXPECT_EQ(iotxrx_GetRfMode(), 0);
    EXPECT_EQ(kern_IrqMaskBits() & (1u << IOTXRX_VECTOR), 1u << IOTXRX_VECTOR);
    // Mode 2 writes the mode bit whether or not the FPGA keeps it.
    board_RfFpgaClearTrace();
    static uint32_t result;
    result = 99;
    iotxrx_SetRfMode(2, nullptr, nullptr, [](const uint32_t* r, RfClient*) { result = r[1]; });
    ASSERT_EQ(tk::RunUntil([] { return result != 99; }, 100), KERN_RUN_CONDITION);
    EXPECT_EQ(result, 0u);
    EXPECT_LT(Find(0, [](const RfFpgaAccess& a) { return WriteOf(a, 0) && (a.value & 0x30) == 0x30; }),
              board_RfFpgaTrace().size());
    EXPECT_EQ(iotxrx_GetRfMode(), mode_bit ? 2 : 1);
    EXPECT_FALSE(iotxrx_RxEnabled());
    EXPECT_FALSE(iotxrx_TxEnabled());
  }
  // The first start-up step sent the AGC curve.
  EXPECT_TRUE(std::any_of(board_DspCommands().begin(), board_DspCommands().end(),
                          [](const DspLoggedCommand& c) { return c.opcode == 43; }));
}

struct ModeCase {
  uint32_t kind;
  bool tx, rx;
  uint32_t result;
  int32_t mode;
};

TEST_F(FrameTest, RfModeRequests) {
  iotxrx_Init();
  static uint32_t result;
  const TxConfig tx{450'000'000, 0, 5};
  const RxConfig rx{450'000'000, 0, 0, 0, 0};
  const ModeCase cases[] = {{3, false, false, 1, 0}, {0, true, true, 2, 0},   {1, true, true, 0, 1},
                            {2, false, false, 0, 2}, {0, false, false, 0, 0}, {0, false, false, 0, 0}};
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.kind);
    result = 99;
    iotxrx_SetRfMode(c.kind, c.tx ? &tx : nullptr, c.rx ? &rx : nullptr,
                     [](const uint32_t* r, RfClient*) { result = r[1]; });
    ASSERT_EQ(tk::RunUntil([] { return result != 99; }, 100), KERN_RUN_CONDITION);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(iotxrx_GetRfMode(), c.mode);
  }
  // The client form configures both clients, and names the transmitter one.
  RfClient* rc = iotxrx_RxClientCreate(rx);
  RfClient* tc = iotxrx_TxClientCreate(tx);
  static RfClient* named;
  result = 99;
  iotxrx_SetRfMode(rc, RxConfig{460'000'000, 0, 0, 0, 0}, tc, TxConfig{460'000'000, 0, 2}, 1,
                   [](const uint32_t* r, RfClient* t) { result = r[1], named = t; });
  ASSERT_EQ(tk::RunUntil([] { return result != 99; }, 100), KERN_RUN_CONDITION);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(named, tc);
  EXPECT_EQ(tc->tx.power_row, 2u);
  EXPECT_EQ(rc->rx.frequency, 460'000'000u);
  result = 99;
  iotxrx_SetRfMode(rc, rx, nullptr, tx, 0, [](const uint32_t* r, RfClient*) { result = r[1]; });
  ASSERT_EQ(tk::RunUntil([] { return result != 99; }, 100), KERN_RUN_CONDITION);
  EXPECT_EQ(result, 3u) << "an invalid transmitter client";
}

TEST_F(FrameTest, ModeChangeWhileTransmitterBusyFailsAfterFiftyPolls) {
  iotxrx_Init();
  board_RfFpgaSetTxHoldBusy(true);
  tk::RunFor(1);
  board_RfFpgaClearTrace();
  static uint32_t result;
  static uint64_t done_at;
  result = 99;
  const uint64_t start = sys_NowUs();
  iotxrx_SetRfMode(1, nullptr, nullptr, [](const uint32_t* r, RfClient*) {
    result = r[1];
    done_at = sys_NowUs();
  });
  ASSERT_EQ(tk::RunUntil([] { return result != 99; }, 500), KERN_RUN_CONDITION);
  EXPECT_EQ(result, 3u);
  EXPECT_GE(done_at - start, 50'000u);
  EXPECT_LT(done_at - start, 60'000u);
  size_t polls = 0;
  for (const RfFpgaAccess& a : board_RfFpgaTrace()) polls += !a.write && a.reg == IOTXRX_REG_TX_STATUS;
  EXPECT_EQ(polls, 51u) << "the kind check, then 50 polls";
  EXPECT_EQ(iotxrx_GetRfMode(), 0);
  EXPECT_EQ(iotxrx_TxHoldTokens(), 0u);
  EXPECT_EQ(iotxrx_TxHoldMask(), 0u);
}

TEST_F(FrameTest, InterruptDispatch) {
  iotxrx_Init();
  tk::RunFor(1);
  hal_PlaceholdersClear();
  const uint32_t runs = iotxrx_DsrRuns();
  // No receiver or transmitter event: nothing is posted.
  kern_IrqRaise(IOTXRX_VECTOR);
  tk::RunFor(1);
  EXPECT_EQ(iotxrx_DsrRuns(), runs + 1);
  EXPECT_TRUE(tk::Placeholders().empty());
  // A receiver walk: busy (3), then receiving (2) after the settle timer.
  uint32_t image[16] = {};
  SynthRecord r;
  iotxrx_SynthForRx(450'000'000, &r);
  iotxrx_SynthToImage(r, image);
  image[15] = 240u << 24 | 1u << 22;
  ASSERT_TRUE(iotxrx_SlotLoad(IOTXRX_SIDE_RX, image));
  iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, 8, 1);
  iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, 3, 1);
  tk::RunFor(10);
  EXPECT_NE(iotxrx_LockState(IOTXRX_SIDE_RX), 0xFFu) << "the ready report armed the lock monitor";
  EXPECT_EQ(board_RfFpgaRxState(), 2u);
  iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, 3, 0);
  tk::RunFor(1);
  EXPECT_EQ(board_RfFpgaRxState(), 1u);
  EXPECT_EQ(iotxrx_LockState(IOTXRX_SIDE_TX), 0xFFu) << "no transmitter report";
  // A transmitter walk: ramped, on air while permitted, then 4 and idle.
  iotxrx_SynthForTx(450'000'000, &r);
  iotxrx_SynthToImage(r, image);
  image[15] = 42u << 24 | 2u << 22 | 1u << 21;
  ASSERT_TRUE(iotxrx_SlotLoad(IOTXRX_SIDE_TX, image));
  iotxrx_FieldWrite(IOTXRX_REG_TX_CONTROL, 1, 8, 1);
  iotxrx_FieldWrite(IOTXRX_REG_TX_CONTROL, 1, 3, 1);
  tk::RunFor(10);
  EXPECT_EQ(iotxrx_TxStage(), 4u) << "ramped, then on air";
  EXPECT_NE(iotxrx_LockState(IOTXRX_SIDE_TX), 0xFFu);
  EXPECT_EQ(board_RfFpgaTxState(), 2u);
  iotxrx_FieldWrite(IOTXRX_REG_TX_CONTROL, 1, 3, 0);
  tk::RunFor(10);
  EXPECT_EQ(iotxrx_TxStage(), 0u) << "state 4, then idle";
  EXPECT_EQ(board_RfFpgaTxState(), 1u);
}

TEST_F(FrameTest, ClientPools) {
  const RxConfig rx{450'000'000, 1, 2, 0, 1};
  RfClient* clients[IOTXRX_CLIENTS];
  for (RfClient*& c : clients) {
    c = iotxrx_RxClientCreate(rx);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->magic, IOTXRX_CLIENT_MAGIC);
    EXPECT_EQ(c->dirty, 1);
    EXPECT_EQ(c->rx.filter, 2u);
  }
  EXPECT_EQ(iotxrx_RxClientCreate(rx), nullptr) << "an eleventh receiver client";
  RfClient* t = iotxrx_TxClientCreate(TxConfig{1, 0, 0});
  ASSERT_NE(t, nullptr) << "a pool of its own";
  EXPECT_FALSE(iotxrx_RxClientValid(t));
  iotxrx_RxClientDestroy(clients[4]);
  EXPECT_EQ(clients[4]->magic, 0u);
  EXPECT_FALSE(iotxrx_RxClientValid(clients[4]));
  EXPECT_EQ(iotxrx_RxClientCreate(rx), clients[4]);
  // A parameter of the current client's image marks it dirty.
  iotxrx_SetCurrentClient(IOTXRX_SIDE_RX, clients[1]);
  clients[1]->dirty = 0;
  ASSERT_TRUE(iotxrx_SetRxP(1));
  EXPECT_EQ(clients[1]->dirty, 1);
}

TEST_F(FrameTest, ShutdownStopsTheHardware) {
  iotxrx_Init();
  iotxrx_TxHoldTokenAcquire();
  iotxrx_Shutdown();
  EXPECT_EQ(board_RfFpgaReg(0) & 0x3, 0u);
  EXPECT_EQ(kern_IrqMaskBits() & (1u << IOTXRX_VECTOR), 0u);
  EXPECT_EQ(board_RfFpgaPageWord(0, 0), 0u);
  EXPECT_EQ(board_RfFpgaPageWord(0, 1), 0u);
  EXPECT_EQ(iotxrx_TxHoldMask(), uint32_t{IOTXRX_HOLD_SHUTDOWN});
  EXPECT_EQ(board_RfFpgaReg(IOTXRX_REG_TX_CONTROL), 0x2u) << "reset, not permitted";
  EXPECT_EQ(io_PinLatch(2), 0u);
  EXPECT_EQ(io_SupplyHeldA() & 0x2, 0u);
  EXPECT_TRUE(iotxrx_TxDisabled());
  EXPECT_FALSE(iotxrx_TxAvailable());
  EXPECT_EQ(iotxrx_PageAlloc(), 1u) << "every page free";
  EXPECT_EQ(iotxrx_Timing(), nullptr) << "the receiver side released its statistics";
}

TEST_F(FrameTest, WideOutputsDrivenToZeroAtStart) {
  sys_PlatformNameSet("VAVA510UA1SB1");
  iotxrx_Init();
  EXPECT_EQ(board_RfFpgaDacCommands(), 2u);
  EXPECT_TRUE(board_RfFpgaDacWide(1));
  EXPECT_TRUE(board_RfFpgaDacWide(2));
}

// The model decodes what the words ask for: half a fractional step (about
// 2.6 Hz) plus the reference word's rounding.
TEST_F(FrameTest, SweepDecodesTheAskedFrequency) {
  struct Band {
    const char* name;
    uint32_t from, to, step;
  };
  const Band bands[] = {{FACTORY_PLATFORM_NAME, 380'000'000, 470'000'000, 1'234'567},
                        {"TKR5100SA1SB1", 806'000'000, 825'000'000, 777'777}};
  for (const Band& b : bands) {
    SCOPED_TRACE(b.name);
    ResetRf();
    board_RfFpgaReset();
    sys_PlatformNameSet(b.name);
    iotxrx_Init();
    board_RfFpgaSetOscErrorHz(100);
    iotxrx_SetRxRefOffset(-100);
    iotxrx_SetTxRefOffset(-100);
    std::vector<uint32_t> freqs = {815'000'000, 815'000'001, 428'199'999, 450'000'000, 471'000'000};
    for (uint32_t f = b.from; f <= b.to; f += b.step) freqs.push_back(f);
    for (uint32_t f : freqs) {
      SCOPED_TRACE(f);
      uint32_t image[16] = {};
      SynthRecord r;
      iotxrx_SynthForRx(f, &r);
      iotxrx_SynthToImage(r, image);
      image[14] = uint32_t{r.high_side} << 17;
      image[15] = 240u << 24 | 1u << 22;
      ASSERT_TRUE(iotxrx_SlotLoad(IOTXRX_SIDE_RX, image));
      iotxrx_FieldWrite(IOTXRX_REG_RX_CONTROL, 1, 8, 1);
      EXPECT_NEAR(board_RfFpgaRxFrequency(), f, 3);
      iotxrx_SynthForTx(f, &r);
      iotxrx_SynthToImage(r, image);
      image[14] = 255;
      image[15] = 42u << 24 | 2u << 22 | 1u << 21;
      ASSERT_TRUE(iotxrx_SlotLoad(IOTXRX_SIDE_TX, image));
      iotxrx_FieldWrite(IOTXRX_REG_TX_CONTROL, 1, 8, 1);
      EXPECT_NEAR(board_RfFpgaTxFrequency(), f, 3);
    }
    if (iotxrx_GetBandIndex() == 13) {
      SynthRecord r;
      iotxrx_SynthForRx(815'000'000, &r);
      EXPECT_EQ(r.high_side, 1);
      EXPECT_EQ(r.synth_hz, 860'100'000u);
      iotxrx_SynthForRx(815'000'001, &r);
      EXPECT_EQ(r.high_side, 0);
      EXPECT_EQ(r.synth_hz, 769'900'001u);
    }
  }
}

}  // namespace
