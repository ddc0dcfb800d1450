// The in-band tone test service on a booted radio with the simulated DSP:
// its encoder and decoder commands, the level conversion, and the tone
// confirmation machine driven through timed tone on/off sequences on the
// virtual clock (the test plays call processing: when the decoder timer has
// fired it delivers the timer event).
#include <string>

#include "core/sw_timer.h"
#include "radio_hw/dsp_incoming.h"
#include "radio_hw/dsp_service_slots.h"
#include "tests/doubles/radio_hw/tone_test_tap.h"
#include "radio_hw/tone_test.h"
#include "storage/factory_codeplug.h"
#include "tests/radio_hw/signalling_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct ToneReport {
  uint32_t code, word;
  uint64_t at_ms;  // since the sequence began
};
std::vector<ToneReport> g_tone_reports;
KernCounts g_t0;
void ToneTap(uint32_t code, uint32_t word) {
  g_tone_reports.push_back({code, word, (kern_Now() - g_t0) / KERN_COUNTS_PER_MS});
}

std::vector<std::pair<uint32_t, uint32_t>> g_client;

SibtConfig Config(uint16_t duration, uint16_t upper = 10100) {
  SibtConfig c{};
  c.confidence_tone = 30;
  c.confidence_gap = 80;
  c.mixing = 1000;
  c.bandwidth = 1;
  c.lower = 9900;
  c.upper = upper;
  c.decoder_duration = duration;
  return c;
}

class ToneTestTest : public SignallingTest {
 protected:
  void SetUp() override {
    SignallingTest::SetUp();
    g_tone_reports.clear();
    g_client.clear();
    sig_ToneTestSetReportTap(ToneTap);
  }
  void TearDown() override {
    sig_ToneTestSetReportTap(nullptr);
    SignallingTest::TearDown();
  }
};

TEST_F(ToneTestTest, EncoderOnSlot11DecoderOnSlot10) {
  OnCp([] { sig_ToneTestEncoderSet(10000, 300, 100); });  // slot 11 never started: always active
  EXPECT_EQ(Item(67), (Bytes{0x01, 0x2C, 0x27, 0x10}));
  board_DspClearLogs();
  OnCp([] {
    const SibtConfig c = Config(300);
    sig_SibtSetConfig(&c);  // slot 10 not active: kept
    sig_ToneTestDecoderRequest();
  });
  EXPECT_TRUE(Sent(68).empty());
  OnCp([] { ioapas_StartRequestedServices(); });
  EXPECT_EQ(Ops({68, 69}), (std::vector<uint16_t>{68, 69}));
  // 30, 80, 1000 / 10, 1, level(10100, 1000) = 7439, 0x8000, level(9900, 1000) = 7275, 0x8000.
  EXPECT_EQ(Item(68), (Bytes{0, 30, 0, 80, 0, 100, 0, 1, 0x1D, 0x0F, 0x80, 0, 0x1C, 0x6B, 0x80, 0}));
  EXPECT_EQ(tk::LogCount(TONE_TEST_LOG_LEVEL_RANGE), 0u);
  OnCp([] {
    const SibtConfig c = Config(300, 60000);  // (60000 - 1000 - 19) x 26843 / 32768 = 48316
    sig_ToneTestDecoderConfigure(&c);
  });
  EXPECT_EQ(tk::LogCount(TONE_TEST_LOG_LEVEL_RANGE), 1u) << "logged as line 142";
}

TEST_F(ToneTestTest, EncoderDurationZeroStopsAtOnceAndCallsTheClient) {
  OnCp([] {
    sig_ToneTestSetMode(2);
    sig_ToneTestEncoderSetup([](uint32_t code, uint32_t value) { g_client.emplace_back(code, value); }, 0, 0);
    EXPECT_TRUE(sig_ToneTestEncoderStart()) << "mode 2: 150 ms";
    EXPECT_TRUE(sig_ToneTestEncoderTimerExists());
    sig_ToneTestEncoderStop(1);  // the encoder timer's event: quiet
    EXPECT_FALSE(sig_ToneTestEncoderTimerExists());
    sig_ToneTestEncoderSet(10000, 0, 0);
    EXPECT_FALSE(sig_ToneTestEncoderStart());
  });
  EXPECT_EQ(g_client, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 0}}));
}

TEST_F(ToneTestTest, ReportsCarryTheChannelToneWord) {
  OnCp([] {
    const uint8_t off = 0, on = 1;
    sig_ToneTestChannelSet(1234, &off);
    sig_ToneTestSignalReport();
    sig_ToneTestChannelSet(1234, &on);
    sig_ToneTestSignalReport();
  });
  ASSERT_EQ(g_tone_reports.size(), 2u);
  EXPECT_EQ(g_tone_reports[0].word, 0xFFFFu);
  EXPECT_EQ(g_tone_reports[1].word, 1234u);
  EXPECT_EQ(g_tone_reports[1].code, 2u);
}

// Timed sequences: tone on/off at given milliseconds (from just after a
// tick), the reports with the time they came, the final state.
struct Step {
  uint32_t at_ms;
  bool on;
};
struct Sequence {
  const char* what;
  uint16_t duration;
  std::vector<Step> steps;
  uint32_t run_ms;
  std::vector<uint32_t> codes;
  uint64_t first_min_ms, first_max_ms;  // when the first report may come
  uint32_t state;
};

class ConfirmationTest : public ToneTestTest {
 protected:
  void Play(const Sequence& s) {
    g_tone_reports.clear();
    OnCp([&] {
      const SibtConfig c = Config(s.duration);
      sig_ToneTestDecoderConfigure(&c);
    });
    const KernTick tick = kern_RtcTicks();
    while (kern_RtcTicks() == tick) tk::RunFor(1);
    g_t0 = kern_Now();
    size_t next = 0;
    for (uint32_t ms = 0; ms <= s.run_ms; ++ms) {
      tk::RunTo(g_t0 + uint64_t{ms} * KERN_COUNTS_PER_MS);
      if (sig_ToneTestDecoderTimerState() == SW_TIMER_EXPIRED + 1) OnCp([] { (void)sig_ToneTestTimerExpired(); });
      while (next < s.steps.size() && s.steps[next].at_ms == ms) {
        const bool on = s.steps[next++].on;
        OnCp([on] { on ? sig_ToneTestToneOn() : sig_ToneTestToneOff(); });
      }
    }
  }

  void Check(const std::vector<Sequence>& cases) {
    for (const Sequence& s : cases) {
      Play(s);
      std::vector<uint32_t> codes;
      for (const ToneReport& r : g_tone_reports) codes.push_back(r.code);
      EXPECT_EQ(codes, s.codes) << s.what;
      if (!g_tone_reports.empty()) {
        EXPECT_GE(g_tone_reports[0].at_ms, s.first_min_ms) << s.what;
        EXPECT_LE(g_tone_reports[0].at_ms, s.first_max_ms) << s.what;
      }
      EXPECT_EQ(sig_ToneTestConfirmState(), s.state) << s.what;
    }
  }
};

TEST_F(ConfirmationTest, TimedToneSequences) {
  Check({
      {"60 ms gap resumes timing", 300, {{0, true}, {100, false}, {160, true}}, 500, {0}, 300, 340, 3},
      {"100 ms gap returns to idle", 300, {{0, true}, {100, false}}, 500, {}, 0, 0, 0},
      {"confirmed, then 100 ms away", 300, {{0, true}, {400, false}}, 600, {0, 1}, 300, 320, 5},
      {"zero duration", 0, {{0, true}}, 400, {}, 0, 0, 1},
      {"zero duration across a gap", 0, {{0, true}, {50, false}, {80, true}}, 400, {}, 0, 0, 1},
  });
}

// The time left when the tone comes back is computed signed: when tone and
// gap already reach the duration (0 or below) a 1 ms timer confirms at once,
// instead of no timer or a wrapped time of about 65 s.
TEST_F(ConfirmationTest, ToneBackWhenTheDurationIsUsedUpConfirmsAtTheNextTick) {
  Check({
      {"time left computes to 0", 300, {{0, true}, {220, false}, {320, true}}, 500, {0}, 330, 350, 3},
      {"time left below 0", 300, {{0, true}, {230, false}, {330, true}}, 500, {0}, 340, 360, 3},
  });
}

// Just after a start the timer's time left exceeds the duration by up to a
// tick: the elapsed time is clamped at 0, so a short tone does not confirm.
TEST_F(ConfirmationTest, ToneOffInItsFirstTickDoesNotConfirmEarly) {
  Check({{"off in the first tick, back 30 ms later", 300, {{0, true}, {0, false}, {30, true}}, 500, {0}, 300, 340, 3}});
}

// DSP messages 52 (tone on) and 53 (tone off) through entries call
// processing will install.
TEST_F(ConfirmationTest, DspToneMessagesDriveTheMachine) {
  OnCp([] {
    const SibtConfig c = Config(300);
    sig_ToneTestDecoderConfigure(&c);
  });
  dsp_MessageEntrySet(52, [](void*) { sig_ToneTestToneOn(); });
  dsp_MessageEntrySet(53, [](void*) { sig_ToneTestToneOff(); });
  const uint8_t payload[2] = {0, 0};
  board_DspInjectUnsolicited(52, payload, 2);
  ASSERT_EQ(tk::RunUntil([] { return sig_ToneTestConfirmState() == 1; }, 100), KERN_RUN_CONDITION);
  board_DspInjectUnsolicited(53, payload, 2);
  ASSERT_EQ(tk::RunUntil([] { return sig_ToneTestConfirmState() == 2; }, 100), KERN_RUN_CONDITION);
}

}  // namespace

namespace {

// The factory codeplug with the channel's tone-enable bit set: the network's
// profile 0 fills the configuration in its stored order.
TEST_F(ToneTestTest, ConfigReadFillsFromTheNetworksProfile) {
  std::vector<FcValue> values;
  FcInstance one = fc_FactoryInstance(1);
  values.assign(one.values, one.values + one.valueCount);
  for (FcValue& v : values) {
    if (v.id == 0x10521) v.number = 1;
  }
  one.values = values.data();
  one.valueCount = static_cast<uint32_t>(values.size());
  uint32_t status = 99;
  InThread([&] { status = fc_BuildInstance(0, fc_FactoryInstance(0)) | fc_BuildInstance(1, one); }, 600'000);
  ASSERT_EQ(status, 0u);
  SibtConfig c{};
  c.enable = 0xAB00;
  OnCp([&] { sig_ToneTestConfigRead(0, 0, &c); });
  const uint16_t got[13] = {c.enable, c.encoder_frequency, c.lower, c.upper, c.mixing, c.bandwidth,
                            c.encoder_duration, c.decoder_duration, c.lead_in, c.profile_extra,
                            c.confidence_tone, c.confidence_gap, c.level};
  // 0x14B01..0x14B06, 0x14B09, 0x14B07, 0x14B08 of the factory profile, then 30, 80 and 0x03600.
  const uint16_t want[13] = {0xAB01, 10000, 9900, 10100, 1000, 0, 500, 300, 40, 2, 30, 80, 0};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(got[i], want[i]) << i;
}

}  // namespace
