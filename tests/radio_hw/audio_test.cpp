// Audio plumbing on a booted radio with the simulated DSP: routes, sound
// generators, service slots, outputs, the playback machine against a fake
// audio arbiter (the tests call the call-backs user 13 registers), the
// recording pool and the announcement store.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cp/audio/audio_arbiter.h"
#include "drivers/io_expander.h"
#include "drivers/spi_bus.h"
#include "radio_hw/audio_outputs.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/audio_services.h"
#include "radio_hw/dsp_service_slots.h"
#include "radio_hw/dsp_sound_gen.h"
#include "radio_hw/va_slots.h"
#include "tests/radio_hw/audio_start.h"
#include "tests/radio_hw/dsp_fixture.h"

namespace {

using Pairs = std::vector<std::array<uint8_t, 2>>;

class AudioTest : public DspTest {
 protected:
  // Runs fn on the CP task, where the audio services run.
  void OnCp(std::function<void()> fn) {
    RunOnTask(TASK_CP, std::move(fn));
  }
  std::vector<DspLoggedCommand> Sent(uint16_t opcode) {
    std::vector<DspLoggedCommand> out;
    for (const auto& c : board_DspCommands())
      if (c.opcode == opcode) out.push_back(c);
    return out;
  }
  static uint16_t Word(const DspLoggedCommand& c, size_t item, size_t at = 0) {
    return static_cast<uint16_t>(c.items[item].data[at] << 8 | c.items[item].data[at + 1]);
  }
};

// ---- Routes ----------------------------------------------------------------------------

TEST_F(AudioTest, PathModeOneVariantZeroSendsTheInitialReceiveRoutes) {
  InThread([] { ioapas_EnterPathMode1(); });
  EXPECT_EQ(board_DspRoutes(), (Pairs{{0, 0}, {1, 1}, {1, 2}, {1, 4}, {2, 5}, {3, 7}, {4, 11}, {5, 12}, {6, 13},
                                      {12, 51}, {15, 52}}));
  EXPECT_TRUE(board_DspViolations().empty());
}

TEST_F(AudioTest, PathModeZeroResetsAndSendsTheCommonPairsOnly) {
  InThread([] { ioapas_ApplyAllRoutes(); });
  std::vector<uint16_t> ops;
  for (const auto& c : board_DspCommands()) ops.push_back(c.opcode);
  EXPECT_EQ(ops, (std::vector<uint16_t>{6, 37, 25, 37}));
  EXPECT_EQ(Word(board_DspCommands()[1], 0), 0);
  EXPECT_EQ(board_DspRoutes(), (Pairs{{12, 51}, {15, 52}}));
  EXPECT_EQ(Word(board_DspCommands()[3], 0), ioapas_AudioEnableFlag());
}

TEST_F(AudioTest, ChainWithItsFirstEntryDisabledStartsFromThatEntrysSource) {
  ioapas_Mode1RouteOff(0);  // 0 <- 0 > 1: the chain stays at 0
  InThread([] { ioapas_EnterPathMode1(); });
  ASSERT_FALSE(board_DspRoutes().empty());
  EXPECT_EQ(board_DspRoutes()[0], (std::array<uint8_t, 2>{0, 1}));
}

TEST_F(AudioTest, RouteSetOperationsChangeTheirEnableBytes) {
  struct Case {
    void (*op)();
    AudRouteTable table;
    uint32_t entry;
    uint8_t want;
  };
  const Case cases[] = {
      {ioapas_Mode2SetA, AUD_TABLE_M2V0, 14, 1},        {ioapas_Mode2SetA, AUD_TABLE_M2V0, 9, 0},
      {ioapas_Mode2ClearA, AUD_TABLE_M2V0, 8, 0},       {ioapas_Mode2ClearA, AUD_TABLE_M2V0, 9, 1},
      {ioapas_RouteSet12And11, AUD_TABLE_M1V0, 11, 1},  {ioapas_RouteSet12And11, AUD_TABLE_M1V0, 13, 0},
      {ioapas_RouteSet13Only, AUD_TABLE_M1V0, 13, 1},   {ioapas_RouteClear125, AUD_TABLE_M1V0, 5, 0},
      {ioapas_Shared23SetA, AUD_TABLE_SHARED23, 3, 1},  {ioapas_Shared23SetA, AUD_TABLE_SHARED23, 0, 0},
      {ioapas_Shared23SetB, AUD_TABLE_SHARED23, 2, 0},  {ioapas_EnableShared23Entry2, AUD_TABLE_SHARED23, 2, 1},
      {ioapas_Shared23SetB, AUD_TABLE_SHARED23, 2, 1},  {ioapas_RouteGroupLatch, AUD_TABLE_M2V0, 1, 1},
      {ioapas_Route2On, AUD_TABLE_M2V0, 1, 0},          {ioapas_Route2Off, AUD_TABLE_M2V0, 1, 1},
      {ioapas_Route21On, AUD_TABLE_M2V12, 0, 0},        {ioapas_Route4ForVariant, AUD_TABLE_M2V0, 4, 1},
      {ioapas_Common2On, AUD_TABLE_COMMON, 3, 0},       {ioapas_Common2Off, AUD_TABLE_SHARED23, 3, 0},
      {ioapas_ToneSourceOn, AUD_TABLE_COMMON, 0, 1},    {ioapas_ToneSourceOff, AUD_TABLE_COMMON, 0, 0},
      {ioapas_M1Route16On, AUD_TABLE_M1V0, 16, 1},      {ioapas_Route12Off, AUD_TABLE_M2V0, 12, 0},
  };
  for (const Case& c : cases) {
    c.op();
    uint32_t n = 0;
    EXPECT_EQ(ioapas_RouteTable(c.table, &n)[c.entry].enabled, c.want) << c.table << "/" << c.entry;
  }
}

TEST_F(AudioTest, UnknownPathModeStops) {
  ioapas_SetPathModeForTest(4);
  EXPECT_FATAL(InThread([] { ioapas_ApplyAllRoutes(); }), 4, 0);
}

TEST_F(AudioTest, UnknownVariantStops) {
  InThread([] { ioapas_SetAudioVariant(4); });
  EXPECT_FATAL(InThread([] { ioapas_ApplyMode1Routes(); }), 4, 1);
}

TEST_F(AudioTest, SourceLeftAtCurrentStops) {
  uint32_t n = 0;
  AudioRoute* common = ioapas_RouteTable(AUD_TABLE_COMMON, &n);
  common[0] = {50, AUD_ROUTE_CURRENT, AUD_ROUTE_CURRENT, 1};  // nothing stands for the current source
  EXPECT_FATAL(InThread([] { ioapas_ApplyMode1Routes(); }), 50, AUD_ROUTE_CURRENT);
}

TEST_F(AudioTest, SeventySecondPairStops) {
  static uint32_t many[72][2];
  for (uint32_t i = 0; i < 72; i++) many[i][1] = i % 71;
  EXPECT_FATAL(InThread([] { dsp_SetAudioRoutes(many, 72); }), 0, 0);
}

// ---- Sound generators -------------------------------------------------------------------

TEST_F(AudioTest, SoundGenerators) {
  InThread([] { dsp_SoundGen2Start(27, 5); });
  ASSERT_EQ(Sent(27).size(), 1u);
  EXPECT_EQ(Word(Sent(27)[0], 2), 30228);
  EXPECT_TRUE(Sent(26).empty() && Sent(28).empty());
  // Muted generator 1 stays stored and goes out at the first refresh after.
  board_DspClearLogs();
  dsp_SoundGenMute(1);
  InThread([] { dsp_SoundGen1Start(3, 1); });
  EXPECT_TRUE(Sent(26).empty());
  EXPECT_EQ(Sent(27).size(), 1u);
  dsp_SoundGenMute(0);
  static const uint32_t route[1][2] = {{1, 1}};
  InThread([] { dsp_SetAudioRoutes(route, 1); });  // a new route list re-sends the playing ones
  ASSERT_EQ(Sent(26).size(), 1u);
  EXPECT_EQ(Word(Sent(26)[0], 2), 2814);
  EXPECT_EQ(Sent(27).size(), 2u);
  // Stopping a silent generator still sends its stop.
  InThread([] { dsp_SoundGen3Stop(); });
  EXPECT_EQ(Sent(31).size(), 1u);
  InThread([] { dsp_SoundGen3Start(45, 0, 0, 0); });
  EXPECT_TRUE(tk::Logged(DSP_SOUND_LOG_GEN3));
}

// ---- Service slots ----------------------------------------------------------------------

TEST_F(AudioTest, EachSideStartsOnlyItsOwnRequestedSlots) {
  ioapas_RequestService(0);
  ioapas_RequestService(1);
  ioapas_RequestService(2);
  ioapas_ReleaseService(2);
  ioapas_StartRequestedServices();
  EXPECT_TRUE(ioapas_IsServiceActive(0));
  EXPECT_FALSE(ioapas_IsServiceActive(1));
  EXPECT_FALSE(ioapas_IsServiceActive(2)) << "released";
  ioapas_StartTransmitServices();
  EXPECT_FALSE(ioapas_IsServiceActive(0));
  EXPECT_TRUE(ioapas_IsServiceActive(1));
  EXPECT_TRUE(ioapas_IsServiceActive(11)) << "never started, always active";
  EXPECT_TRUE(Sent(47).empty()) << "slot 1 started with no CTCSS encoder configured: nothing to send";
  EXPECT_FATAL(ioapas_RequestService(12), 12, 12);
  EXPECT_FATAL(ioapas_IsServiceActive(200), 200, 12);
}

// ---- Outputs ----------------------------------------------------------------------------

TEST_F(AudioTest, OutputSelectionAndSwitch) {
  // The IO_HI start has started the SPI bus and the expander.
  OnCp([] { ioapas_OutputInit(); });
  struct Case {
    const char* what;
    std::function<void()> step;
    uint32_t output;
    int gain;     // opcode 87, -1: not sent
    int speaker;  // expander register 1 & 0xB
    int op147;    // -1: not sent
  };
  const Case cases[] = {
      {"first choice: internal, request 0", [] { ioapas_SetAudioOutput(0); }, AUD_OUT_INTERNAL, 7512, 1, 0},
      {"internal, request 2", [] { ioapas_SetAudioOutput(2); }, AUD_OUT_INTERNAL, -1, 3, 1},
      {"internal, request 1 (no switched speaker)", [] { ioapas_SetAudioOutput(1); }, AUD_OUT_INTERNAL, -1, 1, 0},
      {"accessory, request 1", [] { ioapas_AccessoryChanged(1); }, AUD_OUT_ACCESSORY, 7512, 1, 0},
      {"accessory, request 2", [] { ioapas_SetAudioOutput(2); }, AUD_OUT_ACCESSORY, -1, 9, 1},
      {"Bluetooth wanted, link down", [] { ioapas_PostBtAudioState(1); }, AUD_OUT_ACCESSORY, -1, 9, -1},
      {"Bluetooth, request 2", [] { ioapas_BtLinkReport(1); }, AUD_OUT_BLUETOOTH, 7512, 1, 2},
      {"Bluetooth, request 0", [] { ioapas_SetAudioOutput(0); }, AUD_OUT_BLUETOOTH, -1, 1, 0},
      {"same output again", [] { ioapas_BtLinkReport(1); }, AUD_OUT_BLUETOOTH, -1, 1, -1},
      {"override: request stored only", [] {
         ioapas_OutputOverride(0, 4);
       }, AUD_OUT_BLUETOOTH, -1, 1, 0},
      {"locked", [] { ioapas_SetAudioOutput(2); }, AUD_OUT_BLUETOOTH, -1, 1, -1},
  };
  for (const Case& c : cases) {
    board_DspClearLogs();
    OnCp(c.step);
    tk::RunFor(5);
    EXPECT_EQ(ioapas_CurrentOutput(), c.output) << c.what;
    const auto g = Sent(87);
    EXPECT_EQ(g.empty() ? -1 : Word(g.back(), 0), c.gain) << c.what;
    EXPECT_EQ(io_ExpanderShadow(1) & 0xB, c.speaker) << c.what;
    const auto s = Sent(147);
    EXPECT_EQ(s.empty() ? -1 : Word(s.back(), 0), c.op147) << c.what;
  }
  EXPECT_FATAL(ioapas_OutputOverride(4, 0), 4, 0);
}

// ---- Playback against a fake arbiter ----------------------------------------------------

struct Done {
  static std::vector<uint32_t> statuses;
  static void Record(const uint32_t* s) { statuses.push_back(*s); }
};
std::vector<uint32_t> Done::statuses;

class PlaybackTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Done::statuses.clear();
    cp_AudioArbiterTestDetach();  // the test plays the arbiter
    StartAudioOnCp();
    board_DspClearLogs();
  }
  void Arbiter(uint32_t which) {
    OnCp([which] { ioapas_PlaybackCallbacks()[which](); });
  }
  void Grant() { Arbiter(1); }
  void Preempt() { Arbiter(0); }
  void Confirm() { Arbiter(2); }
  uint32_t Queue(std::vector<AudioRequest> r) {
    uint32_t result = 99;
    OnCp([&] { result = ioapas_QueueAudioRequests(static_cast<uint16_t>(r.size()), r.data()); });
    return result;
  }
  static AudioRequest Pause(uint16_t ms, uint32_t gap = 0, uint8_t quick = 0) {
    AudioRequest r{};
    r.kind = AUD_KIND_PAUSE;
    r.callback = Done::Record;
    r.param.pause_ms = ms;
    r.flags = quick;
    r.gap_ms = gap;
    return r;
  }
  // Granted, settled and confirmed: the first request plays.
  void ToPlaying() {
    tk::RunFor(1);
    ASSERT_EQ(ioapas_PlaybackState(), 1u);
    Grant();
    ASSERT_EQ(ioapas_PlaybackState(), 2u);
    ASSERT_EQ(RunToState(3, 40), KERN_RUN_CONDITION) << "settle";
    Confirm();
    ASSERT_EQ(ioapas_PlaybackState(), 4u);
  }
  // Runs until the machine is in state; the time it took in ms.
  KernRunResult RunToState(uint32_t state, uint64_t limit_ms, uint64_t* took = nullptr) {
    const KernCounts t0 = kern_Now();
    const KernRunResult r = tk::RunUntil([state] { return ioapas_PlaybackState() == state; }, limit_ms);
    if (took != nullptr) *took = (kern_Now() - t0) / KERN_COUNTS_PER_MS;
    return r;
  }
};

TEST_F(PlaybackTest, NormalCycleWithGapAndHold) {
  // Timers fire on the 10 ms tick: a period of ms takes ms .. ms + 20.
  struct Case {
    uint8_t quick;
    uint64_t gap_min, hold_min;
  };
  for (const Case& c : {Case{0, 50, 100}, Case{1, 0, 60}}) {
    Done::statuses.clear();
    ASSERT_EQ(Queue({Pause(40, 50, c.quick)}), AUD_QUEUE_OK);
    ToPlaying();
    uint64_t took = 0;
    ASSERT_EQ(RunToState(c.quick ? 8 : 6, 70, &took), KERN_RUN_CONDITION);
    EXPECT_GE(took, 40u);
    EXPECT_EQ(Done::statuses, (std::vector<uint32_t>{0}));
    ASSERT_EQ(RunToState(8, 80, &took), KERN_RUN_CONDITION);
    EXPECT_GE(took, c.gap_min);
    ASSERT_EQ(RunToState(0, 130, &took), KERN_RUN_CONDITION);
    EXPECT_GE(took, c.hold_min);
    EXPECT_LE(took, c.hold_min + 20);
  }
}

TEST_F(PlaybackTest, GrantTimeoutFlushesTheQueueWithKilled) {
  ASSERT_EQ(Queue({Pause(10), Pause(10)}), AUD_QUEUE_OK);
  tk::RunFor(120);
  EXPECT_EQ(Done::statuses, (std::vector<uint32_t>{7, 7}));
  EXPECT_EQ(ioapas_PlaybackState(), 0u);
}

TEST_F(PlaybackTest, PreemptionLetsTheCurrentRequestFinishThenFlushes) {
  ASSERT_EQ(Queue({Pause(30), Pause(30)}), AUD_QUEUE_OK);
  ToPlaying();
  Preempt();
  tk::RunFor(60);
  EXPECT_EQ(Done::statuses, (std::vector<uint32_t>{0, 7}));
}

TEST_F(PlaybackTest, AbortKillsQueuedCurrentAndCaller) {
  ASSERT_EQ(Queue({Pause(100), Pause(10)}), AUD_QUEUE_OK);
  ToPlaying();
  static const AudioDoneFn caller = Done::Record;
  OnCp([] { ioapas_AbortAudioRequests(&caller); });
  tk::RunFor(5);
  EXPECT_EQ(Done::statuses, (std::vector<uint32_t>{7, 7, 7}));
}

TEST_F(PlaybackTest, QueueResultsAndRejectedStarts) {
  EXPECT_EQ(Queue({}), AUD_QUEUE_BAD);
  AudioRequest bad = Pause(10);
  bad.kind = 4;
  EXPECT_EQ(Queue({bad}), AUD_QUEUE_BAD);
  AudioRequest none = Pause(10);
  none.kind = AUD_KIND_NONE_AVAILABLE;
  AudioRequest slot = Pause(10);
  slot.kind = AUD_KIND_ANNOUNCEMENT;
  slot.param.slot = 16;  // the store has 16
  ASSERT_EQ(Queue({none, slot}), AUD_QUEUE_OK);
  ToPlaying();
  tk::RunFor(5);
  EXPECT_EQ(Done::statuses, (std::vector<uint32_t>{3, 3}));
  OnCp([] { ioapas_AudioStop(); });
  EXPECT_EQ(Queue({Pause(10)}), AUD_QUEUE_STOPPED);
}

TEST_F(PlaybackTest, TonePatternsMakeOneSegmentPerRunOfEqualBits) {
  static const ToneStep alternating[] = {{0xAAAA, 16, 1000, 1200, 10, 0}};
  static const ToneStep steady[] = {{0xFFFF, 16, 1000, 1200, 10, 0}};
  struct Case {
    const ToneStep* seq;
    size_t segments;
    uint16_t first_duration;
  };
  for (const Case& c : {Case{alternating, 16, 10}, Case{steady, 1, 160}}) {
    board_DspClearLogs();
    AudioRequest r{};
    r.kind = AUD_KIND_TONES;
    r.callback = Done::Record;
    r.param.tones = c.seq;
    r.flags = 1;
    ASSERT_EQ(Queue({r}), AUD_QUEUE_OK);
    ToPlaying();
    const auto first = Sent(10);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Word(first.back(), 0, 10), c.first_duration);
    board_DspClearLogs();
    tk::RunFor(400);
    const auto segs = Sent(10);
    EXPECT_EQ(segs.size(), c.segments - 1) << "after the first";
    EXPECT_EQ(ioapas_PlaybackState(), 0u);
  }
  EXPECT_EQ(Done::statuses, (std::vector<uint32_t>{0, 0}));
}

TEST_F(PlaybackTest, StopInASilentSegmentSendsOpcode12AtOnce) {
  static const ToneStep silent[] = {{0x0000, 16, 1000, 1000, 100, 0}};
  AudioRequest r{};
  r.kind = AUD_KIND_TONES;
  r.callback = Done::Record;
  r.param.tones = silent;
  ASSERT_EQ(Queue({r}), AUD_QUEUE_OK);
  ToPlaying();
  board_DspClearLogs();
  OnCp([] { ioapas_AbortAudioRequests(nullptr); });
  tk::RunFor(5);
  EXPECT_FALSE(Sent(12).empty());
  EXPECT_EQ(Done::statuses, (std::vector<uint32_t>{7}));
}

TEST_F(PlaybackTest, RecordingPoolAndToneLevel) {
  std::vector<int32_t> handles(33, -1);
  for (auto& h : handles) ioapas_RecordingOpen(&h);
  EXPECT_EQ(handles[31], 31);
  EXPECT_EQ(handles[32], -1);
  ioapas_RecordingClose(&handles[0]);
  EXPECT_EQ(handles[0], -1);
  uint8_t record[12] = {};
  record[10] = 3;
  ioapas_SetToneLevel(record);
  tk::RunFor(1);
  EXPECT_EQ(ioapas_ToneLevel(), 2250);
}

// Regression: a level step above 5 shifted by a negative count; it is now
// logged and the level kept.
TEST_F(PlaybackTest, ToneLevelStepAboveFiveKeepsTheLevel) {
  uint8_t record[12] = {};
  record[10] = 6;
  ioapas_SetToneLevel(record);
  tk::RunFor(1);
  EXPECT_EQ(ioapas_ToneLevel(), AUD_TONE_LEVEL_DEFAULT);
  EXPECT_TRUE(tk::Logged(AUD_LOG_TONE_LEVEL));
}

}  // namespace

namespace {

// ---- Announcement store ---------------------------------------------------------------

std::vector<uint32_t> g_notes;
void Note(const uint32_t* code) { g_notes.push_back(*code); }

class VaTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    g_notes.clear();
    StartAudioOnCp();
    board_DspClearLogs();
  }
  std::vector<size_t> DataSizes() {
    std::vector<size_t> out;
    for (const auto& c : Sent(160)) out.push_back(c.items[1].data.size());
    return out;
  }
};

TEST_F(VaTest, ProgrammingSendsBlocksOf86_86_84ThenTheFinalBlockAndEndOfData) {
  std::vector<uint8_t> data(286);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i);
  InThread([] { ASSERT_EQ(ioapas_VaProgramSlot(3, nullptr, 0, Note), VA_OK); });
  tk::RunFor(5);
  for (size_t at = 0; at < data.size(); at += 50) {
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(50, data.size() - at));
    EXPECT_EQ(ioapas_VaWriteData(3, &data[at], n), n);
    tk::RunFor(1);
  }
  EXPECT_EQ(ioapas_VaProgramFinish(3), VA_OK);
  tk::RunFor(20);
  EXPECT_EQ(DataSizes(), (std::vector<size_t>{86, 86, 84, 30}));
  const auto control = Sent(159);
  ASSERT_FALSE(control.empty());
  EXPECT_EQ(Word(control.back(), 0), VA_SUB_END_DATA);
  EXPECT_EQ(g_notes, (std::vector<uint32_t>{VA_NOTIFY_PROGRAMMED}));
  EXPECT_EQ(board_DspVaSlot(3), data);
  EXPECT_FALSE(ioapas_VaOwnerTaken());
}

TEST_F(VaTest, OddFinalBlockIsPaddedWith0xFF) {
  const std::vector<uint8_t> data(31, 0x11);
  InThread([&] { ASSERT_EQ(ioapas_VaProgramSlot(0, data.data(), 31, Note), VA_OK); });
  tk::RunFor(5);  // the DSP is ready
  EXPECT_EQ(ioapas_VaProgramFinish(0), VA_OK);
  tk::RunFor(20);
  ASSERT_EQ(DataSizes(), (std::vector<size_t>{32}));
  EXPECT_EQ(Sent(160)[0].items[1].data.back(), 0xFF);
}

// Regression: a finished read destroyed the FIFO that the data calls still
// used. Data calls now touch it only while the read holds the owner.
TEST_F(VaTest, ReadOfThreeThousandBytesRunsInBurstsAndLeavesNoFifoBehind) {
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 3);
  board_DspVaSlot(5) = data;
  InThread([] { ASSERT_EQ(ioapas_VaReadSlotPlain(5, Note), VA_OK); });
  std::vector<uint8_t> got;
  for (int guard = 0; guard < 200; guard++) {
    tk::RunFor(5);
    uint16_t count = 0;
    const uint32_t e = ioapas_VaReadAvailable(5, &count);
    if (count == 0 && e == VA_ERR_READ_COMPLETE) break;
    uint8_t buf[255];
    const uint16_t n = ioapas_VaReadData(5, buf, count < 255 ? count : 255);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, data);
  size_t continues = 0;
  for (const auto& c : Sent(159)) continues += Word(c, 0) == VA_SUB_CONTINUE;
  EXPECT_EQ(continues, 2u);
  tk::RunFor(5);
  EXPECT_EQ(ioapas_VaReadState(), 0u);
  uint16_t count = 7;
  EXPECT_EQ(ioapas_VaReadAvailable(5, &count), VA_ERR_READ_COMPLETE);
  EXPECT_EQ(count, 0u);
  uint8_t buf[4];
  EXPECT_EQ(ioapas_VaReadData(5, buf, sizeof buf), 0u);
  EXPECT_EQ(ioapas_VaWriteData(5, buf, sizeof buf), 0u);
  tk::RunFor(5);
}

// Regression: a wanted count or space was looked at only when data moved, so
// one posted after the end (or the last block) was never answered.
TEST_F(VaTest, WantedSpacePostedAfterTheLastBlockStillNotifies) {
  InThread([] { ASSERT_EQ(ioapas_VaProgramSlot(2, nullptr, 0, Note), VA_OK); });
  tk::RunFor(5);  // ready, waiting for data
  const std::vector<uint8_t> data(511, 2);
  // Both reach the CP task together: the data sends a block (255 bytes stay,
  // too few for another), then the wanted space of 514 arrives.
  EXPECT_EQ(ioapas_VaWriteData(2, data.data(), 511), 511u);
  EXPECT_EQ(ioapas_VaWriteReserve(2, 514), VA_OK);
  tk::RunFor(5);
  EXPECT_EQ(g_notes, (std::vector<uint32_t>{VA_NOTIFY_SPACE}));
}

TEST_F(VaTest, ReadRequestAfterTheEndAnswersReadComplete) {
  board_DspVaSlot(1) = std::vector<uint8_t>(10, 1);
  InThread([] { ASSERT_EQ(ioapas_VaReadSlotPlain(1, Note), VA_OK); });
  tk::RunFor(10);
  ASSERT_EQ(ioapas_VaReadState(), 4u);
  EXPECT_EQ(ioapas_VaReadRequest(1, 255), VA_ERR_READ_COMPLETE);
  uint8_t buf[10];
  EXPECT_EQ(ioapas_VaReadData(1, buf, 10), 10u);
  tk::RunFor(5);
  EXPECT_FALSE(ioapas_VaOwnerTaken());
}

TEST_F(VaTest, NoStorageAndSilenceAndEmptySlot) {
  board_DspVaSilent(true);
  InThread([] { ASSERT_EQ(ioapas_VaCheckSlot(0, Note), VA_OK); });
  tk::RunFor(2990);
  EXPECT_TRUE(g_notes.empty());
  tk::RunFor(30);
  EXPECT_EQ(g_notes, (std::vector<uint32_t>{VA_NOTIFY_TIMEOUT}));
  board_DspVaSilent(false);
  g_notes.clear();
  InThread([] { ASSERT_EQ(ioapas_VaReadSlotSecondForm(7, Note), VA_OK); });
  tk::RunFor(10);
  EXPECT_EQ(g_notes, (std::vector<uint32_t>{VA_NOTIFY_EMPTY}));
  EXPECT_EQ(std::string(ioapas_VaErrorName(0)), "IOAPAS_VA_ERROR --UNKNOWN--");
  EXPECT_EQ(std::string(ioapas_VaErrorName(4)), "IOAPAS_VA_ERROR_PROGRAMMING_TRANSATION_NOT_ACTIVE");
  EXPECT_EQ(std::string(ioapas_VaErrorName(10)), "IOAPAS_VA_ERROR --UNKNOWN--");
}

class VaNoStoreTest : public VaTest {
 protected:
  void SetUp() override {
    VaTest::SetUp();
    board_DspVaSetSlotCount(0);  // read on first use
  }
};

TEST_F(VaNoStoreTest, RangedOperationsGiveInvalidSlotAndTheGlobalStateNoStorage) {
  uint32_t r[5] = {};
  InThread([&] {
    r[0] = ioapas_VaCheckSlot(0, Note);
    r[1] = ioapas_VaEraseSlot(0, Note);
    r[2] = ioapas_VaReadSlotPlain(0, Note);
    r[3] = ioapas_VaProgramSlot(0, nullptr, 0, Note);
    r[4] = ioapas_VaGlobalStateOff(Note);
  });
  EXPECT_EQ(std::vector<uint32_t>(r, r + 5), (std::vector<uint32_t>{2, 2, 2, 2, 9}));
}

}  // namespace
