#include <random>

#include "core/state_machine.h"
#include "device_api/resources/voice_sessions.h"
#include "tests/cp/audio_fixture.h"

namespace {

struct Heard {
  uint32_t active;
  uint16_t request;
  uint16_t inhibit;
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_heard[CP_AUDIO_LISTENERS + 1];
template <int Slot>
void Listen(uint32_t active, const uint16_t* request, const uint16_t* inhibit) {
  g_heard[Slot].push_back({active, *request, *inhibit});
}

uint32_t ActiveId() {
  const uint32_t row = cp_AudioArbiterView().active;
  return row == CP_AUDIO_USER_NONE ? 99 : cp_kAudioUsers[row].id;
}

class ArbiterTest : public AudioCpTest {
 protected:
  void SetUp() override {
    AudioCpTest::SetUp();
    for (auto& h : g_heard) h.clear();
  }
};

TEST_F(ArbiterTest, UserTableAndLookups) {
  // {id, unit, priority} by row.
  const CpAudioUser want[16] = {{0, 3, 0},   {1, 3, 1},   {2, -2, 2},  {3, 3, 3},   {4, -2, 4},   {5, 3, 5},
                                {6, -2, 6},  {7, -2, 7},  {8, -2, 8},  {9, 3, 9},   {10, -2, 10}, {11, -2, 11},
                                {12, 1, 12}, {14, 2, 13}, {13, 0, 14}, {15, -2, 15}};
  for (uint32_t row = 0; row < 16; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(cp_kAudioUsers[row].id, want[row].id);
    EXPECT_EQ(cp_kAudioUsers[row].unit, want[row].unit);
    EXPECT_EQ(cp_kAudioUsers[row].priority, want[row].priority);
    EXPECT_EQ(cp_AudioUserRow(want[row].id), row);
  }
  EXPECT_EQ(cp_AudioUserRow(16), CP_AUDIO_USER_NONE);
  EXPECT_EQ(tk::LogCount(CP_LOG_AUDIO_USER_UNKNOWN), 1u);
  EXPECT_EQ(cp_AudioUserUnit(CP_AUDIO_USER_NONE), -2);
  EXPECT_EQ(cp_AudioUserPriority(CP_AUDIO_USER_NONE), -1);
  const uint16_t both = (1u << 13) | (1u << 14);
  EXPECT_EQ(cp_AudioRequestWinner(&both), cp_AudioUserRow(13)) << "user 13 has priority 14";
  const uint16_t none = 0;
  EXPECT_EQ(cp_AudioRequestWinnerPriority(&none), -1);
  EXPECT_FATAL(cp_AudioUserUnit(16), 16, 0);
}

// The edge cases of one evaluation: the users' calls, the units, the summary
// and the listeners, once everything has settled (unit 0 waits 600 ms for
// an acknowledgement no node sends here).
TEST_F(ArbiterTest, EvaluationEdgeCases) {
  struct Case {
    const char* what;
    uint16_t request_quiet;  // set without an evaluation
    uint16_t inhibit_quiet;
    int request_bit;         // then set with an evaluation (-1: evaluate only)
    uint32_t active_flag;
    uint16_t summary;
    uint32_t state;
    uint32_t active_id;      // 99: none
    uint16_t unit_bits;
    std::vector<std::string> calls;
    std::vector<Heard> heard;
    size_t no_unit_logs;
  };
  const std::vector<Case> cases = {
      {"both words 0", 0, 0, -1, 0, 0, CP_ARB_IDLE, 99, 0, {}, {}, 0},
      {"bit 13 alone", 0, 0, 13, 1, 0x1, CP_ARB_GRANTED, 13, 0x1, {"start 13", "granted 13"}, {{1, 0x2000, 0}}, 0},
      {"bits 0 and 14", 0x1, 0, 14, 1, 0xC, CP_ARB_GRANTED, 14, 0xC, {"start 14", "granted 14"}, {{1, 0x4001, 0}}, 0},
      {"inhibit 8, request 0", 0, 0x100, 0, 0, 0, CP_ARB_STARTING, 0, 0, {"start 0"}, {{0, 0x1, 0x100}}, 0},
      {"inhibit 8, request 12", 0, 0x100, 12, 1, 0x2, CP_ARB_GRANTED, 12, 0x2, {"start 12", "granted 12"},
       {{1, 0x1000, 0x100}}, 0},
      {"bit 2 alone", 0, 0, 2, 1, 0, CP_ARB_IDLE, 99, 0, {}, {{1, 0x4, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    OnCp([&c] {
      RegisterAll();
      cp_HwFlagsListenerAddPost(Listen<0>);
      for (uint32_t b = 0; b < 16; ++b) {
        if ((c.request_quiet >> b & 1) != 0) cp_HwFlagsUpdate(b, 1);
        if ((c.inhibit_quiet >> b & 1) != 0) cp_HwFlagsUpdateInhibit(b, 1);
      }
    });
    OnCp([&c] {
      if (c.request_bit < 0) {
        cp_HwFlagsEvaluate();
      } else {
        cp_HwFlagsRequest(static_cast<uint32_t>(c.request_bit), 1);
      }
    }, 700);
    const CpArbiterView v = cp_AudioArbiterView();
    EXPECT_EQ(v.active_flag, c.active_flag);
    EXPECT_EQ(v.summary, c.summary);
    EXPECT_EQ(v.state, c.state);
    EXPECT_EQ(ActiveId(), c.active_id);
    EXPECT_EQ(cp_AudioUnitRequestBits(), c.unit_bits);
    for (uint32_t u = 0; u < 4; ++u)
      EXPECT_EQ(cp_AudioUnitView(u).state, (c.unit_bits >> u & 1) != 0 ? CP_UNIT_ON : CP_UNIT_OFF) << u;
    EXPECT_EQ(g_audio_calls, c.calls);
    EXPECT_EQ(g_heard[0], c.heard);
    EXPECT_EQ(tk::LogCount(CP_LOG_AUDIO_WINNER_NO_UNIT), c.no_unit_logs);
  }
}

// The holder's stop runs; the newcomer starts only once the holder lets go.
TEST_F(ArbiterTest, PreemptionWaitsForTheRelease) {
  g_release_on_stop = false;
  OnCp([] {
    RegisterAll();
    cp_HwFlagsRequest(0, 1);
  });
  ASSERT_EQ(cp_AudioArbiterView().state, CP_ARB_GRANTED);
  OnCp([] { cp_HwFlagsRequest(14, 1); }, 100);
  EXPECT_EQ(g_audio_calls, (std::vector<std::string>{"start 0", "granted 0", "stop 0"}));
  EXPECT_EQ(cp_AudioArbiterView().state, CP_ARB_STOPPING);
  cp_AudioUserReleasedPost(14);  // not the holder: nothing
  tk::RunFor(5);
  EXPECT_EQ(cp_AudioArbiterView().state, CP_ARB_STOPPING);
  cp_AudioUserReleasedPost(0);
  tk::RunFor(5);
  EXPECT_EQ(g_audio_calls,
            (std::vector<std::string>{"start 0", "granted 0", "stop 0", "start 14", "granted 14"}));
  EXPECT_EQ(ActiveId(), 14u);
}

// A holder that drops its bit hands over to the lower user without a stop.
TEST_F(ArbiterTest, HolderDroppingItsBitStartsTheLowerUserWithoutAStop) {
  OnCp([] {
    RegisterAll();
    cp_HwFlagsUpdate(0, 1);
    cp_HwFlagsRequest(14, 1);
  });
  g_audio_calls.clear();
  OnCp([] { cp_HwFlagsRequest(14, 0); });
  EXPECT_EQ(g_audio_calls, (std::vector<std::string>{"start 0", "granted 0"}));
  EXPECT_EQ(ActiveId(), 0u);
  EXPECT_EQ(cp_AudioArbiterView().summary, 0x8);
  OnCp([] { cp_HwFlagsRequest(0, 0); });
  EXPECT_EQ(cp_AudioArbiterView().state, CP_ARB_IDLE);
  EXPECT_EQ(ActiveId(), 99u);
}

TEST_F(ArbiterTest, ListenersOnChangeInSlotOrderDuplicateIgnoredFifthFatal) {
  static std::vector<int> order;
  order.clear();
  static const CpAudioListenerFn a = [](uint32_t, const uint16_t*, const uint16_t*) { order.push_back(0); };
  static const CpAudioListenerFn b = [](uint32_t, const uint16_t*, const uint16_t*) { order.push_back(1); };
  // The booted radio's device API listens in one slot: this case counts all four itself.
  cp_HwFlagsListenerRemovePost(api_HwFlagsListener);
  cp_HwFlagsListenerAddPost(a);
  cp_HwFlagsListenerAddPost(b);
  cp_HwFlagsListenerAddPost(a);
  tk::RunFor(5);
  OnCp([] { cp_HwFlagsRequest(3, 1); });
  OnCp([] { cp_HwFlagsRequest(3, 1); });  // no change
  OnCp([] { cp_HwFlagsInhibit(15, 1); });  // the active flag drops
  OnCp([] { cp_HwFlagsInhibit(14, 1); });  // no change
  EXPECT_EQ(order, (std::vector<int>{0, 1, 0, 1}));
  cp_HwFlagsListenerRemovePost(a);
  tk::RunFor(5);
  OnCp([] { cp_HwFlagsRequest(3, 0); });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 0, 1, 1}));
  cp_HwFlagsListenerAddPost(Listen<1>);
  cp_HwFlagsListenerAddPost(Listen<2>);
  cp_HwFlagsListenerAddPost(a);
  tk::RunFor(5);
  EXPECT_FATAL(OnCp([] { cp_HwFlagsListenerAddPost(Listen<3>); }), CP_AUDIO_LISTENERS, 0);
}

// 50 history entries; an ignored event writes its entry without taking it.
TEST_F(ArbiterTest, HistoryWrapsAtFiftyAndIgnoreReusesTheSlot) {
  const SmHistory* h = cp_AudioArbiterHistory();
  ASSERT_EQ(h->index, 0u);
  OnCp([] { cp_HwFlagsRequest(0, 1); });  // idle -> starting -> granted (unit 3 ready)
  EXPECT_EQ(h->index, 2u);
  cp_AudioUserReleasedPost(0);  // event 2 in granted: ignored
  tk::RunFor(5);
  EXPECT_EQ(h->index, 2u);
  EXPECT_EQ(h->ring[2].event, int32_t{CP_ARB_EV_RELEASED});
  EXPECT_EQ(h->ring[2].cell, 5) << "ignore: S + 1";
  OnCp([] { cp_HwFlagsRequest(0, 0); });  // granted -> idle
  EXPECT_EQ(h->index, 3u);
  EXPECT_EQ(h->ring[2].event, int32_t{CP_ARB_EV_NOBODY}) << "the ignored entry was overwritten";
  for (int i = 0; i < 16; ++i) {
    OnCp([] { cp_HwFlagsRequest(0, 1); });
    OnCp([] { cp_HwFlagsRequest(0, 0); });
  }
  EXPECT_EQ(h->index, (3u + 16 * 3) % SM_HISTORY_ENTRIES);
}

// Random request, inhibit and release sequences: once quiet, the active user
// is the winner (when it has a unit), started and granted once since it
// became active unless the inhibit side outranks (then waiting in starting),
// and the units follow the request bits.
TEST_F(ArbiterTest, PropertyQuietStateFollowsTheWords) {
  std::mt19937 rng(30145);
  static uint32_t op;
  OnCp([] { RegisterAll(); });
  for (int step = 0; step < 150; ++step) {
    op = rng();
    const bool release = op % 7 == 0;
    if (release) {
      cp_AudioUserReleasedPost(cp_kAudioUsers[op % 16].id);  // spurious or not: only the holder counts
    } else {
      OnCp([] {
        const uint32_t bit = (op >> 8) % 16;
        const uint32_t set = (op >> 12) & 1;
        if ((op >> 13) % 3 == 0) {
          cp_HwFlagsInhibit(bit, set);
        } else {
          cp_HwFlagsRequest(bit, set);
        }
      }, 0);
    }
    tk::RunFor(650);
    SCOPED_TRACE(step);
    const CpArbiterView v = cp_AudioArbiterView();
    const uint16_t request = v.request;
    const uint16_t inhibit = v.inhibit;
    const uint32_t winner = cp_AudioRequestWinner(&request);
    const bool outranked = cp_AudioRequestWinnerPriority(&inhibit) >= cp_AudioRequestWinnerPriority(&request);
    EXPECT_EQ(v.active_flag, outranked ? 0u : 1u);
    for (uint32_t u = 0; u < 4; ++u) {
      constexpr uint16_t kBits[4] = {1u << 13, 1u << 12, 1u << 14, 0x22B};
      const bool on = !outranked && (request & kBits[u]) != 0;
      ASSERT_EQ(cp_AudioUnitView(u).state, on ? CP_UNIT_ON : CP_UNIT_OFF) << "unit " << u;
    }
    if (winner == CP_AUDIO_USER_NONE) {
      ASSERT_EQ(v.state, CP_ARB_IDLE);
      continue;
    }
    if (cp_AudioUserUnit(winner) == CP_AUDIO_NO_UNIT) continue;
    ASSERT_EQ(v.active, winner);
    const std::string id = std::to_string(cp_kAudioUsers[winner].id);
    size_t last_start = g_audio_calls.size();
    for (size_t i = g_audio_calls.size(); i-- > 0;) {
      if (g_audio_calls[i] == "start " + id) {
        last_start = i;
        break;
      }
    }
    ASSERT_LT(last_start, g_audio_calls.size());
    const std::vector<std::string> since(g_audio_calls.begin() + static_cast<long>(last_start) + 1,
                                         g_audio_calls.end());
    // Outranked, a user started since waits in starting; one granted before
    // the inhibit came keeps the output.
    if (!outranked || v.state == CP_ARB_GRANTED) {
      ASSERT_EQ(v.state, CP_ARB_GRANTED);
      ASSERT_EQ(since, (std::vector<std::string>{"granted " + id}));
    } else {
      ASSERT_EQ(v.state, CP_ARB_STARTING);
      ASSERT_TRUE(since.empty());
    }
  }
}

}  // namespace
