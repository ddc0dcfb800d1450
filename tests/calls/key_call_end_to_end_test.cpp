// The transmit key of a radio started as in the field on the factory
// codeplug, pressed through the key driver (board key code 0): the engine
// passes it to the position-switch service, the PERS task's push-to-talk
// slot keys the selected channel through its session command, and the
// release ends the transmission and frees the request slot. Channel 0 is
// analog (451.0000 MHz), channel 1 P25 (452.0000 MHz, talkgroup 1). A
// carrier on the analog channel opens the receive audio.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calls/call_features.h"
#include "core/bitfield.h"
#include "calls/selection_persistence.h"
#include "calls/slots/alert_service.h"
#include "calls/session_machine.h"
#include "calls/slots/slot_jobs.h"
#include "cp/netscan/group_call.h"
#include "location/requests/request_sequencer.h"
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
#include "platform/board/p25_site_group_calls.h"
#include "platform/board/p25_site_model.h"
#include "platform/board/p25_site_units.h"
#include "platform/board/rf_fpga_model.h"
#include "platform/testkit/p25_tx_frames.h"
#include "storage/nv_store.h"
#include "tests/calls/power_up_selection.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/storage/codeplug_build.h"
#include "trunking/registration_machine.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_hunt_state.h"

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

void OnTxAir(bool on, int64_t hz) {
  board_AdcSetInputMv(kPaCurrentInput, on ? kPaCurrentOnAirMv : 0);
  g_air.push_back({on, hz, kern_Now() / KERN_COUNTS_PER_MS});
}

class KeyCallEndToEndTest : public tk::MachineTest {
 public:
  // Boots the factory radio (instance 1 edited by `instance1`) with
  // zone-channel entry `entry` as its power-up selection (the stored
  // power-up entry, source 1, written as the selection's message reaches the
  // PERS task). With `site` the P25 site model is on the air from the boot,
  // its control channel on the radio's fallback frequency, as in the field.
  void Boot(int32_t entry, const std::map<std::pair<uint32_t, uint16_t>, uint32_t>& instance1 = {},
            bool site = false) {
    pers_GroupCallTestReset();  // an earlier test's group call timer went with its heap
    FirstStartWithFactoryCodeplug(instance1);
    if (HasFatalFailure()) return;
    if (site) board_P25SiteOn(board_P25SiteFallbackScenario());
    PowerUpSelectionTap(entry);
    // The DSP takes each voice frame at its air time, and a P25 receive
    // start on the quiet frequency reports no signal, the busy check's
    // reading before a conventional P25 keying.
    board_DspP25TxAirTime(true);
    board_DspP25RxQuietReport(!site);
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
    call_CallReportObserve(nullptr);
    board_P25SiteOff();
    board_RfFpgaObserveTxAir(nullptr);
    board_DspP25TxAirTime(false);
    board_DspP25RxQuietReport(false);
    board_ConvAirReset();
    pers_GroupCallTestReset();  // its timer lives in this machine's heap
    slotjob_TestReset();  // its supervision timer lives in this machine's heap
    alert_TestPowerUp();  // the alert service's timers and slots were this machine's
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

// The receive audio opening and closing (the mute arbiter's listener), and
// the receive frequency when it last opened.
std::vector<bool> g_audio;
int64_t g_audio_open_hz;
void OnAudio(const uint32_t* on) {
  g_audio.push_back(*on != 0);
  if (*on != 0) g_audio_open_hz = board_RfFpgaRxFrequency();
}
constexpr PathListenerFn kAudioListener = &OnAudio;

// A carrier with the tone opens the receive audio and its end closes it
// again (the listener registered, the audio closed so far).
void CarrierOpensAndCloses(uint16_t tone) {
  board_ConvAirCarrierOn(tone);
  tk::RunFor(1'000);
  EXPECT_EQ(g_audio, (std::vector<bool>{true}));
  board_ConvAirCarrierOff();
  tk::RunFor(1'000);
  RunOnTask(TASK_CP, [] { path_UnregisterOwner(&kAudioListener); });
  EXPECT_EQ(g_audio, (std::vector<bool>{true, false}));
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// A carrier on the analog channel opens the receive audio and its end
// closes it again.
TEST_F(KeyCallEndToEndTest, CarrierOpensTheReceiveAudio) {
  Boot(0);
  ASSERT_FALSE(HasFatalFailure());
  g_audio.clear();
  RunOnTask(TASK_CP, [] { path_RegisterOwner(&kAudioListener); });
  CarrierOpensAndCloses(0);
}

}  // namespace key_call_end_to_end_test

namespace key_call_end_to_end_test {

// The channel's receive tone: channel 0 decodes tone entry 1, 100.0 Hz.
const std::map<std::pair<uint32_t, uint16_t>, uint32_t> kToneChannel0 = {
    {{0x10515, 0}, 1}, {{0x10517, 0}, 1}, {{0x13200, 1}, 1000}};

// On a channel configured for 100.0 Hz only a carrier with that tone opens
// the receive audio: no tone and another tone leave it muted.
TEST_F(KeyCallEndToEndTest, ToneChannelOpensOnlyOnItsTone) {
  Boot(0, kToneChannel0);
  ASSERT_FALSE(HasFatalFailure());
  g_audio.clear();
  RunOnTask(TASK_CP, [] { path_RegisterOwner(&kAudioListener); });
  for (const uint16_t tone : {uint16_t{0}, uint16_t{1318}}) {
    board_ConvAirCarrierOn(tone);
    tk::RunFor(1'000);
    board_ConvAirCarrierOff();
    tk::RunFor(500);
    EXPECT_TRUE(g_audio.empty()) << "opened with tone " << tone;
  }
  CarrierOpensAndCloses(1000);
}

// P25 voice on conventional channel 1 (NAC 0x293) opens the receive audio
// on 452.0000 MHz and closes it after the terminator; the same voice with
// another NAC stays muted. It runs before the keying cases: a radio booted
// after a P25 reception keys its P25 channel as any other.
TEST_F(KeyCallEndToEndTest, P25VoiceOpensOnlyOnTheChannelsNac) {
  Boot(1);
  ASSERT_FALSE(HasFatalFailure());
  g_audio.clear();
  RunOnTask(TASK_CP, [] { path_RegisterOwner(&kAudioListener); });
  board_ConvAirVoice(1, 0x000456, 2, 0x294);
  tk::RunFor(2'500);
  EXPECT_TRUE(g_audio.empty()) << "opened on NAC 0x294";
  board_ConvAirVoice(1, 0x000456, 2, CONV_AIR_DEFAULT_NAC);
  tk::RunFor(2'500);
  RunOnTask(TASK_CP, [] { path_UnregisterOwner(&kAudioListener); });
  EXPECT_EQ(g_audio, (std::vector<bool>{true, false}));
  EXPECT_NEAR(static_cast<double>(g_audio_open_hz), 452'000'000.0, 50.0);
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// The call reports with a talkgroup text: {talkgroup, source unit}.
std::vector<std::pair<std::string, uint32_t>> g_heard_reports;
void OnHeardReport(const CallReport* r) {
  if (r->talkgroup[0] == '\0') return;
  g_heard_reports.emplace_back(r->talkgroup, static_cast<uint32_t>(std::strtoul(r->source, nullptr, 10)));
}
bool HeardReported(uint32_t source, const char* group) {
  for (const auto& [g, s] : g_heard_reports) {
    if (s == source && g == group) return true;
  }
  return false;
}

// The radio on the site model's control channel, trunked entry 2 selected at
// power-up, registered and affiliated to group 1.
class TrunkedCallTest : public KeyCallEndToEndTest {
 public:
  static constexpr int32_t kTrunkedEntry = 2;
  static constexpr int64_t kControlRxHz = 380'000'000;  // the fallback scenario's control channel
  static constexpr int64_t kTrafficRxHz = 453'750'000;
  static constexpr int64_t kTrafficTxHz = 458'750'000;

  void BootTrunked(P25SiteGroupReply reply) {
    Boot(kTrunkedEntry, {}, true);
    if (HasFatalFailure()) return;
    ASSERT_EQ(tk::RunUntil([] { return trk_RegistrationState() == 11u; }, 60'000), KERN_RUN_CONDITION)
        << "not registered";
    P25SiteGroupCallAnswers answers;
    answers.reply = reply;
    board_P25SiteGroupCallAnswers(answers);
    board_P25SiteUnitLogClear();
    board_DspClearLogs();
    g_air.clear();
    g_indications.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* body, uint32_t size) {
      if (id == 0x1C0F && size >= 12) g_indications.emplace_back(sys_GetBe32(body + 4), sys_GetBe32(body + 8));
    });
  }
  // The group voice requests (0x00) the site heard, with their octets 2..9.
  static std::vector<P25SiteUnitRequest> GroupRequests() {
    std::vector<P25SiteUnitRequest> out;
    for (const P25SiteUnitRequest& r : board_P25SiteUnitLog()) {
      if (r.opcode == 0x00) out.push_back(r);
    }
    return out;
  }
  // The keyings on the traffic channel's transmit frequency, and whether the
  // last of them ended (the requests on the control channel key the
  // transmitter too).
  static uint32_t TrafficKeyings() {
    uint32_t n = 0;
    for (const AirChange& a : g_air) n += a.on && std::llabs(a.hz - kTrafficTxHz) <= 50 ? 1 : 0;
    return n;
  }
  static bool TrafficKeyingEnded() {
    bool traffic = false;
    for (const AirChange& a : g_air) {
      if (a.on) traffic = std::llabs(a.hz - kTrafficTxHz) <= 50;
    }
    return !g_air.empty() && !g_air.back().on && traffic;
  }
  static bool OnControlChannel() {
    return trk_GetHuntState() == 2 && std::llabs(board_RfFpgaRxFrequency() - kControlRxHz) <= 50;
  }
  static inline std::vector<std::pair<uint32_t, uint32_t>> g_indications;  // {kind, code}
};

// In one boot: a granted own call, the site's own
// call, a denied request and a queued one.
//
// Granted: the request, the traffic channel both ways, the voice the site
// hears, and after the release the terminator, the site's call termination
// and the control channel again.
void GrantedCall() {
  KeyCallEndToEndTest::Key(true);
  ASSERT_EQ(tk::RunUntil([] { return TrunkedCallTest::TrafficKeyings() == 1; }, 3'000), KERN_RUN_CONDITION)
      << "not on the air on the traffic channel";
  EXPECT_NEAR(static_cast<double>(board_RfFpgaRxFrequency()), static_cast<double>(TrunkedCallTest::kTrafficRxHz),
              50.0);
  const std::vector<P25SiteUnitRequest> requests = TrunkedCallTest::GroupRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].args, (std::array<uint8_t, 8>{0, 0, 0, 0, 1, 0, 0, 1}));
  tk::RunFor(3'000);
  ASSERT_TRUE(g_air.back().on) << "the keying ended while the key was held";
  board_DspClearLogs();
  KeyCallEndToEndTest::Key(false);
  ASSERT_EQ(tk::RunUntil([] { return TrunkedCallTest::TrafficKeyingEnded(); }, 2'000), KERN_RUN_CONDITION)
      << "still on the air";
  std::vector<tk::P25TxFrame> voice;
  for (const tk::P25TxFrame& f : tk::P25TxFrames()) {
    if (f.duid != 7) voice.push_back(f);
  }
  ASSERT_FALSE(voice.empty());
  EXPECT_EQ(voice.back().duid, 3) << "the terminator";
  ASSERT_EQ(tk::RunUntil([] { return !board_P25SiteGroupCallActive() && TrunkedCallTest::OnControlChannel(); },
                         2'000 + 2'000 + 1'000),
            KERN_RUN_CONDITION)
      << "not back on the control channel";
  const std::vector<P25SiteHeardVoice>& heard = board_P25SiteHeardVoices();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].source, 1u);
  EXPECT_EQ(heard[0].group, 1u);
  EXPECT_GE(heard[0].frames, 10u);
  EXPECT_TRUE(heard[0].terminated);
  EXPECT_EQ(TrunkedCallTest::TrafficKeyings(), 1u);
}

// The site's own call for group 1 from unit 000456: unmuted on the traffic
// channel, reported with its caller, muted at its end, and the radio back
// on the control channel.
void SiteCall() {
  g_audio.clear();
  g_heard_reports.clear();
  call_CallReportObserve(&OnHeardReport);
  RunOnTask(TASK_CP, [] { path_RegisterOwner(&kAudioListener); });
  board_P25SiteScheduleCall({kern_Now() / KERN_COUNTS_PER_MS + 500, 1, 0x000456, 5});
  EXPECT_EQ(tk::RunUntil([] { return g_audio.size() >= 2; }, 8'000), KERN_RUN_CONDITION)
      << "the audio did not open and close";
  RunOnTask(TASK_CP, [] { path_UnregisterOwner(&kAudioListener); });
  call_CallReportObserve(nullptr);
  EXPECT_NEAR(static_cast<double>(g_audio_open_hz), static_cast<double>(TrunkedCallTest::kTrafficRxHz), 50.0);
  EXPECT_EQ(g_audio, (std::vector<bool>{true, false}));
  EXPECT_TRUE(HeardReported(0x000456, "1")) << "no call report of unit 000456 on group 1";
  EXPECT_EQ(tk::RunUntil([] { return TrunkedCallTest::OnControlChannel(); }, 5'000), KERN_RUN_CONDITION)
      << "not back on the control channel";
}

// Denied: the requester gets result code 8, nothing is transmitted and the
// radio stays on the control channel.
void DeniedCall() {
  board_P25SiteGroupCallAnswers({P25SiteGroupReply::kDeny, {1, 300}, 0x10, 2000});
  board_P25SiteUnitLogClear();
  g_air.clear();
  KeyCallEndToEndTest::Key(true);
  ASSERT_EQ(tk::RunUntil([] { return alert_TestView().lastCode == 8; }, 3'000), KERN_RUN_CONDITION)
      << "no result code 8";
  tk::RunFor(1'000);
  EXPECT_EQ(TrunkedCallTest::GroupRequests().size(), 1u);
  EXPECT_EQ(TrunkedCallTest::TrafficKeyings(), 0u) << "transmitted though denied";
  EXPECT_TRUE(TrunkedCallTest::OnControlChannel());
  KeyCallEndToEndTest::Key(false);
  tk::RunFor(SLOTJOB_WAIT_MS);
  EXPECT_FALSE(pers_RequestSlotsActive());
}

// Queued: indication {1, 2}, and the request goes out again after the
// network's response wait; granted then, the call goes on.
void QueuedCall() {
  board_P25SiteGroupCallAnswers({P25SiteGroupReply::kQueued, {1, 300}, 0x10, 2000});
  board_P25SiteUnitLogClear();
  g_air.clear();
  TrunkedCallTest::g_indications.clear();
  KeyCallEndToEndTest::Key(true);
  ASSERT_EQ(tk::RunUntil(
                [] {
                  const auto& i = TrunkedCallTest::g_indications;
                  return !i.empty() && i.back() == std::make_pair(1u, 2u);
                },
                3'000),
            KERN_RUN_CONDITION)
      << "no queued indication {1, 2}";
  ASSERT_EQ(TrunkedCallTest::GroupRequests().size(), 1u);
  EXPECT_TRUE(TrunkedCallTest::OnControlChannel());
  board_P25SiteGroupCallAnswers(P25SiteGroupCallAnswers{});
  const uint32_t wait = trk_GetNetworkResponseWaitMs();
  ASSERT_EQ(tk::RunUntil([] { return TrunkedCallTest::TrafficKeyings() == 1; }, wait + 3'000), KERN_RUN_CONDITION)
      << "not on the air after the wait";
  const std::vector<P25SiteUnitRequest> requests = TrunkedCallTest::GroupRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_GE(requests[1].ms - requests[0].ms, wait);
  KeyCallEndToEndTest::Key(false);
  EXPECT_EQ(tk::RunUntil([] { return TrunkedCallTest::TrafficKeyingEnded(); }, 2'000), KERN_RUN_CONDITION)
      << "still on the air";
}

// The trunked boot runs in the same process as the other boots of the
// program, before or after them, and after itself (--gtest_repeat; a boot kept
// the previous run's engine refresh timer, which a second trunked boot
// started and another allocation then overwrote).
TEST_F(TrunkedCallTest, OwnCallsAndTheSitesCallOnTheTrunkedSite) {
  BootTrunked(P25SiteGroupReply::kGrant);
  ASSERT_FALSE(HasFatalFailure());
  {
    SCOPED_TRACE("granted");
    GrantedCall();
  }
  {
    SCOPED_TRACE("the site's call");
    SiteCall();
  }
  {
    SCOPED_TRACE("denied");
    DeniedCall();
  }
  {
    SCOPED_TRACE("queued");
    QueuedCall();
  }
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace key_call_end_to_end_test

namespace key_call_end_to_end_test {

// The answers a programmed request's requester (node 3, port 4) hears: the
// request results (0x1C17) and the call request's results (0x1C48).
std::vector<std::string> g_requester;
std::pair<uint32_t, uint32_t> g_steps;  // the request's step events {next, failure}

// A programmed request of addressing kind 1 (table 0x150 row 0: target
// zone-channel entry 1, call type 1, network code 99 so none is selected, no
// second value) on the field-started radio: the call request's channel
// request (0x1800 with the target's channel) is a channel change, which the
// CP task carries out and acknowledges; the session is granted, the radio
// is on the target entry, and the request runs its steps to the end with
// no failure answered.
TEST_F(KeyCallEndToEndTest, ProgrammedRequestCallsTheTargetEntry) {
  Boot(0);
  ASSERT_FALSE(HasFatalFailure());
  static std::vector<FcTable> tables;
  static std::vector<FcValue> values;
  FcInstance inst = fc_FactoryInstance(1);
  tables.assign(inst.tables, inst.tables + inst.tableCount);
  values.assign(inst.values, inst.values + inst.valueCount);
  for (FcTable& t : tables)
    if (t.table == 0x50) t.records = 1;
  for (auto [id, v] : {std::pair{0x15000u, 1u}, {0x15001u, 1u}, {0x15002u, 1u}, {0x15003u, 0u}, {0x15004u, 99u}})
    values.push_back({id, 0, v, nullptr, nullptr, 0});
  inst.tables = tables.data();
  inst.tableCount = static_cast<uint32_t>(tables.size());
  inst.values = values.data();
  inst.valueCount = static_cast<uint32_t>(values.size());
  ASSERT_EQ(BuildCodeplugInstance(1, inst), 0u);
  g_requester.clear();
  g_steps = {0, 0};
  pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t size) {
    if (id == LOC_SEQ_EVENT_NEXT) ++g_steps.first;
    if (id == LOC_SEQ_EVENT_FAIL) ++g_steps.second;
    if ((id != 0x1C17 && id != 0x1C48) || size < 16 || b[0] != 3 || b[1] != 4) return;
    g_requester.push_back((id == 0x1C17 ? "0x1C17 " : "0x1C48 ") + std::to_string(sys_GetBe32(b + 4)) + " " +
                          std::to_string(sys_GetBe32(b + 8)) + " " + std::to_string(sys_GetBe32(b + 12)));
  });
  RunOnTask(TASK_PERS, [] { EXPECT_TRUE(loc_RequestSeqStart(0, 0, 0, nullptr, nullptr, 3, 4)); });
  EXPECT_EQ(tk::RunUntil([] { return trk_GetCurrentChannelIndex() == 1; }, 5'000), KERN_RUN_CONDITION)
      << "not on the target entry";
  EXPECT_EQ(tk::RunUntil([] { return loc_RequestSeqView().running == 0; }, 5'000), KERN_RUN_CONDITION)
      << "the request did not end";
  tk::RunFor(500);
  pers_MessageTap(nullptr);
  EXPECT_EQ(trk_GetCurrentChannelIndex(), 1);
  EXPECT_EQ(g_requester, (std::vector<std::string>{}));
  EXPECT_EQ(g_steps.second, 0u) << "a step failed";
  EXPECT_EQ(g_steps.first, 5u) << "each of the five steps went on (the call set-up once the call was granted)";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace key_call_end_to_end_test
