// Trunked network set-up and channel tuning on a booted radio with a test
// codeplug: the tuning requests by kind with the raster flag, the one
// pending completion, traffic channel grants by slots per carrier and
// channel R, the network change's messages to the PERS task, the group lists
// of table 0x1D6, the roaming list's systems with their presets, group lists
// and option A, the hold time kept in 16 bits, and the site time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cp/channel/phys_channel.h"
#include "cp/core/shared_state.h"
#include "pers/core/pers_routing.h"
#include "pers/pers_cp_services.h"
#include "radio_hw/iotxrx_band.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/trunking/hunt_tap.h"
#include "tests/cp/network_fixture.h"
#include "tests/trunking/site_kit.h"
#include "tests/trunking/table_kit.h"
#include "p25/link/trunked_owner.h"
#include "p25/diag/link_override.h"
#include "trunking/operation_state.h"
#include "trunking/roaming_list.h"
#include "trunking/table_hunt.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_iden.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_startup.h"
#include "trunking/trk_quality.h"

namespace {

using Strings = std::vector<std::string>;

struct Message {
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<Message> g_pers;
uint32_t g_done = 99;
void Done(uint32_t status) { g_done = status; }

// Table 0x1E6 with 0x15 (the hold time, s) 16 bits wide; table 0x1D2 with
// 0x03 (the site time-out switch) 16 bits wide and 0x04 as the factory has it.
constexpr FcFieldRun kTrunked[] = {{1, 16, 0, 1}, {1, 32, 0, 1}, {6, 1, 0, 1}, {1, 16, 0, 1}, {2, 1, 0, 1},
                                   {2, 32, 0, 1}, {8, 1, 0, 1},  {1, 16, 0, 1}, {29, 1, 0, 1}};
constexpr FcFieldRun kGlobal[] = {{4, 16, 0, 1}, {1, 1, 0, 1}};

class NetworkSetupTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    TableKitRadio();  // the band the tuning requests are checked against
    g_pers.clear();
    g_done = 99;
    OnCp([] { Reset(); });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id == TRK_MSG_NETWORK_ACCEPTED || id == TRK_MSG_NETWORK_REFUSED || id == CP_EVT_CHANNEL_RUNNING)
        g_pers.push_back({id, {b, b + n}});
    });
  }
  void TearDown() override {
    pers_EventFanoutTestSet(false, false);
    pers_MessageTap(nullptr);
    NetworkFixture::TearDown();
  }
  static void Reset() {
    HuntTapInto(HuntTapCalls());
    HuntTapCalls().calls.clear();
    trk_OperationTestPowerUp();
    trk_NetworkSetupTestPowerUp();
    trk_HuntStateTestPowerUp();
    Idle();
    TrkSiteMakeKnown(kKitUhfPlan);
  }
  // The sequencer idle, the trunked channel owner free, and the channel held
  // by the event fan-out: a request stays current (its start waiting) until
  // the test ends it as its owner would.
  static void Idle() {
    trk_ChannelRequestTestReset();
    trk_ChannelOwnerClear();
    pers_EventFanoutTestSet(true, true);
  }
  static HuntTapRecord& H() { return HuntTapCalls(); }
  // The sequencer's current request: its type (none: 0xFF) and channel.
  static uint32_t Type() {
    const TrkChannelRequestView v = trk_ChannelRequestView();
    return v.attempts != 0 ? v.type : 0xFF;
  }
  static ChannelConfigRecord Last() { return trk_ChannelRequestView().current.config.channel; }
  // The roaming group table: "group wacn system value type" each.
  static Strings Groups() {
    Strings out;
    const TrkRoamingGroupsView v = trk_RoamingGroupsTestView();
    for (uint32_t i = 0; i < v.count; ++i) {
      char text[64];
      std::snprintf(text, sizeof text, "%u %x %x %u %u", v.entries[i].group, static_cast<unsigned>(v.entries[i].wacn),
                    v.entries[i].system_id, v.entries[i].value, v.entries[i].type);
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(NetworkSetupTest, TuningRequestsByKindCarryTheRasterFlag) {
  OnCp([] {
    // A frequency of the band with the raster flag and one without.
    uint32_t on = 0;
    uint32_t off = 0;
    for (uint32_t hz = 380'000'000; hz < 470'000'000 && (on == 0 || off == 0); hz += 12'500)
      (iotxrx_IsFrequencyOnRaster(hz) ? on : off) = hz;
    ASSERT_NE(on, 0u);
    ASSERT_NE(off, 0u);
    struct Case {
      uint32_t (*tune)(uint32_t rx, uint32_t tx);
      uint32_t rx, tx;
      uint32_t type;
      uint8_t raster;
      uint8_t has_tx;
      uint8_t slots;
      uint32_t data_mode;
      uint32_t kind;  // the channel mode: 1 the P25 link, 2 the Phase 2 link (TDMA)
    };
    const Case cases[] = {
        {[](uint32_t rx, uint32_t tx) { return trk_TuneTraffic(2, rx, tx, 1, 1, nullptr); }, on, 457'500'000, 2, 1, 1,
         2, 1, 2},
        {[](uint32_t rx, uint32_t tx) { return trk_TuneTraffic(1, rx, tx, 0, 0, nullptr); }, off, 0, 2, 0, 0, 1, 0, 1},
        {[](uint32_t rx, uint32_t) { return trk_TuneSingle(rx, 0, nullptr); }, on, 0, 3, 1, 0, 1, 0, 1},
        {[](uint32_t, uint32_t tx) { return trk_TuneTransmit(tx, 0, nullptr); }, 0, 457'500'000, 4, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.type);
      Idle();
      EXPECT_EQ(c.tune(c.rx, c.tx), 1u);
      EXPECT_EQ(Type(), c.type);
      EXPECT_EQ(Last().rx_option1, c.raster);
      EXPECT_EQ(Last().has_tx, c.has_tx);
      EXPECT_EQ(Last().rx_option2, c.slots);  // slots per carrier
      EXPECT_EQ(trk_ChannelRequestView().current.config.data_mode, c.data_mode);
      if (c.rx != 0) {
        EXPECT_EQ(Last().rx_frequency, c.rx);
        EXPECT_EQ(Last().kind, c.kind);
      } else {
        EXPECT_EQ(Last().kind, 457'500'000u);  // the retune reads the transmit frequency first
      }
    }
    // A frequency the roaming test refuses: no request.
    Idle();
    EXPECT_EQ(trk_TuneSingle(0, 0, nullptr), 0u);
    EXPECT_EQ(Type(), 0xFFu);
    // The channel free but its link still moving: the trunked channel owner's
    // start is refused, and so is the request.
    pers_EventFanoutTestSet(false, false);
    ASSERT_TRUE(cp_IsChannelLinkBusy());
    EXPECT_EQ(trk_TuneSingle(on, 0, nullptr), 0u);
    Idle();
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_BAD_FREQUENCY));
  EXPECT_TRUE(tk::Logged(TRK_LOG_NO_SUMMARY));  // no network created yet
}

TEST_F(NetworkSetupTest, ControlChannelTuneIsRefusedWhileACompletionIsPending) {
  struct Case {
    uint32_t done;  // the sequencer's call-back words
    uint32_t value;
    uint32_t override_mode;
    uint32_t hunt;
    uint32_t status;  // the caller's
  };
  const Case cases[] = {{1, 0, 0, 1, 0}, {1, 0, 1, 2, 0}, {0, 1, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hunt);
    OnCp([&c] {
      Reset();
      g_done = 99;
      p25_LinkOverrideTestEdit()->active = c.override_mode != 0 ? 1 : 0;
      EXPECT_EQ(trk_TuneToControlChannel(kKitUhfRxHz, 0, 0, Done), 1u);
      EXPECT_EQ(Type(), 3u);
      EXPECT_EQ(trk_TuneToControlChannel(kKitUhfRxHz, 1, kKitUhfTxHz, Done), 0u);
      EXPECT_EQ(trk_GotoTrafficChannel({1, 20}, 0, nullptr, 0, Done), 0u);
      trk_ChannelRequestFinished(c.done, c.value);
      EXPECT_EQ(trk_GetHuntState(), c.hunt);
      EXPECT_EQ(g_done, c.status);
      EXPECT_NE(trk_HuntTestTimerMs(0), 0u);  // supervision restarted
      EXPECT_FALSE(trk_TuningPending());
      EXPECT_EQ(trk_TuneToControlChannel(kKitUhfRxHz, 1, kKitUhfTxHz, Done), 1u);
      EXPECT_EQ(Type(), 2u);
      trk_StopSupervision();
      p25_LinkOverrideTestEdit()->active = 0;
    });
  }
}

TEST_F(NetworkSetupTest, TrafficGrantBySlotsPerCarrierAndChannelR) {
  struct Case {
    const char* what;
    uint8_t slots;
    bool refuse_multi;
    bool has_r;
    uint8_t explicit_r;
    uint32_t answer;
    uint32_t tx;
  };
  const TrkChannel r = {1, 30};
  const Case cases[] = {
      {"FDMA with channel R (transmit formula)", 1, true, true, 0, 1, 455'000'000 + 30 * 12'500},
      {"explicit channel R (receive formula)", 1, false, true, 1, 1, 450'000'000 + 30 * 12'500},
      {"no channel R: receive only", 1, false, false, 0, 1, 0},
      {"two slots refused", 2, true, true, 0, 0, 0},
      {"four slots refused", 4, true, true, 0, 0, 0},
      {"two slots allowed", 2, false, true, 0, 1, 455'000'000 + 15 * 12'500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnCp([&c, r] {
      Reset();
      trk_IdenStore({450'000'000, 455'000'000, 12'500, c.slots}, 1, kKitSystem, kKitWacn);
      trk_NetworkSetupTestRefuseTwoSlot(c.refuse_multi);
      const uint32_t before = cp_ChannelLoadNotifyCount();
      g_done = 99;
      EXPECT_EQ(trk_GotoTrafficChannel({1, 60}, c.explicit_r, c.has_r ? &r : nullptr, 1, Done), c.answer);
      if (c.answer == 0) {
        EXPECT_EQ(trk_GetHuntState(), 0u);
        EXPECT_EQ(Type(), 0xFFu);
        return;
      }
      EXPECT_EQ(trk_GetHuntState(), 3u);
      EXPECT_EQ(trk_GetTrafficKind(), 1u);
      EXPECT_EQ(Last().tx_frequency, c.tx);
      EXPECT_EQ(Last().has_tx, c.tx != 0 ? 1 : 0);
      EXPECT_EQ(Last().rx_option2, c.slots);
      trk_ChannelRequestFinished(1, 0);
      EXPECT_EQ(trk_GetHuntState(), 4u);
      EXPECT_EQ(g_done, 0u);
      EXPECT_EQ(cp_ChannelLoadNotifyCount(), before + 1);
      EXPECT_EQ(cp_ChannelLoadNotifyLast(), c.slots > 1 ? 1u : 0u);
      const TrkChannel t = trk_GetLastTrafficChannel();
      EXPECT_EQ(t, (TrkChannel{1, 60}));
    });
  }
}

// Accepted: the sequencer holds the change as a client channel owner
// (0x0C11). Refused while the channel's link is busy: 0x0C12 {0}.
TEST_F(NetworkSetupTest, NetworkChangeTellsThePersTask) {
  struct Case {
    bool other_client;
    uint16_t id;
    std::vector<uint8_t> body;
  };
  const Case cases[] = {{false, TRK_MSG_NETWORK_ACCEPTED, {}}, {true, TRK_MSG_NETWORK_REFUSED, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other_client);
    g_pers.clear();
    OnCp([&c] {
      Reset();
      if (c.other_client) {
        // The channel free: the start runs while the link still moves to
        // another owner, and the conventional channel refuses the client.
        pers_EventFanoutTestSet(false, false);
        ASSERT_TRUE(cp_IsChannelLinkBusy());
      }
      trk_RequestNetworkChange(2);
      EXPECT_EQ(Type(), 1u);
      EXPECT_EQ(trk_ChannelRequestView().current.client, trk_NetworkChangeOps());
    });
    tk::RunFor(10);
    ASSERT_EQ(g_pers.size(), 1u);
    EXPECT_EQ(g_pers[0].id, c.id);
    EXPECT_EQ(g_pers[0].body, c.body);
    OnCp([] { Idle(); });
  }
}

// The change's network runs: the PERS task hears that the channel runs
// (event 0x0C10, value 0), which grants the session that selected the
// trunked channel. A change that failed to run tells it nothing of the kind,
// and neither does the start of the configured network (table A).
TEST_F(NetworkSetupTest, ARunningChangeTellsThePersTaskTheChannelRuns) {
  struct Case {
    const char* what;
    const TrkChannelClientOps* ops;
    uint32_t done;
    std::vector<uint16_t> ids;
  };
  const Case cases[] = {{"change runs", trk_NetworkChangeOps(), 1, {CP_EVT_CHANNEL_RUNNING}},
                        {"change failed", trk_NetworkChangeOps(), 0, {TRK_MSG_NETWORK_REFUSED}},
                        {"start runs", trk_NetworkStartOps(), 1, {}}};
  Build({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_pers.clear();
    OnCp([&c] {
      Reset();
      if (c.ops == trk_NetworkStartOps()) trk_RequestNetworkStart(Done);
      c.ops->completion(c.done, 0, nullptr);
    });
    tk::RunFor(10);
    std::vector<uint16_t> ids;
    for (const Message& m : g_pers)
      if (m.id != TRK_MSG_NETWORK_ACCEPTED) ids.push_back(m.id);
    EXPECT_EQ(ids, c.ids);
    if (c.ids == std::vector<uint16_t>{CP_EVT_CHANNEL_RUNNING}) {
      ASSERT_EQ(g_pers.back().body.size(), 4u);
      EXPECT_EQ(g_pers.back().body, (std::vector<uint8_t>{0, 0, 0, 0}));
    }
    OnCp([] { Idle(); });
  }
}

TEST_F(NetworkSetupTest, GroupListsFromTheSystemTable) {
  // Records: list, type, group, WACN, System.
  Rows rows = {{{0x1E602, 0}, 1}};  // the configured network (0) names list 1
  const uint32_t records[][5] = {
      {0, 1, 10, 0, 0},       // roaming list 0: joins with the home system
      {0, 2, 11, 0, 0},       // type 2 of the first list: no earlier list joined
      {1, 2, 12, 0, 0},       // the network's list after list 0 joined: joins
      {5, 1, 13, 0, 0},       // a list nobody names
      {1, 1, 14, 0xBEE00, 0x3A1},
  };
  for (uint16_t i = 0; i < 5; ++i) {
    rows[{0x1D603, i}] = records[i][0];
    rows[{0x1D606, i}] = records[i][1];
    rows[{0x1D601, i}] = records[i][2];
    rows[{0x1D600, i}] = records[i][3];
    rows[{0x1D602, i}] = records[i][4];
    rows[{0x1D605, i}] = 100 + i;
  }
  // A roaming system whose own network record (1) names list 0.
  rows[{0x1E600, 1}] = 0x2AB;
  rows[{0x1E601, 1}] = 0xBEE00;
  rows[{0x1E602, 1}] = 0;
  Build(rows, {{0xD6, 5}, {0xE6, 2}});
  OnCp([] {
    Reset();
    trk_NetworkSetupTestSetHome({0xABCDE, 0x123, 1, 1});
    cp_SharedStateModify()->NetworkType = 3;
    const RoamingSystem listed = {0xBEE00, 0x2AB, 0, 0, 0, 0, 0, 0};
    trk_RoamingListTestLoad(&listed, 1);
  });
  // Taken: the group lists of the network, then the hunt is told.
  OnCp([] {
    const TrkChannelClientOps* ops = trk_NetworkChangeOps();
    ChannelConfigRecord* handle = nullptr;  // none opened: the configured network
    H().calls.clear();
    ops->completion(1, 0, handle);
    EXPECT_EQ(Groups(), (Strings{"10 abcde 123 100 1", "12 abcde 123 102 2", "14 bee00 3a1 104 1"}));
    EXPECT_EQ(trk_RoamingGroupsTestView().capacity, 5u);
    EXPECT_EQ(H().calls, (Strings{"trk_HuntCandidateFound"}));
    H().calls.clear();
    trk_RoamingGroupsReset(5);
    ops->completion(1, 0, handle);  // the same network again: not reloaded
    EXPECT_EQ(Groups(), Strings{});
    EXPECT_EQ(H().calls, (Strings{"trk_HuntCandidateFound"}));
    trk_ClearSystemList();
  });
  // A failed change: 0x0C12 {1} for reason 0, {2} for reasons 1 and 2.
  g_pers.clear();
  OnCp([] {
    trk_NetworkChangeOps()->completion(0, 0, nullptr);
    trk_NetworkChangeOps()->completion(0, 2, nullptr);
  });
  tk::RunFor(10);
  ASSERT_EQ(g_pers.size(), 2u);
  EXPECT_EQ(g_pers[0].body.back(), 1);
  EXPECT_EQ(g_pers[1].body.back(), 2);
}

// Network 0 (preset set 1, group list 1) with a roaming list of two
// systems: A (0x2AB) has its own network record (3) with preset set 2 and
// group list 5, B (0x456) has none. The set-up caches both systems, loads the home presets (set 1) for
// the home system and B and set 2 for A, and takes the group lists of A's
// list 5, then the network's own list 1; a listed system with option A
// forces the channel word (0x1E606) to 1. Without the list: no system, the
// home presets and the own list alone.
TEST_F(NetworkSetupTest, RoamingListSystemsTakeTheirOwnPresetsAndGroupLists) {
  constexpr uint32_t kHomeWacn = 0xABCDE;  // the factory network's home system
  constexpr uint16_t kHomeSystem = 0x123;
  struct Case {
    const char* what;
    uint32_t has_list;
    uint32_t option_a;  // of system B
    uint32_t systems;
    Strings groups;
    uint16_t channel_word;
  };
  const Case cases[] = {
      {"two systems", 1, 0, 2, {"50 abcde 123 100 1", "10 abcde 123 101 1"}, 7},
      {"option A on one system", 1, 9, 2, {"50 abcde 123 100 1", "10 abcde 123 101 1"}, 1},
      {"no list", 0, 9, 0, {"10 abcde 123 101 1"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows = {
        {{0x1E62C, 0}, c.has_list}, {{0x11526, 0}, 4}, {{0x1E602, 0}, 1}, {{0x1E606, 0}, 7}, {{0x1E630, 0}, 1},
        // Memberships of list key 4: systems 0 (A) and 1 (B).
        {{0x1E200, 0}, 4}, {{0x1E201, 0}, 0}, {{0x1E202, 0}, 1},
        {{0x1E200, 1}, 4}, {{0x1E201, 1}, 1}, {{0x1E202, 1}, 0},
        {{0x1E302, 0}, 0xBEE00}, {{0x1E303, 0}, 0x2AB}, {{0x1E304, 0}, 0},
        {{0x1E302, 1}, 0xBEE01}, {{0x1E303, 1}, 0x456}, {{0x1E304, 1}, c.option_a},
        // A's own network record.
        {{0x1E600, 3}, 0x2AB}, {{0x1E601, 3}, 0xBEE00}, {{0x1E630, 3}, 2}, {{0x1E602, 3}, 5},
        // Preset set 2 after the factory's set 1: identifier 1 at 460 MHz.
        {{0x1E700, 1}, 2}, {{0x1E701, 1}, 2}, {{0x1E702, 1}, 460'000'000}, {{0x1E703, 1}, 12'500},
        {{0x1E704, 1}, 5'000'000}, {{0x1E705, 1}, 0},
        // Group records: the own list's first, list 5's after it.
        {{0x1D603, 0}, 1}, {{0x1D606, 0}, 1}, {{0x1D601, 0}, 10}, {{0x1D605, 0}, 101},
        {{0x1D603, 1}, 5}, {{0x1D606, 1}, 1}, {{0x1D601, 1}, 50}, {{0x1D605, 1}, 100},
        {{0x1D600, 1}, 0}, {{0x1D602, 1}, 0},  // the home system's
    };
    Build(rows, {{0xD6, 2}, {0xE2, 2}, {0xE3, 2}, {0xE6, 4}, {0xE7, 2}});
    OnCp([&c] {
      Reset();
      trk_ClearSystemList();
      trk_IdenTestPowerUp();
      cp_SharedStateModify()->NetworkType = 3;
      trk_NetworkConfigure(0);
      EXPECT_EQ(trk_RoamingListTestView().count, c.systems);
      EXPECT_EQ(trk_GetHomeSystemRecord().roaming_list, c.has_list);
      EXPECT_EQ(trk_GetNetworkChannelWord(), c.channel_word);
      // Identifier 1 of each system: its preset set's base, 0 when not loaded.
      auto base = [](uint16_t system, uint32_t wacn) {
        IdenEntry e{};
        return trk_IdenLookup(&e, 1, system, wacn) != 0 ? e.baseFrequency : 0u;
      };
      EXPECT_EQ(base(kHomeSystem, kHomeWacn), 450'000'000u);
      EXPECT_EQ(base(0x2AB, 0xBEE00), c.has_list ? 460'000'000u : 0u);
      EXPECT_EQ(base(0x456, 0xBEE01), c.has_list ? 450'000'000u : 0u);
      trk_NetworkChangeOps()->completion(1, 0, nullptr);  // the configured network (0) taken
      EXPECT_EQ(Groups(), c.groups);
      trk_ClearSystemList();
    });
  }
}

TEST_F(NetworkSetupTest, HoldTimeSaturatesAt16BitsAndTheControlWindowFollows) {
  FcTable wide = fc_FactoryInstance(1).tables[0];
  for (uint32_t i = 0; i < fc_FactoryInstance(1).tableCount; ++i)
    if (fc_FactoryInstance(1).tables[i].table == 0xE6) wide = fc_FactoryInstance(1).tables[i];
  wide.runs = kTrunked;
  wide.runCount = sizeof kTrunked / sizeof kTrunked[0];
  struct Case {
    uint32_t seconds;
    uint16_t hold_ms;
    uint16_t window;  // the control window's slots: min(ms / 45 + 100, 1000)
  };
  const Case cases[] = {{10, 10000, 322}, {65, 65000, 1000}, {66, 65535, 1000}, {600, 65535, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Build({{{0x1E615, 1}, c.seconds}, {{0x1E600, 1}, 0x2AB}, {{0x1E601, 1}, 0xBEE00}, {{0x1E623, 1}, 1}}, {}, {},
          {wide});
    OnCp([&c] {
      trk_SetControlWindowTime(0);
      trk_NetworkConfigure(1);
      EXPECT_EQ(trk_HuntTestHoldMs(), c.hold_ms);
      EXPECT_EQ(trk_QualityView().size, c.window);
      cp_SharedStateModify()->NetworkType = 3;
      const HomeSystem h = trk_GetHomeSystemRecord();
      EXPECT_EQ(h.wacn, 0xBEE00u);
      EXPECT_EQ(h.system_id, 0x2AB);
      EXPECT_EQ(h.nac_check_off, 0);
      EXPECT_EQ(trk_GetHomeSystemId(), 0x2AB);
      cp_SharedStateModify()->NetworkType = 0;
      EXPECT_EQ(trk_GetHomeSystemId(), 0xFFFF);
      EXPECT_EQ(trk_GetHomeWacn(), 0xFFFFFFFFu);
    });
  }
}

TEST_F(NetworkSetupTest, TrunkingStartCopiesTheRadioWideWordsIntoTheSharedState) {
  const FcTable global = {0xD2, 1, kGlobal, 2, 5};
  Build({{{0x1D200, 0}, 0x8421}, {{0x1220E, 0}, 0xBEEF}}, {}, {}, {global});
  OnCp([] {
    trk_TrunkingStart();
    EXPECT_EQ(cp_SharedStateGet()->TrunkStartWordA, 0x8421);
    EXPECT_EQ(cp_SharedStateGet()->ModemOptionWord, 0xBEEF);
  });
}

TEST_F(NetworkSetupTest, SiteTimeoutAfter40sWithTheSwitchSet) {
  const FcTable global = {0xD2, 1, kGlobal, 2, 5};
  struct Case {
    uint32_t flag;
    bool known;
    bool failure;
  };
  const Case cases[] = {{1, false, true}, {1, true, false}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flag << c.known);
    Build({{{0x1D203, 0}, c.flag}}, {}, {}, {global});
    OnCp([&c] {
      Reset();
      trk_OperationTestSetEnabled(true);
      trk_OperationTestSet(TRK_OP_IDLE);
      trk_TableHuntInit(trk_OperationSearchDone);  // the search a failed hunt starts
      if (!c.known) trk_SiteClear();
      H().calls.clear();
      trk_StartSiteTimeout();
      trk_StartSiteTimeout();  // only the first start after power-up
    });
    tk::RunFor(39'990);
    OnCp([&c] {
      EXPECT_EQ(std::count(H().calls.begin(), H().calls.end(), "trk_HuntOperationSuspend 0"), 0);
      // The silent control channel's supervision has restarted the hunt,
      // which clears the site: the known case finds one again by expiry.
      if (c.known) TrkSiteMakeKnown(kKitUhfPlan);
    });
    tk::RunFor(30);
    OnCp([&c] {
      // The operation's hunt event "search failed" suspends the hunt; the
      // search it starts fails at once on the empty table and suspends it
      // again.
      EXPECT_EQ(std::count(H().calls.begin(), H().calls.end(), "trk_HuntOperationSuspend 0"), c.failure ? 2 : 0);
    });
  }
  // Stopped: nothing.
  OnCp([] {
    Reset();
    trk_SiteClear();
    H().calls.clear();
    trk_StartSiteTimeout();
    trk_StopSiteTimeout();
  });
  tk::RunFor(40'100);
  OnCp([] { EXPECT_EQ(std::count(H().calls.begin(), H().calls.end(), "trk_HuntOperationSuspend 0"), 0); });
}

}  // namespace
