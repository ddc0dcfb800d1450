// Channel modes: selection and release with the linked mode, completions,
// suspend and resume, busy, event forwarding, stop and abort, and the
// insertion schedule on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "core/fault_log.h"
#include "cp/core/shared_state.h"
#include "pers/status/request_answers.h"
#include "tests/cp/channel_fixture.h"

using chan::g_calls;
using Strings = std::vector<std::string>;

namespace {
std::vector<uint32_t> g_done;
std::vector<std::string> g_upcalls;
void Done() { g_done.push_back(1); }
void Upcall(uint32_t context, uint32_t kind, uint32_t data) {
  g_upcalls.push_back(std::to_string(context) + "/" + std::to_string(kind) + "/" + std::to_string(data));
}
int g_arg;
}  // namespace

class ModesTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    Start();
    g_done.clear();
    g_upcalls.clear();
    OnCp([] { cp_SetLinkUpcall(&Upcall); });
  }
};

TEST_F(ModesTest, LinkedModeIsSelectedFirstAndReleasedLast) {
  uint32_t r = 0;
  OnCp([&] { r = cp_SelectChannelMode(1, &g_arg, &Done); });
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(g_calls, (Strings{"m0.select"}));
  Complete(0, CP_MODE_SELECTED);
  EXPECT_EQ(g_calls, (Strings{"m0.select", "m1.select"}));
  EXPECT_TRUE(g_done.empty());
  EXPECT_EQ(cp_GetActiveChannelMode(), CP_MODE_NONE);
  Complete(1, CP_MODE_SELECTED);
  EXPECT_EQ(cp_GetActiveChannelMode(), 1u);
  EXPECT_EQ(g_done.size(), 1u);
  EXPECT_EQ(cp_ChannelModesView().phase, 0u);
  g_calls.clear();
  OnCp([&] { r = cp_ReleaseChannelMode(&Done); });
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(g_calls, (Strings{"m1.release"}));
  Complete(1, CP_MODE_RELEASED);
  EXPECT_EQ(g_calls, (Strings{"m1.release", "m0.release"}));
  EXPECT_EQ(cp_GetActiveChannelMode(), 1u);
  Complete(0, CP_MODE_RELEASED);
  EXPECT_EQ(cp_GetActiveChannelMode(), CP_MODE_NONE);
  EXPECT_EQ(g_done.size(), 2u);
  EXPECT_EQ(g_upcalls, (Strings{"0/11/0", "1/11/0", "1/12/0", "0/12/0"}));
  EXPECT_EQ(tk::LogCount(CP_LINE_MODE_UNEXPECTED), 0u);
  // Other kinds only reach the upcall.
  Complete(2, 7);
  EXPECT_EQ(g_upcalls.back(), "2/7/0");
  EXPECT_EQ(cp_ChannelModesView().phase, 0u);
  // No table: 2; a null argument stops the system.
  OnCp([&] { r = cp_SelectChannelMode(3, &g_arg, nullptr); });
  EXPECT_EQ(r, 2u);
  OnCp([&] { r = cp_ReleaseChannelMode(nullptr); });
  EXPECT_EQ(r, 2u);
  EXPECT_FATAL(OnCp([] { cp_SelectChannelMode(2, nullptr, nullptr); }), 2, 0);
}

TEST_F(ModesTest, OddCompletionsAreLoggedAndAccepted) {
  OnCp([] { cp_SelectChannelMode(2, &g_arg, &Done); });
  Complete(2, CP_MODE_SELECTED);
  Complete(0, CP_MODE_SELECTED);  // another mode while 2 is active
  EXPECT_EQ(tk::LogCount(CP_LINE_MODE_UNEXPECTED), 1u);
  EXPECT_EQ(cp_GetActiveChannelMode(), 0u);
  Complete(7, CP_MODE_SELECTED);  // above 3: logged, accepted, never read past the tables
  EXPECT_EQ(tk::LogCount(CP_LINE_MODE_RANGE), 1u);
  EXPECT_EQ(cp_GetActiveChannelMode(), 7u);
  EXPECT_EQ(cp_GetChannelModeOps(6), nullptr);
  bool busy = true;
  OnCp([&] { busy = cp_IsChannelModeBusy(); });
  EXPECT_FALSE(busy);
  uint32_t r = 0;
  OnCp([&] { r = cp_ReleaseChannelMode(&Done); });
  EXPECT_EQ(r, 2u);
}

TEST_F(ModesTest, SuspendResumeBusyAndTables) {
  OnCp([] {
    EXPECT_EQ(cp_SuspendChannelMode(1), 0u);
    EXPECT_EQ(cp_ResumeChannelMode(1), 0u);
    EXPECT_EQ(cp_SuspendChannelMode(3), 2u);
  });
  EXPECT_EQ(g_calls, (Strings{"m0.suspend", "m1.suspend", "m1.resume"}));
  EXPECT_EQ(cp_ChannelModesView().suspended, CP_MODE_NONE);
  OnCp([] { cp_SuspendChannelMode(2); });
  EXPECT_EQ(cp_GetChannelModeOps(7), &chan::kMode2);
  EXPECT_EQ(cp_GetChannelModeOps(6), nullptr);
  EXPECT_EQ(cp_GetChannelModeOps(5), nullptr);
  OnCp([] { EXPECT_EQ(cp_SetChannelModeOps(4, &chan::kMode0), 2u); });
  // Busy falls back to the linked mode.
  OnCp([] { cp_SelectChannelMode(1, &g_arg, nullptr); });
  Complete(0, CP_MODE_SELECTED);
  Complete(1, CP_MODE_SELECTED);
  bool busy = true;
  OnCp([&] { busy = cp_IsChannelModeBusy(); });
  EXPECT_FALSE(busy);
  chan::g_busy[0] = 1;
  OnCp([&] { busy = cp_IsChannelModeBusy(); });
  EXPECT_TRUE(busy);
}

TEST_F(ModesTest, ForwardStopAndAbort) {
  // No active mode: abort sends 0x0C06; a forward while the link is busy
  // sends 0x0C0A {code, 0x40}; while it is idle (regression: it stopped the
  // radio) it is logged and refused with 0x0C0A {code, 0x100}.
  OnCp([] { cp_AbortChannelModes(); });
  EXPECT_EQ(chan::PersCount(0x0C06), 1u);
  OnCp([] { cp_PhysChannel().link.state = 1; });
  const uint8_t body[6] = {1, 0, 0, 0, 0x21, 0x40};
  OnCp([&] { cp_ForwardChannelEvent(body); });
  ASSERT_EQ(chan::PersCount(0x0C0A), 1u);
  for (const auto& p : chan::g_pers) {
    if (p.id == 0x0C0A) {
      EXPECT_EQ(p.body, (std::vector<uint8_t>{0x21, 0, 0, 0, 0x40, 0, 0, 0}));
    }
  }
  OnCp([] { cp_PhysChannel().link.state = 0; });
  chan::g_pers.clear();
  OnCp([&] { cp_ForwardChannelEvent(body); });
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_TRUE(tk::Logged(CP_LINE_EVENT_NO_MODE));
  ASSERT_EQ(chan::PersCount(0x0C0A), 1u);
  const uint32_t refused = CP_SESSION_REFUSED_FLAGS;
  std::vector<uint8_t> want = {0x21, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(want.data() + 4, &refused, 4);
  EXPECT_EQ(chan::g_pers.back().body, want);
}

TEST_F(ModesTest, ForwardToTheActiveModeAndStopIt) {
  OnCp([] { cp_SelectChannelMode(1, &g_arg, nullptr); });
  Complete(0, CP_MODE_SELECTED);
  Complete(1, CP_MODE_SELECTED);
  g_calls.clear();
  const uint8_t body[6] = {1, 0, 0, 0, 0x21, 0};
  OnCp([&] {
    cp_ForwardChannelEvent(body);
    cp_StopActiveChannelMode(nullptr);
    cp_AbortChannelModes();  // mode 1 has none, its linked mode 0 has one
  });
  EXPECT_EQ(g_calls, (Strings{"m1.event33", "m1.stop", "m0.abort"}));
  EXPECT_EQ(chan::PersCount(0x0C06), 0u);
  Complete(1, CP_MODE_RELEASED);
  EXPECT_FATAL(OnCp([] { cp_StopActiveChannelMode(nullptr); }), CP_MODE_NONE, 0);
}

// A request slot's resend (0x1806) that finds no mode to stop answered the
// slot done instead of stopping the radio; with a mode active it stops it.
TEST_F(ModesTest, SlotResendWithNoModeActiveAnswersTheSlotDone) {
  const uint8_t record[8] = {0, 0, 0, 0, 3, 0x08, 0, 0};  // slot 3 at byte 4
  OnCp([&] { cp_StopActiveChannelModeRecord(record); });
  EXPECT_TRUE(g_calls.empty());
  ASSERT_EQ(chan::PersCount(PERS_ANSWER_DONE_A), 1u);
  EXPECT_EQ(chan::g_pers.back().body[0], 3) << "the slot of the record";
  EXPECT_EQ(tk::LogCount(CP_LOG_MODE_STOP_NONE), 1u);
  OnCp([] { cp_SelectChannelMode(1, &g_arg, nullptr); });
  Complete(0, CP_MODE_SELECTED);
  Complete(1, CP_MODE_SELECTED);
  g_calls.clear();
  OnCp([&] { cp_StopActiveChannelModeRecord(record); });
  EXPECT_EQ(g_calls, (Strings{"m1.stop"}));
  EXPECT_EQ(chan::PersCount(PERS_ANSWER_DONE_A), 1u);
}

namespace {
uint32_t g_parts;  // bit per slot: takes part
uint8_t g_items[2][22];
std::vector<std::pair<uint64_t, int>> g_asked;  // (ms, slot)
uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }
template <int N>
const uint8_t* Produce() {
  g_asked.emplace_back(NowMs(), N);
  ++g_items[N][0];
  return g_items[N];
}
template <int N>
uint32_t Participate(const InsertionContext*, InsertionProducerFn* producer) {
  if ((g_parts & (1u << N)) == 0) return 0;
  *producer = &Produce<N>;
  return 1;
}
uint32_t NoProducer(const InsertionContext*, InsertionProducerFn*) { return 1; }
const uint8_t* Nothing() { return nullptr; }
uint32_t NothingToInsert(const InsertionContext*, InsertionProducerFn* producer) {
  *producer = &Nothing;
  return 1;
}
}  // namespace

TEST_F(ModesTest, InsertionScheduleEntriesOnTheVirtualClock) {
  struct Case {
    uint32_t mode;
    bool roaming;
    uint32_t set;
    uint32_t entry;
  };
  const Case cases[] = {
      {1, false, 1, 0}, {1, false, 2, 1}, {1, false, 3, 2}, {1, true, 1, 3},  {1, true, 2, 4},
      {1, true, 3, 5},  {2, false, 1, 6}, {2, false, 2, 7}, {2, false, 3, 8},
  };
  OnCp([] {
    cp_RegisterInsertionClient(1, &Participate<0>);
    cp_RegisterInsertionClient(2, &Participate<1>);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.entry);
    const InsertionEntry& e = cp_InsertionEntry(c.entry);
    g_parts = c.set;
    OnCp([&] {
      cp_StopInsertionSchedule();
      cp_ChannelModesReset();
      cp_SelectChannelMode(c.mode, &g_arg, nullptr);
      cp_OnChannelModeEvent(c.mode == 1 ? 0 : c.mode, CP_MODE_SELECTED, 0);
      if (c.mode == 1) cp_OnChannelModeEvent(1, CP_MODE_SELECTED, 0);
      // The roaming test: a site other than the home system.
      RadioSharedState* s = cp_SharedStateModify();
      s->NetworkType = c.roaming ? 3 : 0;
      s->RoamHold = 0;
      s->HomeSystem = 1;
      s->CurrentSystem = 2;
    });
    g_asked.clear();
    uint64_t when = 0;
    OnCp([&] {
      when = NowMs() + static_cast<uint64_t>(e.initial) * CP_INSERT_UNIT_MS;
      cp_UpdateInsertionSchedule(0);
    });
    EXPECT_EQ(cp_InsertionScheduleEntry(), static_cast<int32_t>(c.entry));
    tk::RunFor((e.initial + e.duration1 + e.duration2 + 1) * CP_INSERT_UNIT_MS);
    ASSERT_GE(g_asked.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
      const bool second = (i % e.steps) == 1;
      EXPECT_EQ(g_asked[i].second, second ? e.slot2 : e.slot1) << i;
      EXPECT_GE(g_asked[i].first, when) << i;
      EXPECT_LE(g_asked[i].first, when + 10) << i;
      when = g_asked[i].first + static_cast<uint64_t>(second ? e.duration2 : e.duration1) * CP_INSERT_UNIT_MS;
    }
  }
  OnCp([] { cp_StopInsertionSchedule(); });
  EXPECT_EQ(cp_InsertionScheduleEntry(), -1);
  g_asked.clear();
  tk::RunFor(3000);
  EXPECT_TRUE(g_asked.empty());
}

TEST_F(ModesTest, InsertionClientChecks) {
  g_parts = 0;
  OnCp([] {
    EXPECT_EQ(cp_RegisterInsertionClient(3, nullptr), 3u);
    cp_RegisterInsertionClient(1, &Participate<0>);
    cp_SelectChannelMode(2, &g_arg, nullptr);
    cp_OnChannelModeEvent(2, CP_MODE_SELECTED, 0);
    cp_UpdateInsertionSchedule(0);
  });
  EXPECT_EQ(cp_InsertionScheduleEntry(), -1);
  // Item 0 is not handed to the mode.
  g_calls.clear();
  OnCp([] {
    cp_RegisterInsertionClient(1, &NothingToInsert);
    cp_UpdateInsertionSchedule(0);
  });
  EXPECT_EQ(cp_InsertionScheduleEntry(), 6);
  tk::RunFor(3000);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FATAL(OnCp([] { cp_RegisterInsertionClient(2, nullptr); }), 2, 0);
}

TEST_F(ModesTest, ParticipantWithoutProducerStops) {
  EXPECT_FATAL(OnCp([] {
                 cp_RegisterInsertionClient(2, &NoProducer);
                 cp_UpdateInsertionSchedule(0);
               }),
               1, 0);
}
