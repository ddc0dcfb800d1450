// Key management's data-service registration with the data service's link
// request held by the test (each datagram confirmed by hand) and the bearer
// manager off (each done it hears is logged as such): the arming conditions
// row by row, the connect 10 s after the link comes up, the confirmations,
// accepts only while armed, the release with and without an accept, and the
// datagrams freed exactly once (a fixture heap balance) when a release
// replaces an outstanding connect.
//
// The radio: network 1 current (type 0 unless a row says otherwise), unit
// 0x000123, the three registration fields of network 1 set.
#include <gtest/gtest.h>

#include "calls/call_requests.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "cp/core/cp_task.h"
#include "cp/network/data_service.h"
#include "location/loc_data_link.h"
#include "core/port_channel_test_hooks.h"
#include "core/upcalls.h"
#include "packet_data/bearer/bearer_manager.h"
#include "tests/doubles/cp/data_service_tap.h"
#include "tests/keymgmt/kmm_timed_fixture.h"
#include "trunking/trk_channel_context.h"
#include "tests/doubles/location/link_request_recorder.h"

namespace {

constexpr uint16_t kNetwork = 1;
constexpr uint32_t kUnit = 0x000123;
std::vector<ByteStream*> g_released;  // datagrams given back to the data service

class KmmRegistrationTest : public KmmTimedTest {
 protected:
  void SetUp() override {
    KmmTimedTest::SetUp();
    Fields(1, 1, 1);
    Network(0);
    loc_LinkRequestRecorderSet(true);  // the test confirms each datagram
    OnPers([] { pd_BearerManagerTestReset(); });
    // The P25 packet data state of the CP task, where received datagrams
    // come from and go back to.
    RunOnTask(TASK_CP, [] { (void)cp_CpStateSet(CP_STATE_ALTERNATE); });
    g_released.clear();
    pd_ServiceTap([](uint32_t, uint16_t id, const void* body, uint32_t) {
      if (id == PD_MSG_RELEASE) g_released.push_back(static_cast<const PdReleaseBody*>(body)->datagram);
    });
    // The registration timer, created at the first arming and kept, is not
    // counted in the balance.
    OnPers([] {
      kmm_RegArm(0, kNetwork, KMM_REG_START_MS);
      kmm_RegReset();
    });
    tk::RunFor(2000);  // a start-up timer of the boot goes first
    tk::ClearLogs();
    heap_ = HeapBlocks();
  }
  void TearDown() override {
    tk::RunFor(20);
    EXPECT_EQ(kmm_RegTestView().held, 0u) << "every datagram confirmed";
    EXPECT_EQ(HeapBlocks(), heap_) << "every datagram freed";
    pd_ServiceTap(nullptr);
    loc_LinkRequestRecorderSet(false);
    KmmTimedTest::TearDown();
  }
  static uint32_t HeapBlocks() { return sys_HeapLiveBlocks() - sys_TimerDeletedCount(); }

  static void Fields(uint32_t data, uint32_t enabled, uint32_t announce) {
    WriteCodeplug({{{KMM_FIELD_REG_DATA, kNetwork}, {data, 1}},
                   {{KMM_FIELD_REG_ENABLED, kNetwork}, {enabled, 1}},
                   {{KMM_FIELD_REG_ANNOUNCE, kNetwork}, {announce, 1}}});
  }
  static void Network(uint32_t type) {
    static uint32_t t;
    t = type;
    OnPers([] {
      ChannelContext* c = trk_ChannelContextTestEdit();
      c->networkIndex = kNetwork;
      c->networkType = t;
      c->ownSuid.unitId = kUnit;
    });
  }
  static void LinkUp(uint32_t kind) {
    const PdBearerUpInfo up = {kind, 0};
    kmm_RegLinkUpPost(&up);
    tk::RunFor(5);
  }
  static void Release(uint32_t kind) {
    kmm_RegLinkReleasePost(&kind);
    tk::RunFor(5);
  }
  // The datagram of the last link request and its bytes.
  static ByteStream* LastSent() { return loc_LinkRequestRecorder()->datagram; }
  static KmmBytes Bytes(ByteStream* d) {
    KmmBytes b(4);
    sys_StreamPeekBytesAt(d, 0, b.data(), 4);
    return b;
  }
  static void Confirm(ByteStream* d, uint32_t status) {
    static ByteStream* dd;
    static uint32_t st;
    dd = d;
    st = status;
    OnPers([] { kmm_RegConfirm(dd, st); });
  }
  // A received datagram with this first byte.
  static void Receive(uint8_t first) {
    static ByteStream* d;
    d = sys_StreamNewZeroed(8);
    sys_StreamWriteByte(d, first);
    OnPers([] { kmm_RegReceive(d, 0, 0, 0); });
  }
  // Link up, the 10 s, the connect message.
  static ByteStream* Connect() {
    const uint32_t calls = loc_LinkRequestRecorder()->calls;
    LinkUp(PD_BEARER_KIND_CONVENTIONAL);
    tk::RunFor(KMM_REG_START_MS + 20);
    EXPECT_EQ(loc_LinkRequestRecorder()->calls, calls + 1);
    return LastSent();
  }
  static size_t BearerDones() { return tk::LogCount(PD_BEARER_LOG_DONE_STATE); }

  uint32_t heap_ = 0;
};

TEST_F(KmmRegistrationTest, ArmingConditions) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint32_t type;
    uint32_t fields[3];
    bool armed;
  };
  const Case cases[] = {
      {"type 0, all fields set", 1, 0, {1, 1, 1}, true},
      {"type 6", 1, 6, {1, 1, 1}, true},
      {"type 3", 1, 3, {1, 1, 1}, false},
      {"type 1", 1, 1, {1, 1, 1}, false},
      {"no packet data on the network (0x1C82A)", 1, 0, {0, 1, 1}, false},
      {"0x1C83B clear", 1, 0, {1, 0, 1}, false},
      {"0x1C80E clear", 1, 0, {1, 1, 0}, false},
      {"link kind 0", 0, 0, {1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { kmm_RegReset(); });
    Fields(c.fields[0], c.fields[1], c.fields[2]);
    Network(c.type);
    LinkUp(c.kind);
    const KmmRegView v = kmm_RegTestView();
    EXPECT_EQ(v.state, c.armed ? KMM_REG_ARMED : KMM_REG_IDLE);
    EXPECT_EQ(v.timerRunning, c.armed);
    if (c.armed) {
      EXPECT_GE(v.remainingMs + 20, KMM_REG_START_MS);
      EXPECT_LE(v.remainingMs, KMM_REG_START_MS + 10);
    }
  }
  // Without a call services summary a link up does nothing.
  OnPers([] { call_RequestsTestReset(); });
  Fields(1, 1, 1);
  Network(0);
  LinkUp(1);
  EXPECT_EQ(kmm_RegTestView().state, KMM_REG_IDLE) << "no summary";
  // Kind 0 leaves an armed registration as it is; arming while armed does
  // not restart the timer.
  OnPers([] { kmm_RegArm(0, kNetwork, KMM_REG_START_MS); });
  tk::RunFor(3000);
  LinkUp(0);
  OnPers([] { kmm_RegArm(0, kNetwork, 500); });
  EXPECT_EQ(kmm_RegTestView().state, KMM_REG_ARMED);
  EXPECT_GT(kmm_RegTestView().remainingMs, 5000u);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 0u);
}

// The connect message 10 s after the link comes up, then by confirmation:
// delivered, again in 300 s with the accept kept; 1 or 4, again in 60 s with
// the accept cleared; 2 (link down), armed without a timer.
TEST_F(KmmRegistrationTest, ConnectAndConfirmations) {
  LinkUp(PD_BEARER_KIND_CONVENTIONAL);
  tk::RunFor(KMM_REG_START_MS - 20);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 0u);
  tk::RunFor(40);
  ASSERT_EQ(loc_LinkRequestRecorder()->calls, 1u);
  const LocLinkRequestRecord f = *loc_LinkRequestRecorder();
  EXPECT_EQ(f.sap, KMM_REG_SAP);
  EXPECT_EQ(f.mfid, KMM_REG_MFID);
  EXPECT_EQ(f.mode, 3u);
  EXPECT_EQ(Bytes(f.datagram), (KmmBytes{0x00, 0x00, 0x01, 0x23}));
  EXPECT_EQ(sys_StreamAvailable(f.datagram), 4u);
  struct Case {
    uint32_t status;
    uint8_t accepted;
    bool timer;
    uint32_t ms;
  };
  ByteStream* d = f.datagram;
  for (const Case c : {Case{2, 1, false, 0}, Case{0, 1, true, KMM_REG_REFRESH_MS}, Case{1, 0, true, KMM_REG_RETRY_MS},
                       Case{4, 0, true, KMM_REG_RETRY_MS}}) {
    SCOPED_TRACE(c.status);
    Receive(KMM_REG_ACCEPT);
    Confirm(d, c.status);
    const KmmRegView v = kmm_RegTestView();
    EXPECT_EQ(v.state, KMM_REG_ARMED);
    EXPECT_EQ(v.accepted, c.accepted);
    EXPECT_EQ(v.timerRunning, c.timer);
    if (c.timer) {
      EXPECT_GE(v.remainingMs + 20, c.ms);
      EXPECT_LE(v.remainingMs, c.ms + 10);
    }
    if (c.status != 4) {
      OnPers([] { kmm_RegSendConnect(); });  // the timer's step, without waiting
      d = LastSent();
    }
  }
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 4u);
  EXPECT_EQ(kmm_RegTestView().held, 0u);
  EXPECT_EQ(tk::LogCount(KMM_LOG_REG_OTHER) + tk::LogCount(KMM_LOG_REG_UNKNOWN), 0u);
}

// An accept counts only while armed; every received datagram goes back.
TEST_F(KmmRegistrationTest, AcceptOnlyWhileArmed) {
  struct Case {
    const char* what;
    bool armed;
    uint8_t first;
    uint8_t accepted;
  };
  const Case cases[] = {
      {"0x40 armed", true, 0x40, 1}, {"0x41 armed", true, 0x41, 1}, {"0x42 armed", true, 0x42, 0},
      {"0x10 armed", true, 0x10, 0}, {"0x40 idle", false, 0x40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { kmm_RegReset(); });
    if (c.armed) LinkUp(PD_BEARER_KIND_CONVENTIONAL);
    Receive(c.first);
    EXPECT_EQ(kmm_RegTestView().accepted, c.accepted);
  }
  EXPECT_EQ(g_released.size(), std::size(cases));
  OnPers([] { kmm_RegReset(); });
}

// A release after an accept sends the disconnect (option 0) and answers the
// bearer manager only at its confirmation, whatever its status; without an
// accept, or on a network of another type, at once and with nothing sent.
TEST_F(KmmRegistrationTest, Release) {
  Release(PD_BEARER_KIND_CONVENTIONAL);
  EXPECT_EQ(BearerDones(), 1u) << "no accept: at once";
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 0u);

  ByteStream* connect = Connect();
  Receive(KMM_REG_ACCEPT);
  Confirm(connect, 0);
  Release(PD_BEARER_KIND_CONVENTIONAL);
  ASSERT_EQ(loc_LinkRequestRecorder()->calls, 2u);
  EXPECT_EQ(Bytes(LastSent()), (KmmBytes{0x10, 0x00, 0x01, 0x23}));
  EXPECT_EQ(loc_LinkRequestRecorder()->mode, 0u);
  EXPECT_EQ(kmm_RegTestView().state, KMM_REG_DISCONNECTING);
  EXPECT_FALSE(kmm_RegTestView().timerRunning);
  tk::RunFor(1000);
  EXPECT_EQ(BearerDones(), 1u) << "the release waits";
  Confirm(LastSent(), 2);
  EXPECT_EQ(BearerDones(), 2u);
  EXPECT_EQ(kmm_RegTestView().state, KMM_REG_IDLE);

  connect = Connect();
  Receive(KMM_REG_ACCEPT);
  Confirm(connect, 0);
  Network(3);
  Release(PD_BEARER_KIND_CONVENTIONAL);
  EXPECT_EQ(BearerDones(), 3u) << "another network type: at once";
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 3u);
  EXPECT_EQ(kmm_RegTestView().accepted, 0);
}

// A release while the connect message is outstanding: the disconnect takes
// its place as the pending message, and each confirmation frees the datagram
// it names (the fixture's heap balance shows both freed once).
TEST_F(KmmRegistrationTest, ReleaseWhileAConnectIsOutstanding) {
  ByteStream* connect = Connect();
  Receive(KMM_REG_ACCEPT);
  Release(PD_BEARER_KIND_CONVENTIONAL);
  ByteStream* disconnect = LastSent();
  ASSERT_NE(disconnect, connect);
  EXPECT_EQ(kmm_RegTestView().held, 2u);
  Confirm(disconnect, 0);
  EXPECT_EQ(BearerDones(), 1u);
  EXPECT_EQ(kmm_RegTestView().held, 1u) << "the connect is still with the data service";
  Confirm(connect, 0);
  EXPECT_EQ(tk::LogCount(KMM_LOG_REG_OTHER), 1u);
  EXPECT_EQ(kmm_RegTestView().state, KMM_REG_IDLE);
}

// At most 4 datagrams outstanding: a fifth send is skipped and logged, and a
// release that cannot send its disconnect answers the bearer manager at once.
TEST_F(KmmRegistrationTest, HeldTableFull) {
  LinkUp(PD_BEARER_KIND_CONVENTIONAL);
  Receive(KMM_REG_ACCEPT);
  std::vector<ByteStream*> held;
  for (int i = 0; i < 4; ++i) {
    OnPers([] { kmm_RegSendConnect(); });
    held.push_back(LastSent());
  }
  EXPECT_EQ(kmm_RegTestView().held, 4u);
  Release(PD_BEARER_KIND_CONVENTIONAL);
  EXPECT_EQ(tk::LogCount(KMM_LOG_REG_FULL), 1u);
  EXPECT_EQ(BearerDones(), 1u) << "no disconnect to wait for";
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 4u);
  EXPECT_EQ(kmm_RegTestView().state, KMM_REG_IDLE);
  for (ByteStream* d : held) Confirm(d, 2);
  EXPECT_EQ(BearerDones(), 1u);
}

// A timer expiry posted before a reset is dropped; the idle timer's action
// on the data service re-arms the registration.
TEST_F(KmmRegistrationTest, StaleExpiryAndIdleTimerRearm) {
  LinkUp(PD_BEARER_KIND_CONVENTIONAL);
  OnPers([] {
    kmm_RegTimerExpired();
    kmm_RegReset();
  });
  tk::RunFor(KMM_REG_START_MS + 20);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 0u);
  kmm_TransportTestSet(KMM_TRANSPORT_DATA, 0);
  OnPers([] { kmm_IdleTimerAction(); });
  EXPECT_EQ(kmm_RegTestView().state, KMM_REG_ARMED);
  tk::RunFor(KMM_REG_START_MS + 20);
  ASSERT_EQ(loc_LinkRequestRecorder()->calls, 1u);
  Confirm(LastSent(), 2);
}

// End to end through the bearer manager's channel period (its kind 1 stand-in
// connected by hand): the registration started as at PERS mode 2 hears the
// bearer come up, sends its connect 10 s later, and, with an accept noted,
// holds the end of the period until its disconnect is confirmed.
TEST_F(KmmRegistrationTest, ThroughTheBearerManager) {
  // Kind 1 connected by hand: operations that only answer the create.
  static constexpr PortChannelOps kKind = {[](uint32_t, const BearerCallbacks*, uint16_t) { return 1u; },
                                           [](uint32_t) {}, [](uint32_t) {}, [](uint32_t) {}, [](uint32_t) {}};
  sys_PortChannelTestLocationOps(&kKind);
  OnPers([] {
    pd_BearerManagerInit();
    kmm_TransportStart();
  });
  pd_BearerManagerStartPost();
  tk::RunFor(50);
  ASSERT_EQ(pd_BearerPeriod().state, PD_BEARER_ARMED);
  uint16_t network = kNetwork;
  pd_BearerOnChannel(&network);
  tk::RunFor(PD_BEARER_DELAY_CONVENTIONAL_MS + 100);
  pd_BearerOnConnectResult(pd_BearerPeriod().bearer, PD_BEARER_CONNECTED, 0x0A000001);
  tk::RunFor(20);
  ASSERT_EQ(pd_BearerPeriod().state, PD_BEARER_UP);
  tk::RunFor(KMM_REG_START_MS - 100);
  EXPECT_EQ(loc_LinkRequestRecorder()->calls, 0u);
  tk::RunFor(200);
  ASSERT_EQ(loc_LinkRequestRecorder()->calls, 1u);
  ByteStream* connect = LastSent();
  EXPECT_EQ(loc_LinkRequestRecorder()->sap, KMM_REG_SAP);
  EXPECT_EQ(loc_LinkRequestRecorder()->mfid, KMM_REG_MFID);
  EXPECT_EQ(Bytes(connect), (KmmBytes{0x00, 0x00, 0x01, 0x23}));
  Receive(0x41);
  Confirm(connect, 0);

  pd_BearerOnChannelQuery();
  tk::RunFor(1000);
  ASSERT_EQ(loc_LinkRequestRecorder()->calls, 2u);
  EXPECT_EQ(Bytes(LastSent()), (KmmBytes{0x10, 0x00, 0x01, 0x23}));
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_ENDING) << "waits for the disconnect's confirmation";
  Confirm(LastSent(), 0);
  tk::RunFor(20);
  EXPECT_NE(pd_BearerPeriod().state, PD_BEARER_ENDING);
  EXPECT_EQ(BearerDones(), 0u) << "the done came while the period ended";
  OnPers([] { pd_BearerManagerTestReset(); });
  sys_PortChannelTestLocationOps(nullptr);
}

}  // namespace
