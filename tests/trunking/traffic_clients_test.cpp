// Traffic channel clients on a booted radio on the kit's trunked site: a
// request for the channel in use answers at once, a new request supersedes
// the one being tuned, returns to the control channel end by the hunt's
// answer or their 1000 ms timer, and the network's release of the channel
// (event 0x42) is taken for the call's group or all units only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "p25/diag/link_override.h"
#include "cp/core/shared_state.h"
#include "tests/cp/network_fixture.h"
#include "tests/trunking/site_kit.h"
#include "tests/trunking/table_kit.h"
#include "p25/link/trunked_owner.h"
#include "pers/pers_cp_services.h"
#include "trunking/trk_channel_requests.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_hunt_state.h"
#include "trunking/trk_network_setup.h"
#include "trunking/trk_traffic_clients.h"

namespace {

using Strings = std::vector<std::string>;

// What each client was told, in order: "slot status|result|ended ...".
Strings& Heard() {
  static Strings v;
  return v;
}

template <int N>
struct TrafficClient {
  static void Status(const TrafficStatus* s) {
    Heard().push_back(std::to_string(N) + " status " + std::to_string(s->klass) + " " + std::to_string(s->code) +
                      " " + std::to_string(s->value));
  }
  static void Result(const TrafficResult* r) {
    Heard().push_back(std::to_string(N) + " result " + std::to_string(r->klass) + " " + std::to_string(r->code));
  }
  static void Ended(const uint8_t* released) {
    Heard().push_back(std::to_string(N) + " ended " + std::to_string(*released));
  }
  static constexpr TrafficClientOps kOps{Status, Result, Ended};
};

constexpr TrkChannel kTwoSlot = {2, 20};  // on a two-slot plan: slot 0
constexpr uint16_t kGroup = 0x55;

TrafficRequest Request(uint8_t slot, TrkChannel t, uint32_t kind = 1) {
  TrafficRequest r{};
  r.slot = slot;
  r.has_channel_r = 1;
  r.channel_r = t;
  r.channel_t = t;
  r.kind = kind;
  return r;
}

class TrafficClientsTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    TableKitRadio();  // the band the tuning requests are checked against
    // The network fixture started the traffic clients (a second start would
    // subscribe to the channel release twice: the hunt would hear two returns).
    OnCp([] {
      trk_NetworkTuningReset();
      Idle();
      TrkSiteMakeKnown(kKitUhfPlan);
      (void)TrkKitTableEntry(0, kKitChannel, kKitUhfPlan);  // the control channel to return to
      trk_IdenStore({451'500'000, 456'500'000, 12'500, 2}, kTwoSlot.identifier, kKitSystem, kKitWacn);
      cp_SharedStateModify()->LinkMode = 2;
      cp_SharedStateModify()->RxTalkgroup = kGroup;
      trk_SetHuntState(2);
      EXPECT_EQ(trk_RegisterClient(&TrafficClient<0>::kOps), 0u);
      EXPECT_EQ(trk_RegisterClient(&TrafficClient<1>::kOps), 1u);
    });
    Heard().clear();
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_EventFanoutTestSet(false, false);
    NetworkFixture::TearDown();
  }

  // The sequencer idle, the trunked channel owner free, the channel held by
  // the event fan-out: a tuning request stays current until Tuned ends it.
  static void Idle() {
    trk_ChannelRequestTestReset();
    trk_ChannelOwnerClear();
    pers_EventFanoutTestSet(true, true);
  }
  // The traffic channel tune the sequencer runs ends: on the channel (hunt
  // state 4), or failed with the status.
  static void Tuned(uint32_t status = 0) {
    ASSERT_TRUE(trk_TuningPending());
    if (status == 0) {
      trk_ChannelRequestFinished(1, 0);
    } else {
      trk_ChannelRequestFinished(0, status);
    }
    Idle();
  }
  bool Tuning() {
    bool pending = false;
    OnCp([&pending] { pending = trk_TuningPending(); });
    return pending;
  }
  void Ask(const TrafficRequest& r) {
    OnCp([&] { trk_PostClientRequest(&r); });
  }
  void Return(uint8_t slot, uint8_t no_timeout) {
    const TrafficControl c{slot, no_timeout};
    OnCp([&] { trk_PostClientControl(&c); });
  }
};

// Client 0 is tuned to its grant; client 1 then asks for the same channel
// and slot: answered at once, no tune. A grant on the other slot of a
// two-slot carrier, or another channel, tunes again; a request while a tune
// runs supersedes the client being tuned ({1, 0}) and, the tune's completion
// still pending, is refused ({1, 3}); a failed tune tells the client {1, 2},
// a refused one {1, 3}.
TEST_F(TrafficClientsTest, GrantsTheChannelInUseAtOnceAndSupersedesATune) {
  Ask(Request(0, kTwoSlot));
  EXPECT_TRUE(Tuning());
  EXPECT_EQ(trk_ClientView().holds[0], 1u);
  OnCp([] { Tuned(); });
  EXPECT_EQ(Heard(), (Strings{"0 status 0 0 2"}));
  Heard().clear();
  Ask(Request(1, kTwoSlot));
  EXPECT_EQ(Heard(), (Strings{"1 status 0 0 2"}));
  EXPECT_FALSE(Tuning()) << "no tune for the channel in use";
  // The other slot of the carrier: a tune; then a second request while it runs.
  Heard().clear();
  Ask(Request(1, {2, 21}));
  EXPECT_TRUE(Tuning());
  Ask(Request(0, kKitChannel));
  // Leaving the traffic channel for the new tune told every client; the
  // second request finds that tune's completion pending.
  EXPECT_EQ(Heard(), (Strings{"0 ended 0", "1 ended 0", "1 status 1 0 0", "0 status 1 3 0"}));
  Heard().clear();
  OnCp([] { Tuned(5); });
  EXPECT_TRUE(Heard().empty()) << "nobody holds the channel any more";
  Ask(Request(0, kKitChannel));
  EXPECT_TRUE(Tuning());
  OnCp([] { Tuned(5); });
  EXPECT_EQ(Heard(), (Strings{"0 status 1 2 0"}));
  Heard().clear();
  OnCp([] { trk_NetworkSetupTestRefuseTwoSlot(true); });
  Ask(Request(1, kTwoSlot));
  EXPECT_EQ(Heard(), (Strings{"1 status 1 3 0"}));
  // Off a trunked network, and a slot that names no client.
  Heard().clear();
  OnCp([] { cp_SharedStateModify()->NetworkType = 0; });
  Ask(Request(0, kKitChannel));
  Ask(Request(5, kKitChannel));
  EXPECT_EQ(Heard(), (Strings{"0 status 1 1 0"}));
  EXPECT_TRUE(tk::Logged(TRK_LOG_TRAFFIC_SLOT));
}

// Returns to the control channel: on the control channel already {0, 0} at
// once; else the hunt module is asked (reason 94) and the return ends {0, 0}
// when it gets there, {1, 2} when 1000 ms pass first (never with the
// no-timeout flag), {1, 3} when it fails, {1, 4} when it refuses; a return
// asked while a tune runs tells the client {1, 0} and runs once the tune
// ends; a new traffic request ends an active return with {1, 0}.
TEST_F(TrafficClientsTest, ReturnsToTheControlChannel) {
  Return(0, 0);
  EXPECT_EQ(Heard(), (Strings{"0 result 0 0"}));
  OnCp([] { trk_SetHuntState(4); });
  struct Case {
    const char* name;
    uint8_t no_timeout;
    uint8_t refused;
    int outcome;  // 0 the hunt gets there at 1500 ms, 1 it fails at once, 2 nothing
    Strings heard;
  };
  const Case cases[] = {
      {"timed out", 0, 0, 2, {"0 result 1 2"}},
      {"no time-out", 1, 0, 0, {"0 ended 0", "1 ended 0", "0 result 0 0"}},
      {"failed", 0, 0, 1, {"0 result 1 3"}},
      {"refused", 0, 1, 2, {"0 result 1 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heard().clear();
    OnCp([&c] {
      // A refused return: the link override holds the radio on the control
      // channel without following grants.
      p25_LinkOverrideTestEdit()->active = c.refused != 0 ? 1 : 0;
      p25_LinkOverrideTestEdit()->config.control = 1;
      trk_NetworkTuningReset();
      Idle();
    });
    Return(0, c.no_timeout);
    OnCp([&c] {
      // The hunt module tunes back to the control channel; the tune's
      // completion is the return's.
      EXPECT_EQ(trk_TuningPending(), c.refused == 0);
      p25_LinkOverrideTestEdit()->active = 0;
      // Except where it fails, the tune stays under way: the sequencer
      // forgets it, so its completion never comes.
      if (c.outcome != 1) trk_ChannelRequestTestReset();
    });
    EXPECT_EQ(trk_ClientView().return_active[0], c.refused == 0 ? 1u : 0u);
    // The control channel tune fails: the return ends {1, 3}.
    if (c.outcome == 1) OnCp([] { trk_ChannelRequestFinished(0, 1); });
    tk::RunFor(990);
    if (c.outcome == 0) {
      EXPECT_TRUE(Heard().empty()) << "still waiting";
      tk::RunFor(500);
      EXPECT_TRUE(Heard().empty()) << "no time-out";
      OnCp([] {
        trk_SetHuntState(2);
        trk_SetHuntState(4);
      });
    }
    tk::RunFor(50);
    EXPECT_EQ(Heard(), c.heard);
    EXPECT_EQ(trk_ClientView().return_active[0], 0u);
  }
  // A return while client 1's tune runs: {1, 0} to it, the return after.
  OnCp([] {
    trk_NetworkTuningReset();
    Idle();
  });
  Heard().clear();
  Ask(Request(1, kKitChannel));
  Return(0, 1);
  EXPECT_EQ(Heard(), (Strings{"0 ended 0", "1 ended 0", "1 status 1 0 0"}));
  EXPECT_EQ(trk_ClientView().return_active[0], 0u);
  OnCp([] { Tuned(); });
  EXPECT_EQ(trk_ClientView().return_active[0], 1u);
  Heard().clear();
  Ask(Request(1, kTwoSlot));
  // The return's tune is still pending: the new grant is refused.
  EXPECT_EQ(Heard(), (Strings{"0 result 1 0", "1 status 1 3 0"}));
  // Off a trunked network: {1, 1}.
  Heard().clear();
  OnCp([] { cp_SharedStateModify()->NetworkType = 0; });
  Return(1, 0);
  EXPECT_EQ(Heard(), (Strings{"1 result 1 1"}));
}

// The network's release of the traffic channel (event 0x42, its target
// address at offset 8): for a group call taken when addressed to the call's
// group or all units, not another group; for other calls whatever the
// address. Taken: back to the control channel (reason 17), and leaving the
// traffic channel tells every client it was released (once).
TEST_F(TrafficClientsTest, NetworkReleaseOfTheTrafficChannel) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t target;
    bool taken;
  };
  const Case cases[] = {
      {"to the call's group", 1, 0xFEF000 + kGroup, true},
      {"to all units", 1, 0xFFFFFF, true},
      {"to another group", 1, 0xFEF000 + kGroup + 1, false},
      {"a unit call, any address", 2, 0x123456, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heard().clear();
    OnCp([] {
      trk_NetworkTuningReset();
      Idle();
    });
    Ask(Request(0, kKitChannel, c.kind));
    OnCp([] { Tuned(); });
    TrkEvent e{};
    trk_EventWrite(&e, TRK_EV_ID, 4, TRK_EVENT_CHANNEL_RELEASE);
    trk_EventWrite(&e, 8, 4, c.target);
    OnCp([&] { trk_EventPublish(&e); });
    EXPECT_EQ(trk_ClientView().released, c.taken ? 1u : 0u);
    // Taken: the hunt module tunes back to the control channel.
    bool returning = false;
    OnCp([&returning] { returning = trk_TuningPending(); });
    EXPECT_EQ(returning, c.taken);
    Heard().clear();
    OnCp([] { trk_SetHuntState(2); });
    const std::string flag = c.taken ? "1" : "0";
    EXPECT_EQ(Heard(), (Strings{"0 ended " + flag, "1 ended " + flag}));
    EXPECT_EQ(trk_ClientView().released, 0u);
  }
  // Not on a traffic channel: ignored.
  TrkEvent e{};
  trk_EventWrite(&e, TRK_EV_ID, 4, TRK_EVENT_CHANNEL_RELEASE);
  trk_EventWrite(&e, 8, 4, 0xFFFFFF);
  OnCp([&] { trk_EventPublish(&e); });
  EXPECT_EQ(trk_ClientView().released, 0u);
}

// Eight clients at most: a ninth registration stops the radio; a slot
// unregistered is free again.
TEST_F(TrafficClientsTest, ClientTableHoldsEight) {
  OnCp([] {
    for (uint32_t i = 2; i < TRK_TRAFFIC_CLIENTS; ++i) (void)trk_RegisterClient(&TrafficClient<0>::kOps);
    trk_UnregisterClient(3);
    trk_UnregisterClient(9);  // logged
    EXPECT_EQ(trk_RegisterClient(&TrafficClient<1>::kOps), 3u);
  });
  EXPECT_TRUE(tk::Logged(TRK_LOG_TRAFFIC_SLOT));
  EXPECT_FATAL(OnCp([] { (void)trk_RegisterClient(&TrafficClient<0>::kOps); }), TRK_FATAL_TRAFFIC_FULL, 0);
}

}  // namespace
