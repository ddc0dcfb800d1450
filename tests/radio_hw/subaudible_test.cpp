// CTCSS and DCS signalling and the single in-band tone service on a booted
// radio with the simulated DSP: codewords and levels, the DSP blocks byte for
// byte, decoder start and stop, the gate, the report chain, the encoder slots.
#include <string>

#include "platform/board/dsp_model.h"
#include "platform/board/rf_fpga_model.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/sibt.h"
#include "tests/doubles/radio_hw/dsp_incoming_tap.h"
#include "tests/radio_hw/signalling_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

SubaudibleSetup Setup(std::initializer_list<std::pair<int, uint8_t>> at) {
  SubaudibleSetup s{};
  for (const auto& [i, b] : at) s.bytes[i] = b;
  return s;
}
// Receive tone: T 1000, P 5, Q 7. Receive code 023 with decoder bytes 11..88.
const SubaudibleSetup kRxTone = Setup({{3, 1}, {10, 0x03}, {11, 0xE8}, {13, 5}, {14, 7}});
const SubaudibleSetup kRxCode = Setup({{3, 2}, {11, 0x13}, {12, 0x11}, {13, 0x22}, {14, 0x33}, {15, 0x44},
                                       {16, 0x55}, {17, 0x66}, {18, 0x77}, {19, 0x88}});
// Transmit tone: encoder bytes A1..A6 with level input 0. Transmit code 754
// with level input 17530 (0x447A).
const SubaudibleSetup kTxTone = Setup({{3, 1}, {4, 0xA1}, {5, 0xA2}, {6, 0xA3}, {7, 0xA4}, {8, 0xA5}, {9, 0xA6}});
const SubaudibleSetup kTxCode = Setup({{3, 2}, {6, 0x01}, {7, 0xEC}, {8, 0xB1}, {9, 0xB2}, {10, 0xB3}, {11, 0xB4},
                                       {12, 0x44}, {13, 0x7A}, {14, 0xB7}, {15, 0xB8}});

TEST(SubaudibleMath, DcsCodewordAndEncoderLevel) {
  EXPECT_EQ(sig_DcsCodeword(023), 0x763813u);
  EXPECT_EQ(sig_DcsCodeword(0754), 0x20F9ECu);
  EXPECT_EQ(sig_DcsCodeword(0), 0x63A800u);
  EXPECT_EQ(sig_DcsCodeword(0x213), sig_DcsCodeword(0x013)) << "bits above 8 ignored";
  EXPECT_EQ(sig_EncoderLevel(0), 32768);
  EXPECT_EQ(sig_EncoderLevel(17530), 0);
  EXPECT_EQ(sig_EncoderLevel(20000), 0xEDF7) << "above 17530: signed, -4617 in 16 bits";
}

class SubaudibleTest : public SignallingTest {};

TEST_F(SubaudibleTest, FiveBlocksByteExact) {
  OnCp([] { sig_DecoderSetup(&kRxTone); });  // slot 0 inactive: the receive start sends it
  EXPECT_EQ(Item(46), (Bytes{0x00, 0x05, 0x03, 0xE8, 0x00, 0x07}));
  EXPECT_EQ(Ops({46, 50}), (std::vector<uint16_t>{46, 50}));
  OnCp([] { sig_DecoderSetup(&kRxCode); });
  EXPECT_EQ(Item(48), (Bytes{0x00, 0x76, 0x38, 0x13, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
  OnCp([] {
    sig_EncoderSetup(&kTxTone);
    ioapas_StartTransmitServices();
  });
  EXPECT_EQ(Item(47), (Bytes{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0x00, 0x00}));
  EXPECT_EQ(Item(53), (Bytes{0x80, 0x00}));
  board_DspClearLogs();
  OnCp([] { sig_EncoderSetup(&kTxCode); });
  EXPECT_TRUE(Sent(49).empty()) << "slot 3 not active yet";
  OnCp([] { ioapas_StartTransmitServices(); });
  EXPECT_EQ(Item(49), (Bytes{0x00, 0x20, 0xF9, 0xEC, 0xB1, 0xB2, 0xB3, 0xB4, 0x44, 0x7A, 0xB7, 0xB8}));
  EXPECT_EQ(Item(53), (Bytes{0x00, 0x00}));
  EXPECT_EQ(Ops({47, 49, 51, 53}), (std::vector<uint16_t>{49, 53}));
}

TEST_F(SubaudibleTest, DecoderStartAndStopPerMode) {
  struct Case {
    const SubaudibleSetup* setup;
    std::vector<uint16_t> start, stop;  // among 50, 52, 79
    uint32_t route_on;                  // mode-1 route 11 (tone) or 10 (code)
  };
  const Case cases[] = {{&kRxTone, {50}, {}, 11}, {&kRxCode, {52, 79}, {79}, 10}};
  for (const Case& c : cases) {
    OnCp([&] { sig_DecoderSetup(c.setup); });
    board_DspClearLogs();
    OnCp([] { sig_DecoderStart(); });
    EXPECT_EQ(Ops({50, 52, 79}), c.start);
    uint32_t n = 0;
    AudioRoute* m1 = ioapas_RouteTable(AUD_TABLE_M1V0, &n);
    EXPECT_EQ(m1[13].enabled, 0);
    EXPECT_EQ(m1[12].enabled, 1);
    EXPECT_EQ(m1[c.route_on].enabled, 1);
    if (c.route_on == 10) {
      EXPECT_EQ(Item(79), (Bytes{0, 1}));
    }
    board_DspClearLogs();
    OnCp([] { sig_DecoderStop(); });
    EXPECT_EQ(Ops({50, 52, 79}), c.stop);
    EXPECT_EQ(m1[13].enabled, 1);
    EXPECT_EQ(m1[c.route_on].enabled, 0);
    EXPECT_EQ(sig_DecoderGetState(), SIG_DETECT_STOPPED);
  }
  OnCp([] { ioapas_StartTransmitServices(); });  // receive slots inactive
  EXPECT_FATAL(OnCp([] { sig_DecoderStart(); }), 2, SIG_MODE_CODE);
}

TEST_F(SubaudibleTest, GateModeOneHoldsTheGateValue) {
  ChannelSignallingBlock block{};
  block.rx = kRxTone;
  block.override1 = 1;
  block.override1_value = 1;
  static uint32_t calls;
  calls = 0;
  OnCp([&] {
    sig_AddStateListener([](uint32_t) -> uint32_t { return ++calls; }, 0);
    sig_DecoderSetupFromChannel(&block);
    sig_DecoderStart();
    for (uint16_t v : {uint16_t{2}, uint16_t{1}, uint16_t{0}}) {
      sig_DecoderReport(v);
      EXPECT_EQ(sig_DecoderGetState(), 1u) << v;
    }
  });
  EXPECT_EQ(calls, 0u) << "gate mode 1 reports nothing";
}

// The simulated DSP's CTCSS decoder hears the air's tone: its report
// (message 6) says detected exactly while the air at the receiver carries the
// decoder's tone on a carrier (a start without it reports nothing); a change
// of the air's tone while decoding is reported at once.
std::vector<uint8_t> g_tone_reports;
void ToneReports(const uint8_t* msg, uint32_t len) {
  if (len >= 10 && msg[4] == 0 && msg[5] == 6) g_tone_reports.push_back(msg[9]);
}

TEST_F(SubaudibleTest, DspDetectsTheConfiguredToneOnTheAir) {
  const int64_t hz = board_RfFpgaRxFrequency();
  dsp_IncomingTap(ToneReports);
  struct Case {
    const char* name;
    bool carrier;
    uint16_t tone;
    uint8_t want;
  };
  const Case cases[] = {
      {"the decoder's tone", true, 1000, 1},
      {"another tone", true, 1230, 0},
      {"no tone", true, 0, 0},
      {"the tone without a carrier", false, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board_RfFpgaSetAirAt(hz, -800, c.carrier);
    board_DspSetAirTone(c.tone);
    g_tone_reports.clear();
    OnCp([] {
      sig_DecoderSetup(&kRxTone);
      sig_DecoderStart();
    });
    tk::RunFor(10);
    const uint8_t last = g_tone_reports.empty() ? 0 : g_tone_reports.back();
    EXPECT_EQ(last, c.want) << "the start's report";
    OnCp([] { sig_DecoderStop(); });
  }
  g_tone_reports.clear();
  board_RfFpgaSetAirAt(hz, -800, true);
  board_DspSetAirTone(1000);
  tk::RunFor(10);
  board_DspSetAirTone(1230);
  tk::RunFor(10);
  EXPECT_EQ(g_tone_reports, (std::vector<uint8_t>{1, 0}));
  board_DspSetAirTone(0);
  board_RfFpgaClearAir();
}

std::string g_trace;
uint32_t Query(uint32_t s) { return g_trace += "Q" + std::to_string(s), 0; }
void Pre(uint32_t s) { g_trace += "P" + std::to_string(s); }
uint32_t Early(uint32_t s) { return g_trace += "E" + std::to_string(s), 1; }
uint32_t Late(uint32_t s) { return g_trace += "L" + std::to_string(s), 2; }
uint32_t Filter(uint32_t s) { return g_trace += "F" + std::to_string(s), 3; }
uint32_t Third(uint32_t) { return 0; }
void Changed(uint32_t s) { g_trace += "C" + std::to_string(s); }

TEST_F(SubaudibleTest, ReportChainOrderAndHookLimits) {
  g_trace.clear();
  OnCp([] {
    sig_RegisterQueryHook(Query);
    sig_RegisterQueryHook(Query);  // the same again: ignored
    sig_SetPreReportHook(Pre);
    sig_AddStateListener(Late, 1);
    sig_AddStateListener(Early, 0);
    sig_AddStateListener(Early, 1);  // the same again: ignored
    sig_SetReportFilter(Filter);
    sig_SetDetectCallback(Changed);
    sig_DecoderSetup(&kRxTone);
    sig_DecoderStart();
    sig_DecoderReport(1);
    sig_DecoderReport(1);  // the query hook runs once per set-up
  });
  EXPECT_EQ(g_trace, "Q0P1E1L1F1C1P1E1L1F1C1");
  EXPECT_FATAL(OnCp([] { sig_RegisterQueryHook(Filter); }), 0, 0);
  EXPECT_FATAL(OnCp([] { sig_AddStateListener(Third, 0); }), 0, 0);
}

TEST_F(SubaudibleTest, EncoderSlotSwapAndBeginWithoutItsSlot) {
  OnCp([] { sig_EncoderSetup(&kTxCode); });
  EXPECT_TRUE(ioapas_IsServiceRequested(3));
  OnCp([] { sig_EncoderSetup(&kTxTone); });
  EXPECT_FALSE(ioapas_IsServiceRequested(3)) << "code slot released";
  EXPECT_TRUE(ioapas_IsServiceRequested(1));
  board_DspClearLogs();
  OnCp([] {
    sig_Suppress();
    sig_EncoderBegin();
    EXPECT_FALSE(sig_EncoderActive());
  });
  EXPECT_TRUE(Sent(56).empty()) << "suppressed: nothing begins";
  OnCp([] { EXPECT_EQ(sig_Unsuppress(2), 1u); });
  EXPECT_FATAL(OnCp([] { sig_EncoderBegin(); }), 1, SIG_MODE_TONE);
}

// ---- Single in-band tone ---------------------------------------------------------------

TEST_F(SubaudibleTest, SibtDecoderBlockAndPreset) {
  OnCp([] { sig_SibtConfigureDecoder(1, 10000, 0); });
  const SibtDecoderBlock* d = sig_SibtDecoderBlock();
  const uint16_t want[10] = {1800, 1, 10000, 10000, 0x99A7, 0x1333, 0x2000, 0, 0, 1};
  const uint16_t got[10] = {d->mixing, d->bands, d->lower, d->upper, d->k0, d->k1, d->k2, d->start, d->reserved, d->mode};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << i;
  OnCp([] { sig_SibtConfigureDecoderPreset(); });
  EXPECT_EQ(d->mode, 2);
  EXPECT_EQ(d->lower, 39335);
  EXPECT_EQ(d->mixing, 1500);
  // Started with slot 4 active: the block goes out with the start flag, which is then cleared.
  OnCp([] {
    ioapas_RequestService(4);
    ioapas_StartRequestedServices();
    board_DspClearLogs();
    sig_SibtStartDecoder();
  });
  EXPECT_EQ(Item(13), (Bytes{0x05, 0xDC, 0, 1, 0x99, 0xA7, 0x99, 0xA7, 0x99, 0xA7, 0x13, 0x33, 0x20, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_EQ(d->start, 0);
}

TEST_F(SubaudibleTest, SibtEncoderFrequencyWriteStopAndTiming) {
  for (uint16_t mode : {0, 1, 2, 3}) {
    OnCp([mode] {
      sig_SibtSetEncoderFrequency(12345);
      sig_SibtConfigureEncoder(mode, 9);
    });
    EXPECT_EQ(sig_SibtEncoderBlock()->frequency, (mode & ~2) != 0 ? 10960 : 12345) << mode;
  }
  const uint16_t words[5] = {1, 2, 3, 4, 5};
  OnCp([&] {
    EXPECT_FALSE(sig_SibtEncoderWrite(2, words)) << "not encoding";
    sig_SibtStopEncoder();  // before any start: nothing
    sig_SibtSetEncoderTiming(7, 5, words);
  });
  EXPECT_TRUE(board_DspCommands().empty());
  EXPECT_EQ(tk::LogCount(SIBT_LOG_TIMING_COUNT), 1u);
  const SibtEncoderBlock* e = sig_SibtEncoderBlock();
  EXPECT_EQ(e->count, 4);
  EXPECT_EQ(e->values[3], 4);
  OnCp([&] {
    sig_SibtStartEncoder();  // slot 5 inactive: the block is logged and skipped
    EXPECT_FALSE(sig_SibtEncoderWrite(0, words));
    EXPECT_TRUE(sig_SibtEncoderWrite(2, words));
  });
  EXPECT_EQ(tk::LogCount(SIBT_LOG_ENCODER_INACTIVE), 1u);
  EXPECT_EQ(Ops({14, 18, 80}), (std::vector<uint16_t>{80, 18}));
  EXPECT_EQ(Item(18, 1), (Bytes{0, 2}));
}

}  // namespace
