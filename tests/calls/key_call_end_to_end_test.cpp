// The transmit key of a radio started as in the field on the factory
// codeplug, pressed through the key driver (board key code 0): the engine
// passes it to the position-switch service, the PERS task's push-to-talk
// slot keys the selected channel through its session command, and the
// release ends the transmission and frees the request slot. Channel 0 is
// analog (451.0000 MHz), channel 1 P25 (452.0000 MHz, talkgroup 1). A
// carrier on the analog channel opens the receive audio.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calls/selection_persistence.h"
#include "calls/session_machine.h"
#include "calls/slots/slot_jobs.h"
#include "cp/netscan/group_call.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/request_services.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "platform/board/adc_model.h"
#include "platform/board/conv_air_model.h"
#include "platform/board/dsp_model.h"
#include "platform/board/dsp_p25_rx_model.h"
#include "platform/board/dsp_p25_tx_model.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/testkit/p25_tx_frames.h"
#include "storage/nv_store.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/trk_channel_context.h"

namespace key_call_end_to_end_test {

// The power amplifier's current sense (ADC input 1) follows the transmitter,
// as a keyed amplifier draws current; without it the transmit supervision
// would take the keying for a low-current fault.
constexpr uint32_t kPaCurrentInput = 1;
constexpr uint32_t kPaCurrentOnAirMv = 1200;

struct AirChange {
  bool on;
  int64_t hz;
  uint64_t at_ms;
};
std::vector<AirChange> g_air;
int32_t g_powerUpEntry = -1;

void OnTxAir(bool on, int64_t hz) {
  board_AdcSetInputMv(kPaCurrentInput, on ? kPaCurrentOnAirMv : 0);
  g_air.push_back({on, hz, kern_Now() / KERN_COUNTS_PER_MS});
}

class KeyCallEndToEndTest : public tk::MachineTest {
 protected:
  // Boots the factory radio with zone-channel entry `entry` as its power-up
  // selection (the stored power-up entry, source 1, written as the
  // selection's message reaches the PERS task).
  void Boot(int32_t entry) {
    FirstStartWithFactoryCodeplug();
    if (HasFatalFailure()) return;
    g_powerUpEntry = entry;
    pers_MessageTap([](uint16_t id, const uint8_t*, uint32_t) {
      if (id != PERS_MSG_POWERUP_SELECT || g_powerUpEntry <= 0) return;
      const uint16_t e = static_cast<uint16_t>(g_powerUpEntry);
      g_powerUpEntry = -1;
      if (!nv_BeginUpdate()) return;
      nv_Write(CALL_NV_POWERUP, &e, sizeof e);
      nv_EndUpdate(nullptr);
      pers_SetPowerUpSource(1, 0);
    });
    // The DSP takes each voice frame at its air time, and a P25 receive
    // start on the quiet frequency reports no signal, the busy check's
    // reading before a conventional P25 keying.
    board_DspP25TxAirTime(true);
    board_DspP25RxQuietReport(true);
    BootFirmware(BOOTLDR_POWER_UP, PERS_CP_START_DECIDE, true);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(2'000);
    pers_MessageTap(nullptr);
    if (slotjob_TestView().state < 0) {
      RunOnTask(TASK_PERS, [] { pers_RequestServicesStart(); });
      tk::RunFor(200);
    }
    ASSERT_EQ(trk_GetCurrentChannelIndex(), entry);
    g_air.clear();
    board_RfFpgaObserveTxAir(&OnTxAir);
    board_DspClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    board_RfFpgaObserveTxAir(nullptr);
    board_DspP25TxAirTime(false);
    board_DspP25RxQuietReport(false);
    board_ConvAirReset();
    pers_GroupCallTestReset();  // its timer lives in this machine's heap
    slotjob_TestReset();  // its supervision timer lives in this machine's heap
    tk::MachineTest::TearDown();
  }
  // The key driver's local key code message: u32 code, u8 pressed.
  static void Key(bool down) {
    alignas(8) uint8_t m[16] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x804A, 0};
    m[12] = down ? 1 : 0;
    sys_SendCopy(TASK_UIMMI_ENGINE, reinterpret_cast<const TaskMessage*>(m));
  }
  static uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }
};

struct KeyCase {
  int32_t entry;
  int64_t hz;
  bool digital;
};

class KeyCallEndToEndTable : public KeyCallEndToEndTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCallEndToEndTable, KeyPressKeysTheChannelUntilTheRelease) {
  const KeyCase c = GetParam();
  {
    Boot(c.entry);
    ASSERT_FALSE(HasFatalFailure());

    const uint64_t pressed = NowMs();
    Key(true);
    ASSERT_EQ(tk::RunUntil([] { return !g_air.empty(); }, 500), KERN_RUN_CONDITION) << "not on the air";
    EXPECT_TRUE(g_air[0].on);
    EXPECT_NEAR(static_cast<double>(g_air[0].hz), static_cast<double>(c.hz), 50.0) << "the decoded transmit frequency";
    EXPECT_LT(g_air[0].at_ms - pressed, 500u);
    EXPECT_TRUE(pers_RequestSlotsActive());
    // Held 10 s: still on the air, no supervision stops the radio.
    tk::RunFor(10'000);
    ASSERT_EQ(g_air.size(), 1u) << "the keying ended while the key was held";
    ASSERT_EQ(tk::LastFatal(), nullptr);

    const std::vector<tk::P25TxFrame> frames = tk::P25TxFrames();
    if (c.digital) {
      // The header and LDU1 carry talkgroup 1; LDU1's group voice link
      // control {0, 0, options, 0, talkgroup 1, the radio's unit}.
      ASSERT_GE(frames.size(), 5u);
      EXPECT_EQ(frames[0].duid, 0);
      ASSERT_FALSE(frames[0].blocks.empty());
      EXPECT_EQ(frames[0].blocks[0].bytes[13] << 8 | frames[0].blocks[0].bytes[14], 1) << "the header's talkgroup";
      uint32_t ldu1 = 0, ldu2 = 0;
      for (const tk::P25TxFrame& f : frames) {
        if (f.duid == 10) ldu2++;
        if (f.duid != 5 || f.blocks.empty()) continue;
        ldu1++;
        const auto& b = f.blocks[0].bytes;
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[1], 0);
        EXPECT_EQ(b[3], 0);
        EXPECT_EQ(b[4] << 8 | b[5], 1);
        EXPECT_NE(b[6] << 16 | b[7] << 8 | b[8], 0) << "the radio's unit";
      }
      EXPECT_GE(ldu1, 10u);
      EXPECT_GE(ldu2, 10u);
    } else {
      EXPECT_TRUE(frames.empty()) << "no P25 frames on the analog channel";
    }

    board_DspClearLogs();
    const uint64_t released = NowMs();
    Key(false);
    ASSERT_EQ(tk::RunUntil([] { return g_air.size() >= 2; }, 2'000), KERN_RUN_CONDITION) << "still on the air";
    EXPECT_FALSE(g_air[1].on);
    EXPECT_LT(g_air[1].at_ms - released, 2'000u);
    if (c.digital) {
      const std::vector<tk::P25TxFrame> end = tk::P25TxFrames();
      ASSERT_FALSE(end.empty());
      EXPECT_EQ(end.back().duid, 3) << "the terminator";
    }
    tk::RunFor(SLOTJOB_WAIT_MS);
    EXPECT_FALSE(pers_RequestSlotsActive());
    EXPECT_EQ(slotjob_TestView().state, 0);
    EXPECT_EQ(g_air.size(), 2u);
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Channels, KeyCallEndToEndTable,
                         ::testing::Values(KeyCase{0, 451'000'000, false}, KeyCase{1, 452'000'000, true}),
                         [](const ::testing::TestParamInfo<KeyCase>& i) {
                           return i.param.digital ? std::string("P25Channel1") : std::string("AnalogChannel0");
                         });

}  // namespace key_call_end_to_end_test

namespace key_call_end_to_end_test {

// The receive audio opening and closing (the mute arbiter's listener).
std::vector<bool> g_audio;
void OnAudio(const uint32_t* on) { g_audio.push_back(*on != 0); }
constexpr PathListenerFn kAudioListener = &OnAudio;

// A carrier on the analog channel opens the receive audio and its end
// closes it again.
TEST_F(KeyCallEndToEndTest, CarrierOpensTheReceiveAudio) {
  Boot(0);
  ASSERT_FALSE(HasFatalFailure());
  g_audio.clear();
  RunOnTask(TASK_CP, [] { path_RegisterOwner(&kAudioListener); });
  board_ConvAirCarrierOn(0);
  tk::RunFor(1'000);
  EXPECT_EQ(g_audio, (std::vector<bool>{true}));
  board_ConvAirCarrierOff();
  tk::RunFor(1'000);
  RunOnTask(TASK_CP, [] { path_UnregisterOwner(&kAudioListener); });
  EXPECT_EQ(g_audio, (std::vector<bool>{true, false}));
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace key_call_end_to_end_test
