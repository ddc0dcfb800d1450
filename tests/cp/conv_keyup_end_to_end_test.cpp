// A conventional key-up on channel 0 of a started radio (the factory codeplug
// with the case's busy-channel check kind and transmit tone) and the board
// models: the board's squelch reading lets the transmit permission check
// answer at once, a quiet channel keys and a busy one is refused as its check
// kind says; the key-up switches the RF control's audio to transmit, which
// starts the DSP's transmit services (a tone channel's encoder among them),
// and the de-key switches it back to receive.
#include <algorithm>

#include "core/bitfield.h"
#include "cp/audio/signal_monitor.h"
#include "cp/channel/conv_requests.h"
#include "platform/board/dsp_model.h"
#include "radio_hw/dsp_service_slots.h"
#include "tests/cp/started_radio_fixture.h"

namespace {

constexpr uint8_t kCtcssEncoderSlot = 1;

struct KeyUpCase {
  const char* name;
  uint32_t check_kind;  // channel 0's busy-channel check kind (field 0x10512)
  uint32_t tx_tone;     // channel 0's transmit signalling (field 0x10514): 1 a CTCSS tone
  bool busy;            // the board's squelch is open
  bool keys;            // the request is accepted and the transmitter keys
};

void PrintTo(const KeyUpCase& c, std::ostream* os) { *os << c.name; }

class ConvKeyUp : public StartedRadioTest, public ::testing::WithParamInterface<KeyUpCase> {
 protected:
  uint32_t BuildInstanceOne() override {
    static std::vector<FcValue> values;
    FcInstance inst = fc_FactoryInstance(1);
    values.assign(inst.values, inst.values + inst.valueCount);
    for (FcValue& v : values) {
      if (v.record != 0) continue;
      if (v.id == 0x10512) v.number = GetParam().check_kind;
      if (v.id == 0x10514) v.number = GetParam().tx_tone;
      if (v.id == 0x13200) v.number = 1000;  // tone table entry 0
    }
    inst.values = values.data();
    return BuildCodeplugInstance(1, inst);
  }
  void TearDown() override {
    RunOnTask(TASK_CP, [] { cp_ConvFailureListenerSet(nullptr); });
    StartedRadioTest::TearDown();
  }

  // The DSP commands since the last clear, as opcodes; opcode 34 (the DSP
  // audio mode) as 3400 + its mode.
  static std::vector<uint32_t> Opcodes() {
    std::vector<uint32_t> out;
    for (const DspLoggedCommand& c : board_DspCommands()) {
      const bool mode = c.opcode == 34 && c.items.size() == 1 && c.items[0].data.size() == 2;
      out.push_back(mode ? 3400u + sys_GetBe16(c.items[0].data.data()) : c.opcode);
    }
    return out;
  }
  static bool Before(const std::vector<uint32_t>& ops, uint32_t first, uint32_t then) {
    const auto a = std::find(ops.begin(), ops.end(), first);
    return a != ops.end() && std::find(a, ops.end(), then) != ops.end();
  }
  static bool Has(const std::vector<uint32_t>& ops, uint32_t op) {
    return std::find(ops.begin(), ops.end(), op) != ops.end();
  }
};

uint32_t g_done;
uint32_t g_refused;

TEST_P(ConvKeyUp, PermissionAtOnceAndTheAudioFollowsTheTransmitter) {
  const KeyUpCase& c = GetParam();
  SelectChannelZero();
  board_DspSetSquelch(c.busy);
  tk::RunFor(50);
  EXPECT_EQ(cp_SignalMonitorValueGet(), c.busy ? 1u : 2u) << "the board's reading reached the signal monitor";
  EXPECT_EQ(cp_ConvMachineView().state, c.busy ? CONV_RECEIVING : CONV_LISTENING);

  board_DspClearLogs();
  g_done = 99;
  g_refused = 0;
  RunOnTask(TASK_CP, [] {
    cp_ConvFailureListenerSet([](const ConvRequest*, uint32_t bits) { g_refused = bits; });
    static ConvRequest r{};
    r = ConvRequest{};
    r.kind = 1;
    r.client = CP_CONV_CLIENT_NONE;
    r.type = 2;
    cp_ConvOperationStart(
        &r, [](uint32_t result) { g_done = result; }, 0);
  });
  ASSERT_EQ(tk::RunUntil([] { return g_done != 99; }, 20), KERN_RUN_CONDITION) << "no wait for a reading";
  if (!c.keys) {
    EXPECT_EQ(g_done, 0u);
    EXPECT_EQ(g_refused, uint32_t{CP_REFUSE_PERMIT_1});
    tk::RunFor(100);
    EXPECT_EQ(cp_ConvMachineView().state, CONV_RECEIVING);
    EXPECT_FALSE(Has(Opcodes(), 5)) << "no transmit audio";
    return;
  }
  EXPECT_EQ(g_done, 1u);
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_TRANSMITTING; }, 100), KERN_RUN_CONDITION);
  tk::RunFor(20);
  std::vector<uint32_t> ops = Opcodes();
  // Transmit audio (opcode 5), then the audio hold's release enters the
  // transmit path (DSP audio mode 2).
  EXPECT_TRUE(Before(ops, 5, 3402)) << ::testing::PrintToString(ops);
  EXPECT_EQ(ioapas_IsServiceActive(kCtcssEncoderSlot), c.tx_tone == 1);
  if (c.tx_tone == 1) {
    // The encoder's stored set-up goes out as its slot starts (47, 53, 51),
    // then the tone begins (56).
    EXPECT_TRUE(Before(ops, 47, 56)) << ::testing::PrintToString(ops);
    // The tone's tail ends when the DSP reports the encoder done, which the
    // board's DSP does not: the de-key is shown by the other rows.
    EXPECT_TRUE(board_DspViolations().empty());
    EXPECT_EQ(tk::LastFatal(), nullptr);
    return;
  }

  board_DspClearLogs();
  RunOnTask(TASK_CP, [] { cp_ConvActivityEnd(0, true); });
  ASSERT_EQ(tk::RunUntil([] { return cp_ConvMachineView().state == CONV_LISTENING; }, 2'000), KERN_RUN_CONDITION);
  tk::RunFor(20);
  ops = Opcodes();
  // Receive audio (opcode 4), then the receive path (DSP audio mode 1).
  EXPECT_TRUE(Before(ops, 4, 3401)) << ::testing::PrintToString(ops);
  EXPECT_FALSE(ioapas_IsServiceActive(kCtcssEncoderSlot));
  EXPECT_TRUE(board_DspViolations().empty());
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvKeyUp,
                         ::testing::Values(KeyUpCase{"FactoryQuiet", 0, 0, false, true},
                                           KeyUpCase{"FactoryBusyIsNotChecked", 0, 0, true, true},
                                           KeyUpCase{"LockoutQuiet", 1, 0, false, true},
                                           KeyUpCase{"LockoutBusyRefuses", 1, 0, true, false},
                                           KeyUpCase{"ToneChannelStartsItsEncoder", 0, 1, false, true}),
                         [](const ::testing::TestParamInfo<KeyUpCase>& i) { return std::string(i.param.name); });

}  // namespace
