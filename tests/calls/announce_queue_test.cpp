// The announcement and alert tone queue on the booted radio with the audio
// services started on the CP task. The PERS hub's system messages hand the
// end message 0x1CA2 to the queue (only when its word 16 is not 8).
// Tones and slots come from the factory codeplug's tables 0x104, 0x13C and
// 0x1F4 (tones 34, 35, 48, 49, 78, 81, 82, 84, 98 and a customised 81).
#include <gtest/gtest.h>

#include "core/bitfield.h"
#include "cp/core/cp_task.h"
#include "mmi/engine/indication_map.h"
#include "mmi/low/event_records.h"
#include "radio_hw/audio_services.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "trunking/announce_queue.h"

namespace announce_queue_test {

std::vector<std::string> g_done;
std::vector<std::string> g_started;  // "type:key:slot" of each item started

void AnnounceDone(uint32_t key, uint32_t type, uint16_t value) {
  g_done.push_back(std::to_string(type) + ":" + std::to_string(key) + ":" + std::to_string(value));
}

class AnnounceTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_done.clear();
    g_started.clear();
    OnCp([this] {
      saved_state_ = cp_CpStateGet();
      cp_CpStateSet(CP_STATE_RUNNING);
      ioapas_AudioStart();
    });
    pers_MessageTap(AnnounceTap);
    OnPers([] {
      trk_AnnounceTestReset();
      trk_AnnounceSetStartedObserver(Started);
    });
  }
  static void Started(uint32_t type, uint32_t key, uint32_t) {
    g_started.push_back(std::to_string(type) + ":" + std::to_string(key) + ":" +
                        std::to_string(trk_AnnounceView().currentRecord));
  }
  void TearDown() override {
    OnPers([] { trk_AnnounceTestReset(); });
    OnCp([this] {
      ioapas_AudioStop();
      ioapas_AudioServicesTestReset();
      cp_CpStateSet(saved_state_);
    });
    CallsTest::TearDown();
  }
  static void AnnounceTap(uint16_t id, const uint8_t* body, uint32_t n) {
    Events().push_back(id);
    Bodies().emplace_back(id, std::vector<uint8_t>(body, body + n));
  }
  // A 0x1CA0 as the MMI sender builds it (28 bytes, kind 0x7E).
  static void Request(uint32_t type, uint32_t kind, uint16_t m, uint16_t o, uint32_t action, uint64_t ms = 5) {
    OnPers([=] {
      alignas(8) uint8_t b[28] = {};
      *reinterpret_cast<TaskMessage*>(b) = {28, TRK_MSG_ANNOUNCE_REQUEST, 0};
      sys_PutBe32(b + 12, type);
      sys_PutBe32(b + 16, kind);
      sys_PutBe16(b + 20, m);
      sys_PutBe16(b + 22, o);
      sys_PutBe32(b + 24, action);
      sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(b));
    }, ms);
  }
  static void Command(uint32_t c) {
    OnPers([=] {
      alignas(8) uint8_t b[16] = {};
      *reinterpret_cast<TaskMessage*>(b) = {16, 0x1CA1, 0};
      sys_PutBe32(b + 12, c);
      trk_AnnounceMessage1CA1(reinterpret_cast<TaskMessage*>(b));
    });
  }
  // The ends the PERS task saw: "value status type".
  static std::vector<std::string> Ends() {
    std::vector<std::string> v;
    for (const auto& [id, b] : Bodies()) {
      if (id != TRK_MSG_ANNOUNCE_END) continue;
      v.push_back(std::to_string(sys_GetBe16(&b[4])) + " " + std::to_string(sys_GetBe32(&b[8])) + " " +
                  std::to_string(sys_GetBe32(&b[12])));
    }
    return v;
  }
  static void Tone(uint32_t id, uint16_t value = 0) {
    OnPers([=] { trk_AnnounceTone(id, AnnounceDone, value, 0); }, 0);
  }
  static AnnounceView View() {
    AnnounceView v{};
    OnPers([&] { v = trk_AnnounceView(); }, 0);
    return v;
  }
  uint32_t saved_state_ = 0;
};

// A 0x1CA0 {type 1, kind 0, m = an indication whose value is tone 34} posted
// to the PERS task plays the tone through the audio services; the audio's
// end (status 0) and then the request's end (status 8, its type and value)
// reach the PERS task.
TEST_F(AnnounceTest, IndicationRequestPlaysAToneAndReportsItsEnd) {
  mmi_IndicationMapTestRow(5, 0, 127, 34, 0);
  Request(1, 0, 5, 0xFFFF, 0, 2000);
  EXPECT_EQ(trk_AnnounceLastAudioRequest()->kind, 1u);
  EXPECT_EQ(Ends(), (std::vector<std::string>{"34 0 1", "34 8 1"}));
  const std::vector<uint8_t> end = SeqToneFixture::Body(TRK_MSG_ANNOUNCE_END);
  EXPECT_EQ(end, (std::vector<uint8_t>{sys_LocalNodeId(), 0, sys_LocalNodeId(), 0, 0, 34, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1}));
  EXPECT_EQ(View().currentType, 0u);
  mmi_IndicationMapTestRow(5, 0, 127, 36, 0);
}


// Eleven equal requests keep the first ten; a higher priority replaces the
// lowest of a full queue (the first of equals), a lower one is dropped; the
// queue then plays by priority.
TEST_F(AnnounceTest, FullQueueKeepsTenAndReplacesTheLowest) {
  uint32_t queued[2] = {};
  OnPers([&] {  // the queue runs once this call returns
    for (uint16_t v = 1; v <= 11; ++v) trk_AnnounceTone(34, AnnounceDone, v, 0);
    queued[0] = trk_AnnounceView().queued;
    trk_AnnounceTone(48, AnnounceDone, 20, 0);  // priority 20 over 10
    trk_AnnounceTone(82, AnnounceDone, 30, 0);  // priority 10: dropped
    queued[1] = trk_AnnounceView().queued;
  }, 6000);
  EXPECT_EQ(queued[0], 10u);
  EXPECT_EQ(queued[1], 10u);
  std::vector<std::string> want = {"1:48:20"};
  for (int v = 2; v <= 10; ++v) want.push_back("1:34:" + std::to_string(v));
  EXPECT_EQ(g_done, want);
}

// Settings word x the tone's A, B and enable flags and play mode 4: heard
// means started through the audio services.
TEST_F(AnnounceTest, MayBeHeardBySettingsAndItemFlags) {
  struct Case {
    uint16_t settings;
    uint32_t a, b, e, mode;
    bool heard;
  };
  const Case cases[] = {
      {0x2000, 0, 0, 1, 0, true},  {0x2000, 0, 0, 0, 0, false}, {0x0000, 0, 0, 1, 0, false},
      {0xA000, 0, 0, 1, 0, false}, {0xA000, 1, 0, 1, 0, true},  {0x6000, 0, 0, 1, 0, false},
      {0x6000, 0, 1, 1, 0, true},  {0x0400, 0, 0, 1, 4, true},  {0x2000, 0, 0, 1, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.settings) + " a" + std::to_string(c.a) + " b" + std::to_string(c.b) + " e" +
                 std::to_string(c.e) + " mode " + std::to_string(c.mode));
    Plug({{{0x10406, 0}, c.a}, {{0x10405, 0}, c.b}, {{0x10400, 0}, c.e}, {{0x10407, 0}, c.mode}});
    g_started.clear();
    g_done.clear();
    OnPers([&] {
      trk_AnnounceTestReset();
      trk_AnnounceSetStartedObserver(Started);
      trk_AnnounceTestSetSettings(c.settings);
    });
    Tone(34, 1);
    tk::RunFor(10);
    EXPECT_EQ(g_started.size(), c.heard ? 1u : 0u);
    if (!c.heard) {
      EXPECT_EQ(g_done, std::vector<std::string>{"1:34:1"}) << "ended at once";
    }
    tk::RunFor(500);
  }
}

// Quiet mode: tone 81 still plays, tone 80 does not. Tone 78 latches until
// cleared. Tone 81 clears the queue. A play mode 4 tone is dropped while
// an item plays.
TEST_F(AnnounceTest, QuietLatchAndQueueClearingTones) {
  Plug({{{0x10404, 8}, 80}, {{0x10407, 1}, 4}});  // record 8 becomes tone 80; tone 35 mode 4
  OnPers([] {
    trk_AnnounceTestReset();
    trk_AnnounceSetStartedObserver(Started);
    trk_AnnounceSetQuiet(1);
  });
  Tone(80, 1);
  Tone(81, 2);
  tk::RunFor(10);
  EXPECT_EQ(g_started, std::vector<std::string>{"1:81:9"}) << "the customised tone 81";
  tk::RunFor(800);
  OnPers([] { trk_AnnounceSetQuiet(0); });
  g_started.clear();
  Tone(78);
  Tone(34);
  tk::RunFor(10);
  EXPECT_TRUE(g_started.empty()) << "78 latched";
  EXPECT_EQ(View().latch78, 1);
  OnPers([] { trk_AnnounceClearLatch(); });
  Tone(34);
  Tone(35);  // mode 4 while 34 plays: dropped
  tk::RunFor(10);
  EXPECT_EQ(g_started, std::vector<std::string>{"1:34:0"});
  EXPECT_EQ(View().queued, 0u);
  tk::RunFor(800);
  uint32_t queued[2] = {};
  OnPers([&] {
    trk_AnnounceTone(34, nullptr, 0, 0);
    trk_AnnounceTone(48, nullptr, 0, 0);
    queued[0] = trk_AnnounceView().queued;
    trk_AnnounceTone(81, nullptr, 0, 0);
    queued[1] = trk_AnnounceView().queued;
  });
  EXPECT_EQ(queued[0], 2u);
  EXPECT_EQ(queued[1], 1u) << "81 cleared the queue";
}

// A resumable announcement interrupted by a higher priority tone plays
// again once the tone has ended.
TEST_F(AnnounceTest, InterruptedResumableAnnouncementPlaysAgain) {
  Plug({{{0x1F400, 1}, 1}});  // slot 1 (category 1) resumable, priority 10
  OnPers([] {
    trk_AnnounceTestReset();
    trk_AnnounceSetStartedObserver(Started);
    trk_AnnounceRequest(2, 1, 0x70000, AnnounceDone, 3, 0);
  }, 20);
  Tone(84, 4);  // priority 15
  ASSERT_EQ(tk::RunUntil([] { return g_started.size() == 3; }, 2000), KERN_RUN_CONDITION);
  EXPECT_EQ(g_started, (std::vector<std::string>{"2:7:1", "1:84:7", "2:7:1"}));
  EXPECT_EQ(g_done, std::vector<std::string>{"1:84:4"});
  OnPers([] { trk_AnnounceStopAll(); }, 100);
}

// Levels: round(0x1040C x 12.5); 21 takes 0x12209 (3); a volume of 6 takes
// the default volume of the level selection (0x1260F = 3, 0x12610 = 4).
TEST_F(AnnounceTest, Levels) {
  struct Case {
    uint32_t level, volume0;
    uint16_t settings;
    AnnounceLevels want;
  };
  const Case cases[] = {
      {4, 2, 0x2000, {1, 2, 50}},
      {21, 6, 0x2000, {1, 3, 38}},
      {21, 6, 0x2100, {0, 4, 38}},  // level selection 1: 0x1040B (6) -> 0x12610
      {20, 1, 0x2000, {1, 1, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Plug({{{0x1040C, 0}, c.level}, {{0x1040A, 0}, c.volume0}});
    AnnounceLevels got{};
    OnPers([&] {
      trk_AnnounceTestReset();
      trk_AnnounceTestSetSettings(c.settings);
      trk_AnnounceTone(34, nullptr, 0, 0);
    });
    tk::RunFor(10);
    OnPers([&] { got = trk_AnnounceLastLevels(); });
    EXPECT_EQ(got.word, c.want.word);
    EXPECT_EQ(got.volume, c.want.volume);
    EXPECT_EQ(got.level, c.want.level);
    EXPECT_EQ(trk_AnnounceCpLevel(), c.want.level);
    tk::RunFor(500);
  }
}

TEST_F(AnnounceTest, CategoriesUseTheirSlots) {
  const std::pair<uint32_t, uint32_t> cases[] = {{1, 1},  {2, 2},  {3, 4}, {4, 13}, {5, 14}, {6, 12},
                                                 {7, 11}, {8, 6}, {9, 8}, {10, 10}, {11, 9}};
  for (const auto& c : cases) {
    g_started.clear();
    const uint32_t category = c.first;
    OnPers([=] { trk_AnnounceRequest(2, category, 0x70000, AnnounceDone, 0, 0); }, 10);
    ASSERT_EQ(g_started.size(), 1u) << category;
    EXPECT_EQ(g_started[0], "2:7:" + std::to_string(c.second)) << category;
    OnPers([] { trk_AnnounceStopAll(); }, 100);
  }
  g_started.clear();
  OnPers([] { trk_AnnounceRequest(3, 0, 0x70000, nullptr, 0, 0); }, 10);
  EXPECT_EQ(g_started, std::vector<std::string>{"3:7:3"});
}

// Commands 0..11 from the factory settings (tones on): the word and the
// flag the CP task keeps (bit 15 or quiet or bit 13 clear).
TEST_F(AnnounceTest, SettingCommandsAndTheCpMirror) {
  struct Case {
    uint32_t command;
    uint16_t from;
    uint16_t want;
    uint8_t flag;
  };
  const Case cases[] = {
      {0, 0x2000, 0xA000, 1}, {1, 0xA000, 0x2000, 0}, {2, 0x2000, 0x6000, 0}, {3, 0x6000, 0x2000, 0},
      {4, 0x0000, 0x2000, 0}, {5, 0x2000, 0x0000, 1}, {6, 0x2000, 0x2400, 0}, {7, 0x2400, 0x2000, 0},
      {8, 0x2300, 0x2000, 0}, {9, 0x2000, 0x2100, 0}, {10, 0x2880, 0x2080, 0}, {11, 0x2080, 0x2980, 0},
      {11, 0x2000, 0x2800, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    OnPers([&] { trk_AnnounceTestSetSettings(c.from); });
    OnCp([] {});
    Command(c.command);
    OnCp([] {});
    EXPECT_EQ(View().settings, c.want);
    if (((c.from ^ c.want) & 0xE000) != 0) {
      EXPECT_EQ(trk_AnnounceCpFlag(), c.flag);
    }
  }
  tk::ClearLogs();
  Command(12);
  EXPECT_EQ(tk::LogCount(TRK_LOG_ANNOUNCE_COMMAND), 1u);
}

TEST_F(AnnounceTest, SettingsRecord1C6E) {
  OnPers([] {
    alignas(8) uint8_t b[32] = {};
    *reinterpret_cast<TaskMessage*>(b) = {32, 0x1C6E, 0};
    b[12] = 1;                 // tones on
    sys_PutBe32(b + 16, 1);    // enable 2
    b[20] = 1;                 // restricted B
    sys_PutBe32(b + 24, 2);    // selection mode 2
    b[28] = 0;                 // restricted A off
    b[29] = 1;                 // level selection 1
    trk_AnnounceMessage1C6E(reinterpret_cast<TaskMessage*>(b));
  });
  EXPECT_EQ(View().settings, 0x6D80);
}

// Zone 1 channel 1's channel has no announcement: the zone list's (zone 1,
// number 1) value is played.
TEST_F(AnnounceTest, ZoneChannelRequestFallsBackToTheZoneList) {
  Plug({{{0x11032, 0}, 0x42}});
  OnPers([] {
    trk_AnnounceTestReset();
    trk_AnnounceSetStartedObserver(Started);
  });
  Request(2, 1, 1, 1, 0, 10);
  EXPECT_EQ(g_started, std::vector<std::string>{"2:66:1"});
}

// Fault mended: m comes from any sender; records and elements beyond their
// table resolve to 0 (the end reported at once with status 8, nothing
// stopped) instead of a read beyond the table.
TEST_F(AnnounceTest, OutOfRangeRequestsResolveToZero) {
  struct Case {
    uint32_t kind;
    uint16_t m;
  };
  const Case cases[] = {{2, 0}, {2, 3}, {3, 0}, {3, 2}, {11, 6}, {10, 0}, {10, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.m));
    Bodies().clear();
    g_started.clear();
    Request(2, c.kind, c.m, 0, 0);
    EXPECT_EQ(Ends(), std::vector<std::string>{"0 8 2"});
    EXPECT_TRUE(g_started.empty());
  }
  EXPECT_FALSE(tk::LastFatal() != nullptr);
}

// The MMI sender's category-1 notices: on queues, off cancels, 203 with
// action 2 stops everything.
TEST_F(AnnounceTest, IndicationNoticesFromTheMmiSender) {
  mmi_IndicationMapTestRow(5, 0, 127, 84, 0);
  g_started.clear();
  OnPers([] { mmi_IndicationNoticeSend(5, 0); });
  EXPECT_EQ(g_started, std::vector<std::string>{"1:84:7"});
  EXPECT_EQ(View().currentKey, 84u);
  OnPers([] { mmi_IndicationNoticeSend(5, 1); }, 100);
  EXPECT_EQ(View().currentType, 0u) << "off stopped it";
  OnPers([] {
    trk_AnnounceTone(34, nullptr, 0, 0);
    mmi_IndicationNoticeSend(5, 0);
  });
  EXPECT_EQ(View().currentKey, 34u);
  EXPECT_EQ(View().queued, 1u);
  OnPers([] { mmi_IndicationNoticeSend(203, 2); }, 10);
  EXPECT_EQ(View().queued, 0u);
  mmi_IndicationMapTestRow(5, 0, 127, 36, 0);
}

// Suspend: immediate stops the current item and calls back once it ended;
// otherwise 300 ms steps run while an item plays and the call-back comes
// when it has ended.
TEST_F(AnnounceTest, SuspendImmediateAndInSteps) {
  static int calls;
  calls = 0;
  static const AnnounceSuspendRequest kLater = {0, [] { calls++; }};
  static const AnnounceSuspendRequest kNow = {1, [] { calls++; }};
  // The 300 ms step fires on a 10 ms tick boundary (now + 1 + 30 ticks): the
  // suspend is made 6 ms into a tick, whatever time the start-up took, so the
  // step comes before the 320 ms tone has ended.
  tk::RunFor((16 - kern_Now() / KERN_COUNTS_PER_MS % 10) % 10);
  Tone(34);  // 320 ms of tone
  tk::RunFor(10);
  OnPers([] { trk_AnnounceSuspend(&kLater); }, 0);
  // The first 300 ms step ends within a tick of its time (its phase follows
  // the clock's), while the 320 ms tone still plays.
  const KernCounts asked = kern_Now();
  ASSERT_EQ(tk::RunUntil([] { return trk_AnnounceView().suspended != 0; }, 320), KERN_RUN_CONDITION);
  EXPECT_GE(kern_Now() - asked, 300 * KERN_COUNTS_PER_MS);
  ASSERT_NE(View().currentType, 0u) << "still playing at the first step";
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(tk::RunUntil([] { return calls == 1; }, 2000), KERN_RUN_CONDITION);
  EXPECT_EQ(View().currentType, 0u);
  Tone(34);
  EXPECT_TRUE(g_started.size() == 1u) << "a suspended queue takes nothing";
  OnPers([] { trk_AnnounceTestReset(); });
  Tone(84);  // a tone a stop request ends
  tk::RunFor(10);
  ASSERT_NE(View().currentType, 0u);
  OnPers([] { trk_AnnounceSuspend(&kNow); }, 0);
  EXPECT_EQ(calls, 1) << "not before the stopped tone ended";
  ASSERT_EQ(tk::RunUntil([] { return calls == 2; }, 500), KERN_RUN_CONDITION);
  EXPECT_EQ(View().currentType, 0u);
}

// Tone 48's two segment records become the audio request's step list.
TEST_F(AnnounceTest, ToneRequestGoldenSteps) {
  Tone(48);
  std::vector<uint32_t> got;
  OnPers([&] {
    const AudioRequest* r = trk_AnnounceLastAudioRequest();
    got = {r->kind, r->flags, r->gap_ms, r->callback != nullptr ? 1u : 0u};
    for (int i = 0; i < 2; ++i) {
      const ToneStep& t = r->param.tones[i];
      got.insert(got.end(), {t.pattern, t.bit_count, t.freq_a, t.freq_b, t.bit_ms, t.last_step});
    }
  });
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 0, 50, 1, 0xF0F0, 16, 8000, 6000, 10, 1, 0xAAAA, 8, 10000, 0, 5, 0}));
}

}  // namespace announce_queue_test
