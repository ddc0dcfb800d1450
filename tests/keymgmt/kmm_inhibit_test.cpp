// Radio inhibit and uninhibit over key management: message 160 by
// permission, operand, response kind and transport kind (the end of the
// exchange as the engine runs it), the golden answer and event, a refused
// command between acceptance and execution, short bodies, the permission
// load, and the whole way through trunking's real extended function handler.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/radio_inhibit.h"
#include "radio_hw/shared_state_record.h"
#include "cp/core/shared_state.h"
#include "tests/doubles/keymgmt/kmm_inhibit_tap.h"
#include "tests/doubles/trunking/isp_queue_taps.h"
#include "tests/keymgmt/kmm_timed_fixture.h"
#include "trunking/isp_queue.h"
#include "trunking/trk_channel_context.h"
#include "trunking/unit_services_receive.h"
#include "trunking/unit_services_send.h"

namespace {

constexpr uint32_t kRadioUnit = 0x000123;
std::vector<TrkEvent> g_events;  // handed to trunking, in order
uint32_t g_air;                  // requests queued for the air

KmmBytes Command(uint8_t op, uint32_t target = 0xABCDEF, uint32_t argument = 0x123456) {
  return {0x24, 0x00, 0x00, op, static_cast<uint8_t>(argument >> 16), static_cast<uint8_t>(argument >> 8),
          static_cast<uint8_t>(argument), static_cast<uint8_t>(target >> 16), static_cast<uint8_t>(target >> 8),
          static_cast<uint8_t>(target), 0x00, 0x00};
}

class KmmInhibitTest : public KmmTimedTest {
 protected:
  void SetUp() override {
    KmmTimedTest::SetUp();
    g_events.clear();
    g_air = 0;
    kmm_ExtFunctionTestTap([](const TrkEvent* e) { g_events.push_back(*e); });
    RunOnTask(TASK_CP, [] { cp_SharedStateModify()->OwnUnitId = kRadioUnit; });
    OnPers([] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkIndex = 1;
      c->ownSuid.unitId = kRadioUnit;
    });
  }
  void TearDown() override {
    kmm_ExtFunctionTestTap(nullptr);
    trk_IspSetQueueTap(nullptr);
    KmmTimedTest::TearDown();
  }
  static void Permit(uint8_t inhibit, uint8_t uninhibit) {
    static uint8_t i, u;
    i = inhibit;
    u = uninhibit;
    OnPers([] { kmm_ExtFunctionTestSetPermitted(i, u); });
  }
  // The end of the exchange, as the engine's return to idle runs it.
  static void ExchangeEnds() {
    OnPers([] {
      kmm_InhibitRunPending();
      if (kmm_TransportKind() != KMM_TRANSPORT_UDP) kmm_UninhibitSchedule();
    });
  }
};

TEST_F(KmmInhibitTest, PermissionsOperandsResponseAndTransportKinds) {
  struct Case {
    uint8_t inhibit, uninhibit, op;
    bool accepted;
  };
  const Case cases[] = {
      {0, 0, 127, false}, {0, 0, 126, false}, {1, 0, 127, true},  {1, 0, 126, false}, {0, 1, 126, true},
      {0, 1, 127, false}, {1, 1, 127, true},  {1, 1, 126, true},  {1, 1, 0x55, false}, {1, 1, 0, false},
  };
  for (const Case& c : cases) {
    for (const bool respond : {true, false}) {
      for (const uint32_t kind : {KMM_TRANSPORT_DATA, KMM_TRANSPORT_UDP}) {
        SCOPED_TRACE(::testing::Message() << "permit " << int(c.inhibit) << int(c.uninhibit) << " op " << int(c.op)
                                          << (respond ? " immediate" : " none") << " kind " << kind);
        OnPers([] { kmm_ExtFunctionTestReset(); });
        Permit(c.inhibit, c.uninhibit);
        kmm_TransportTestSet(kind, 0);
        g_events.clear();
        tk::ClearLogs();
        const KmmRun run = Run(kmm_RespondExtFunction, Command(c.op), respond ? 161 : 0);
        EXPECT_TRUE(run.result.done);
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(run.result.status2, 0);
        if (respond) {
          EXPECT_EQ(run.body.size(), c.accepted ? 13u : 1u);
          EXPECT_EQ(run.body[0], c.accepted ? 0 : 1);
        } else {
          EXPECT_EQ(tk::LogCount(KMM_LOG_EXTFN_WRITE), c.accepted ? 13u : 1u) << "each octet logged";
        }
        ExchangeEnds();
        // An uninhibit on transport kind 3 waits for packet data's standby.
        const bool waits = c.accepted && c.op == 126 && kind == KMM_TRANSPORT_UDP;
        EXPECT_EQ(g_events.size(), c.accepted && !waits ? 1u : 0u);
        if (waits) {
          OnPers([] { kmm_PacketDataStandbyNotify(); });
          EXPECT_EQ(g_events.size(), 1u);
        }
        ExchangeEnds();
        EXPECT_EQ(g_events.size(), c.accepted ? 1u : 0u) << "carried out once";
      }
    }
  }
}

TEST_F(KmmInhibitTest, AnswerAndEventGolden) {
  Permit(1, 0);
  const KmmRun run = Run(kmm_RespondExtFunction, Command(127), 161);
  EXPECT_EQ(run.body, (KmmBytes{0x00, 0x24, 0x00, 0x00, 0xFF, 0x00, 0x01, 0x23, 0x12, 0x34, 0x56, 0x00, 0x00}));
  ExchangeEnds();
  ASSERT_EQ(g_events.size(), 1u);
  TrkEvent want{};
  want.bytes[3] = 36;
  want.bytes[9] = 0xAB, want.bytes[10] = 0xCD, want.bytes[11] = 0xEF;
  want.bytes[39] = 127;
  want.bytes[41] = 0x12, want.bytes[42] = 0x34, want.bytes[43] = 0x56;
  want.bytes[46] = 1;
  EXPECT_EQ(std::memcmp(g_events[0].bytes, want.bytes, TRK_EVENT_BYTES), 0);
}

// A refused command between the acceptance of an uninhibit and its
// execution: the uninhibit keeps its own octets; a refused command clears a
// pending inhibit.
TEST_F(KmmInhibitTest, RefusedCommandBetweenAcceptanceAndExecution) {
  Permit(1, 1);
  kmm_TransportTestSet(KMM_TRANSPORT_UDP, 0);
  (void)Run(kmm_RespondExtFunction, Command(126, 0x111111, 0x222222), 161);
  ExchangeEnds();
  const KmmRun refused = Run(kmm_RespondExtFunction, Command(0x55, 0x333333, 0x444444), 161);
  EXPECT_EQ(refused.body, KmmBytes{1});
  EXPECT_EQ(kmm_ExtFunctionTestView().lastCommand[3], 0x55);
  EXPECT_EQ(kmm_ExtFunctionTestView().uninhibitPending, 1);
  OnPers([] { kmm_PacketDataStandbyNotify(); });
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(trk_EventRead(&g_events[0], TRK_EV_TARGET, 4), 0x111111u);
  EXPECT_EQ(trk_EventRead(&g_events[0], TRK_EV_PAYLOAD, 4), 126u);
  EXPECT_EQ(trk_EventRead(&g_events[0], TRK_EV_PAYLOAD + 4, 4), 0x222222u);

  (void)Run(kmm_RespondExtFunction, Command(127), 161);
  EXPECT_EQ(kmm_ExtFunctionTestView().inhibitPending, 1);
  (void)Run(kmm_RespondExtFunction, Command(1), 161);
  EXPECT_EQ(kmm_ExtFunctionTestView().inhibitPending, 0);
  ExchangeEnds();
  EXPECT_EQ(g_events.size(), 1u);
}

// Four octets with operand 127: accepted, the missing octets count as 0.
TEST_F(KmmInhibitTest, ShortBody) {
  Permit(1, 0);
  const KmmRun run = Run(kmm_RespondExtFunction, {0x24, 0x00, 0x00, 0x7F}, 161);
  EXPECT_EQ(run.body, (KmmBytes{0x00, 0x24, 0x00, 0x00, 0xFF, 0x00, 0x01, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(tk::LogCount(KMM_LOG_EXTFN_READ), 8u);
  ExchangeEnds();
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(trk_EventRead(&g_events[0], TRK_EV_TARGET, 4), 0u);
  EXPECT_EQ(trk_EventRead(&g_events[0], TRK_EV_PAYLOAD + 4, 4), 0u);
}

// The flags follow the current network's u16 fields; an unreadable record
// leaves them.
TEST_F(KmmInhibitTest, PermissionLoad) {
  EXPECT_EQ(Run(kmm_RespondExtFunction, Command(127), 161).body, KmmBytes{1}) << "before any load";
  WriteCodeplug({{{KMM_FIELD_INHIBIT_PERMITTED, 1}, {0x100, 16}}, {{KMM_FIELD_UNINHIBIT_PERMITTED, 1}, {0, 16}}});
  OnPers([] { kmm_ExtFunctionLoadPermissions(); });
  EXPECT_EQ(kmm_ExtFunctionTestView().inhibitPermitted, 1) << "the whole 16 bits read";
  EXPECT_EQ(kmm_ExtFunctionTestView().uninhibitPermitted, 0);
  OnPers([] {
    trk_ChannelContextTestEdit()->networkIndex = 200;
    kmm_ExtFunctionTestSetPermitted(0, 1);
    kmm_ExtFunctionLoadPermissions();
  });
  EXPECT_EQ(kmm_ExtFunctionTestView().inhibitPermitted, 0);
  EXPECT_EQ(kmm_ExtFunctionTestView().uninhibitPermitted, 1);
}

// Through trunking's handler: the load of its settings refreshes key
// management's flags; an accepted inhibit addressed to this radio inhibits
// it with nothing queued for the air; another target changes nothing; with
// 0x1C830 clear the command is refused.
TEST_F(KmmInhibitTest, ThroughTrunkingsHandler) {
  trk_IspSetQueueTap([](const IspRequest*, uint32_t, IspDoneFn) { ++g_air; });
  struct Case {
    const char* what;
    uint32_t permitted;
    uint32_t target;
    bool refused;
    bool inhibited;
  };
  for (const Case c : {Case{"another target", 1, 0x000456, false, false}, Case{"this radio", 1, kRadioUnit, false, true},
                       Case{"not permitted", 0, kRadioUnit, true, false}}) {
    SCOPED_TRACE(c.what);
    WriteCodeplug({{{KMM_FIELD_INHIBIT_PERMITTED, 1}, {c.permitted, 16}}, {{0x1C811, 1}, {0, 8}}});
    OnPers([] {
      if (trk_UnitServicesState().alertHandle == 0) trk_UnitServicesInit();
      trk_LoadInhibitPermissions(1);
      io_SetInhibitState(IO_INHIBIT_NORMAL, 2);
    });
    const KmmRun run = Run(kmm_RespondExtFunction, Command(127, c.target), 161);
    EXPECT_EQ(run.body.size(), c.refused ? 1u : 13u);
    ExchangeEnds();
    tk::RunFor(20);
    bool inhibited = false;
    OnPers([&inhibited] { inhibited = io_IsInhibited(); });
    EXPECT_EQ(inhibited, c.inhibited);
    EXPECT_EQ(g_air, 0u) << "no answer on the air";
  }
  OnPers([] { io_SetInhibitState(IO_INHIBIT_NORMAL, 2); });
}

}  // namespace
