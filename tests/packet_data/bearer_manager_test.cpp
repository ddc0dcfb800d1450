// The packet data bearer manager on the virtual clock, with the IP bearer
// over SNDCP on a recording lower layer (kind 0) and the recording stand-in
// of kind 1: periods started by the trunking registration and channel
// listeners, their delays, the connect outcomes, the cooperative end with
// the clients, losses, and a create that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/port_channel_test_hooks.h"
#include "core/upcalls.h"
#include "packet_data/bearer/bearer_manager.h"
#include "packet_data/data_port/data_port.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "pers/core/pers_routing.h"
#include "radio_hw/event_listeners.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/packet_data/bearer_fixture.h"
#include "trunking/registration_records.h"

namespace bearer_manager_test {

using namespace bearer_fixture;

std::vector<std::string> g_manager_heard;  // clients, events and reports, in order

template <int N>
struct Client {
  static void Up(const PdBearerUpInfo* i) { g_manager_heard.push_back("up" + D(N) + " " + D(i->kind) + " " + D(i->value)); }
  static void End(const uint32_t* kind) { g_manager_heard.push_back("end" + D(N) + " " + D(*kind)); }
  static void Gone() { g_manager_heard.push_back("gone" + D(N)); }
  static constexpr PdBearerClientOps kOps = {Up, End, Gone};
};

void HearBearerEvent(uint32_t code) {
  if (code == PD_BEARER_EVENT_UP || code == PD_BEARER_EVENT_ENDED) g_manager_heard.push_back("event " + D(code));
}

// Kind 1 played by counting operations: the manager's side of the registry.
struct KindFake {
  uint32_t channel_opens, closes, ops[3];
  uint16_t record;
};
KindFake g_kind;
KindFake* Kind() { return &g_kind; }
constexpr PortChannelOps kKindOps = {[](uint32_t, const BearerCallbacks*, uint16_t record) {
                                       ++g_kind.channel_opens;
                                       g_kind.record = record;
                                       return 1u;
                                     },
                                     [](uint32_t) { ++g_kind.closes; }, [](uint32_t) { ++g_kind.ops[0]; },
                                     [](uint32_t) { ++g_kind.ops[1]; }, [](uint32_t) { ++g_kind.ops[2]; }};

constexpr uint16_t kNetwork = 2;
constexpr uint32_t kManagerAddress = 0x0A010203;

class BearerManagerTest : public BearerTest {
 protected:
  void SetUp() override {
    BearerTest::SetUp();
    g_manager_heard.clear();
    g_kind = {};
    sys_PortChannelTestLocationOps(&kKindOps);
    RunOnTask(TASK_PERS, [] {
      pd_BearerManagerInit();
      (void)path_AddEventListener(HearBearerEvent);
    });
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) {
      if (id != PD_MSG_LINK_STATE || n < 16) return;
      g_manager_heard.push_back("report " + D(sys_GetBe32(b + 4)) + " " + D(sys_GetBe32(b + 8)) + " " +
                        D(sys_GetBe32(b + 12)));
    });
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    sys_PortChannelTestLocationOps(nullptr);
    BearerTest::TearDown();
  }
  static void Register(const PdBearerClientOps* ops) {
    RunOnTask(TASK_PERS, [ops] { pd_BearerClientRegister(ops); });
  }
  static void Start() {
    pd_BearerManagerStartPost();
    tk::RunFor(50);
    ASSERT_EQ(pd_BearerPeriod().state, PD_BEARER_ARMED);
    Take();
    g_manager_heard.clear();
  }
  static void Registered() {
    pd_BearerOnRegistration(0, kNetwork);
    tk::RunFor(20);
  }
  static bool EstReqSent() {
    for (const std::string& c : Take())
      if (c.rfind("EstReq", 0) == 0) return true;
    return false;
  }
  // Registered, 10 s later the EstReq, the context accepted: up.
  static void Up() {
    Start();
    Registered();
    tk::RunFor(PD_BEARER_DELAY_SNDCP_MS + 100);
    ASSERT_TRUE(EstReqSent());
    SndcpEstCnf cnf{};
    cnf.IpAddr = kManagerAddress;
    cnf.MTU = 1500;
    Sn(&SnUserOps::estCnf, cnf);
    tk::RunFor(20);
    ASSERT_EQ(pd_BearerPeriod().state, PD_BEARER_UP);
    Take();
  }
  static void Fail(uint32_t reason) {
    SndcpEstCnf cnf{};
    cnf.Result = 1;
    cnf.Reason = reason;
    Sn(&SnUserOps::estCnf, cnf);
    tk::RunFor(20);
  }
  static void Query() {
    RunOnTask(TASK_PERS, [] { (void)trk_ReleaseRegistrationListeners(); });
    tk::RunFor(20);
  }
  static bool QueryPending() {
    return trk_RegistrationRecordsTestEdit()->pending[pd_BearerPeriod().registrationListener] != 0;
  }
  static void Done() {
    pd_BearerClientDone();
    tk::RunFor(20);
  }
};

TEST_F(BearerManagerTest, RegistrationCreatesKindZeroAndConnectsAfterTenSeconds) {
  Start();
  Registered();
  EXPECT_EQ(Take(), (std::vector<std::string>{"ConReq", "add", "default 0"}));
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_WAITING);
  EXPECT_EQ(pd_BearerPeriod().kind, PD_BEARER_KIND_SNDCP);
  EXPECT_EQ(pd_SnBearerRecord()->record, kNetwork);
  EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_IDLE);
  // A second registration 6 s in restarts the delay.
  tk::RunFor(6000);
  Registered();
  tk::RunFor(PD_BEARER_DELAY_SNDCP_MS - 1000);
  EXPECT_FALSE(EstReqSent());
  tk::RunFor(1100);
  EXPECT_TRUE(EstReqSent());
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_CONNECTING);
  // A channel start is ignored during a registration period.
  uint16_t network = 1;
  pd_BearerOnChannel(&network);
  tk::RunFor(500);
  EXPECT_EQ(Kind()->channel_opens, 0u);
}

TEST_F(BearerManagerTest, ChannelPeriodUsesKindOneAfterAHundredMilliseconds) {
  Start();
  uint16_t network = 1;
  pd_BearerOnChannel(&network);
  tk::RunFor(20);
  EXPECT_EQ(Kind()->channel_opens, 1u);
  EXPECT_EQ(Kind()->record, 1u);
  EXPECT_EQ(Kind()->ops[2], 1u);  // default
  EXPECT_EQ(Kind()->ops[0], 0u);
  tk::RunFor(200);
  EXPECT_EQ(Kind()->ops[0], 1u);  // connect
  // A registration is ignored during a channel period; leaving the channel
  // destroys kind 1 without touching SNDCP.
  Registered();
  EXPECT_TRUE(Take().empty());
  pd_BearerOnChannelLeft(0);
  tk::RunFor(20);
  EXPECT_EQ(Kind()->closes, 1u);
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_ARMED);
  EXPECT_EQ(pd_BearerPeriod().trigger, PD_TRIGGER_NONE);
}

TEST_F(BearerManagerTest, ConnectedStartsEveryClientAndReportsOnce) {
  Register(&Client<1>::kOps);
  Register(&Client<1>::kOps);  // an equal record is ignored
  Register(&Client<2>::kOps);
  EXPECT_EQ(pd_BearerClientCount(), 2u);
  Up();
  EXPECT_EQ(g_manager_heard, (std::vector<std::string>{"event 4", "up1 0 2", "up2 0 2", "report 1 0 " + D(kManagerAddress)}));
}

TEST_F(BearerManagerTest, FailedConnectsWaitWithTimerRejectedWithout) {
  Start();
  Registered();
  tk::RunFor(PD_BEARER_DELAY_SNDCP_MS + 100);
  ASSERT_TRUE(EstReqSent());
  Fail(1);  // busy: status 1, wait again with the timer
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_WAITING);
  tk::RunFor(PD_BEARER_DELAY_SNDCP_MS + 100);
  ASSERT_TRUE(EstReqSent());
  Fail(1);  // the same report again: not sent twice
  EXPECT_EQ(g_manager_heard, std::vector<std::string>{"report 0 0 0"});
  tk::RunFor(PD_BEARER_DELAY_SNDCP_MS + 100);
  ASSERT_TRUE(EstReqSent());
  Fail(4);  // rejected by the network: waiting, no timer
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_WAITING);
  tk::RunFor(60'000);
  EXPECT_FALSE(EstReqSent());
  // The next registration restarts the delay.
  Registered();
  tk::RunFor(PD_BEARER_DELAY_SNDCP_MS + 100);
  EXPECT_TRUE(EstReqSent());
}

TEST_F(BearerManagerTest, QueryEndsClientsInOrderThenDisconnectsAndAcknowledges) {
  Register(&Client<1>::kOps);
  Register(&Client<2>::kOps);
  Up();
  g_manager_heard.clear();
  Query();
  EXPECT_EQ(g_manager_heard, std::vector<std::string>{"end1 0"});
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_ENDING);
  Done();
  EXPECT_EQ(g_manager_heard, (std::vector<std::string>{"end1 0", "end2 0"}));
  // A client that never reports done keeps the period ending, unacknowledged.
  tk::RunFor(60'000);
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_ENDING);
  EXPECT_TRUE(QueryPending());
  Done();
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_DISCONNECTING);
  EXPECT_EQ(Take(), (std::vector<std::string>{"down 0", "RelReq 1 0"}));
  EXPECT_TRUE(QueryPending());
  Sn(&SnUserOps::relCnf, SndcpRelCnf{0});
  tk::RunFor(20);
  EXPECT_EQ(g_manager_heard, (std::vector<std::string>{"end1 0", "end2 0", "event 5", "gone1", "gone2", "report 0 0 0"}));
  EXPECT_FALSE(QueryPending());
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_WAITING);
}

TEST_F(BearerManagerTest, QueryWithoutClientsDisconnectsAtOnce) {
  Up();
  g_manager_heard.clear();
  Query();
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_DISCONNECTING);
  EXPECT_EQ(g_manager_heard, std::vector<std::string>{"event 5"});
  // A query outside up is acknowledged at once.
  Sn(&SnUserOps::relCnf, SndcpRelCnf{0});
  tk::RunFor(20);
  Query();
  EXPECT_FALSE(QueryPending());
}

TEST_F(BearerManagerTest, LostWhileUpTellsClientsAndWaitsToReconnect) {
  Register(&Client<1>::kOps);
  Up();
  g_manager_heard.clear();
  Sn(&SnUserOps::conInd, SndcpConInd{0, 0, 0, 0});
  tk::RunFor(20);
  EXPECT_EQ(g_manager_heard, (std::vector<std::string>{"gone1", "report 0 0 0"}));
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_WAITING);
  EXPECT_TRUE(EstReqSent());  // the bearer asks for the context again at once
  SndcpEstCnf cnf{};
  cnf.IpAddr = kManagerAddress;
  Sn(&SnUserOps::estCnf, cnf);
  tk::RunFor(20);
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_UP);
}

TEST_F(BearerManagerTest, RegistrationLostStopsThePeriodAndClosesSndcp) {
  Register(&Client<1>::kOps);
  Up();
  g_manager_heard.clear();
  pd_BearerOnRegistration(1, 0);
  tk::RunFor(20);
  EXPECT_EQ(g_manager_heard, std::vector<std::string>{"gone1"});
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_ARMED);
  EXPECT_EQ(pd_BearerPeriod().bearer, PD_BEARER_HANDLE_NONE);
  EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_CLOSED);
  EXPECT_EQ(pd_SnBearerRecord(), nullptr);
}

TEST_F(BearerManagerTest, CreateThatFailsIsLoggedAndTheNextRegistrationRetries) {
  Start();
  g_conreq_fails = true;
  Registered();
  EXPECT_TRUE(tk::Logged(PD_BEARER_LOG_CREATE_FAILED));
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_ARMED);
  EXPECT_EQ(pd_BearerPeriod().trigger, PD_TRIGGER_NONE);
  Take();
  g_conreq_fails = false;
  Registered();
  EXPECT_EQ(Take(), (std::vector<std::string>{"ConReq", "add", "default 0"}));
  EXPECT_EQ(pd_BearerPeriod().state, PD_BEARER_WAITING);
}

TEST_F(BearerManagerTest, FifthDistinctClientStops) {
  Register(&Client<1>::kOps);
  Register(&Client<2>::kOps);
  Register(&Client<3>::kOps);
  Register(&Client<4>::kOps);
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] { pd_BearerClientRegister(&Client<5>::kOps); }), PD_BEARER_FATAL_CLIENTS,
               4);
}

}  // namespace bearer_manager_test
