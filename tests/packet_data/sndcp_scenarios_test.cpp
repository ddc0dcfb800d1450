// SNDCP engine scenarios on the virtual clock: users connect through the
// user slots, contexts are established and released by the context
// procedures, user data goes out and comes in through the link slot. The
// registry is real but the CP task is not started: every send is caught on
// its way to the CP task and the test confirms it, by message, as the
// registry would. The packet data bearer is the landed one, held by its
// test taps: the SNDCP client's requests reach it, and the test plays its
// answers through the client's own call-back table.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/task.h"
#include "tests/packet_data/sndcp_fixture.h"

namespace sndcp_scenarios_test {

using namespace sndcp_fixture;
using Strings = std::vector<std::string>;

// Version 2, NSAPI 1, IPV4_DYNAMIC, DSUT 1, MDPCO Internal/NotScanning.
const Bytes kActivationReq1 = {0x02, 0x11, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00, 0x00};
class SndcpScenarioTest : public SndcpTest {
 protected:
  void SetUp() override {
    SndcpTest::SetUp();
    RunOnTask(TASK_PERS, [] { pd_ServiceReset(); });
    for (uint32_t c = 0; c < SNDCP_TRACE_CATEGORIES; ++c) Subscribe(c);
    g_lines.clear();
  }

  // User `expect` connects with its recorder; false when refused.
  static bool Connect(uint8_t expect) {
    bool ok = false;
    RunOnTask(TASK_PERS, [&] {
      uint8_t id = 0xFF;
      ok = sndcp_ConReq(kUsers[expect], &id);
      if (ok) {
        EXPECT_EQ(id, expect);
      }
    });
    return ok;
  }
  static void Disconnect(uint8_t clId) {
    RunOnTask(TASK_PERS, [clId] { sndcp_DisReq(clId); });
    tk::RunFor(10);
  }
  static void EstReq(uint8_t clId, uint8_t clHdl, uint16_t guard = 10, uint32_t selector = 1) {
    RunOnTask(TASK_PERS, [=] { sndcp_EstReq(SndcpEstReq{clId, clHdl, 1, 0, 1, selector, guard}); });
    tk::RunFor(10);
  }
  static void RelReq(uint8_t clId, uint8_t clHdl) {
    RunOnTask(TASK_PERS, [=] { sndcp_RelReq(SndcpRelReq{clId, clHdl}); });
    tk::RunFor(10);
  }
  static void Deny(uint32_t code, uint32_t n = 0) {
    RunOnTask(TASK_PERS, [=] {
      const DataAccessResult r{AccessToken(n), 1, code, 0, 0, 0, 0};
      Ops()->accessDone(&r);
    });
    tk::RunFor(10);
  }
  // Connects user 0, opens the engine and establishes its context (NSAPI 1
  // when none is in use): access granted, ActivationReq confirmed, Accept.
  void Establish(uint8_t clId = 0, uint32_t pdupm = 2, uint16_t guard = 10) {
    EstReq(clId, 7, guard);
    Grant();
    const size_t sent = g_sends.size() - 1;
    Confirm(sent);
    ReceivePdu(SNDCP_SAP_CONTROL, Accept(g_sends[sent].bytes[1] >> 4, pdupm));
  }
  static Strings Take() {
    Strings v = g_calls;
    g_calls.clear();
    return v;
  }
  static Strings Lines() {
    Strings v = g_lines;
    g_lines.clear();
    return v;
  }
  static SndcpProcView Proc() {
    SndcpProcView v{};
    RunOnTask(TASK_PERS, [&] { v = sndcp_ProcTestView(); });
    return v;
  }
  static SndcpState State() {
    SndcpState s = SNDCP_STATE_CLOSED;
    RunOnTask(TASK_PERS, [&] { s = sndcp_StateGet(); });
    return s;
  }
  static Strings Access() {
    Strings v;
    RunOnTask(TASK_PERS, [&] { v = AccessCalls(); });
    return v;
  }
};

// ---- Users ----

TEST_F(SndcpScenarioTest, UsersGetZeroOneTwoAndTheFirstBringsTheEngineUp) {
  EXPECT_TRUE(Connect(0));
  EXPECT_NE(pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0), nullptr);
  EXPECT_NE(pd_ServiceEntryGet(SNDCP_SAP_USER_DATA, 0), nullptr);
  EXPECT_EQ(pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0)->task, static_cast<uint32_t>(TASK_PERS));
  EXPECT_EQ(sndcp_AccessTestHandle(), 0u);
  EXPECT_TRUE(Connect(1));
  EXPECT_TRUE(Connect(2));
  EXPECT_FALSE(Connect(0));  // a fourth
  Strings lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 12), "ConReq clId:");
  EXPECT_EQ(lines[2].rfind("ConReq clId:02 clAddr:", 0), 0u);
  EXPECT_EQ(lines[2].substr(lines[2].size() - 10), " Result:OK");
  EXPECT_EQ(lines[3].rfind("ConReq clId:NA clAddr:", 0), 0u);
  EXPECT_EQ(lines[3].substr(lines[3].size() - 12), " Result:FAIL");

  // User 0 leaves and a new user takes its id: nothing registered again.
  Disconnect(0);
  const DataServiceEntry before = *pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0);
  EXPECT_TRUE(Connect(0));
  EXPECT_EQ(pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0)->confirm, before.confirm);
  EXPECT_EQ(pd_DataBearerTestView().slots[1], nullptr);  // no second client
  EXPECT_EQ(Lines()[0], "DisReq clId:00 Result:OK");

  // A request for a user id that names no slot is traced and dropped.
  Open();
  RunOnTask(TASK_PERS, [] { sndcp_EstReq(SndcpEstReq{3, 9, 1, 0, 1, 1, 10}); });
  tk::RunFor(10);
  EXPECT_EQ(Lines(), (Strings{"State:IDLE",
                              "EstReq clId:03 clHdl:09 AddrType:IPV4_DYNAMIC IpAddr:000.000.000.000 "
                              "InterfaceType:INTERNAL"}));
  EXPECT_EQ(Proc().requests, 0u);
  EXPECT_TRUE(Access().empty());

  // A ConRsp with a non-zero snHdl is only logged; the trace subscriptions
  // are posted like the other requests.
  tk::ClearLogs();
  RunOnTask(TASK_PERS, [] {
    sndcp_ConRsp(SndcpConRsp{0, 1});
    sndcp_TraceStateSubscribe(SNDCP_TRACE_CLEAR, nullptr);
    EXPECT_TRUE(g_lines.empty());  // not yet applied
  });
  tk::RunFor(10);
  EXPECT_EQ(Lines(), (Strings{"ConRsp clId:00 snHdl:01"}));
  EXPECT_EQ(LogCount(SNDCP_LOG_CONRSP_VALUE), 1u);
  RunOnTask(TASK_PERS, [] { sndcp_StateSet(SNDCP_STATE_STANDBY); });
  EXPECT_TRUE(Lines().empty());  // the state category was cleared
}

// A bring-up whose step fails undoes the steps before it: the slot is free
// again and a later ConReq succeeds.
TEST_F(SndcpScenarioTest, BringUpFailureUndoesTheRegistrationsMade) {
  static constexpr DataClientOps kOther = {};
  struct Row {
    const char* name;
    uint32_t takenSap;     // a pair registered by someone else (0xFF: none)
    bool bearerFull;       // both bearer slots held by other clients
  } rows[] = {
      {"SAP 6 refused", SNDCP_SAP_CONTROL, false},
      {"SAP 0 refused after SAP 6", SNDCP_SAP_USER_DATA, false},
      {"client refused after both", 0xFF, true},
  };
  for (const Row& row : rows) {
    static const Row* r;
    r = &row;
    static uint8_t a, b;
    RunOnTask(TASK_PERS, [] {
      if (r->takenSap != 0xFF) {
        ASSERT_EQ(pd_ServiceRegister(r->takenSap, 0, TASK_PERS, nullptr, nullptr), 1u);
      }
      if (r->bearerFull) {
        ASSERT_EQ(pd_DataClientOpen(&kOther, &a), 1u);
        ASSERT_EQ(pd_DataClientOpen(&kOther, &b), 1u);
      }
    });
    EXPECT_FALSE(Connect(0)) << row.name;
    RunOnTask(TASK_PERS, [] {
      for (uint32_t sap : {SNDCP_SAP_CONTROL, SNDCP_SAP_USER_DATA})
        if (sap != r->takenSap) {
          EXPECT_EQ(pd_ServiceEntryGet(sap, 0), nullptr) << r->name << " sap " << sap;
        }
      EXPECT_FALSE(sndcp_UserValid(0)) << r->name;
      EXPECT_EQ(sndcp_AccessTestHandle(), SNDCP_ACCESS_UNREGISTERED) << r->name;
      // The obstacle goes; the next ConReq brings the engine up.
      if (r->takenSap != 0xFF) pd_ServiceUnregister(r->takenSap, 0);
      if (r->bearerFull) {
        pd_DataClientClose(a);
        pd_DataClientClose(b);
      }
    });
    tk::RunFor(10);
    EXPECT_TRUE(Connect(0)) << row.name;
    Disconnect(0);
    EXPECT_EQ(pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0), nullptr) << row.name;
  }
}

// ---- Establish ----

TEST_F(SndcpScenarioTest, EstablishAsksForAccessSendsTheActivationAndConfirmsTheContext) {
  ASSERT_TRUE(Connect(0));
  Open();
  Lines();
  EstReq(0, 7);
  EXPECT_EQ(Access(), (Strings{"AccessRequest 1 0"}));
  EXPECT_TRUE(g_sends.empty());
  Grant();
  ASSERT_EQ(g_sends.size(), 1u);
  EXPECT_EQ(g_sends[0].entry.sap, SNDCP_SAP_CONTROL);
  EXPECT_EQ(g_sends[0].entry.mfid, 0u);
  EXPECT_EQ(g_sends[0].entry.mode, 3u);
  EXPECT_EQ(g_sends[0].entry.key_ref, 0u);
  EXPECT_EQ(g_sends[0].bytes, kActivationReq1);
  EXPECT_EQ(Proc().state, 2u);
  Confirm(0);
  EXPECT_EQ(Proc().state, 3u);
  ReceivePdu(SNDCP_SAP_CONTROL, Accept(1));
  EXPECT_FALSE(Proc().exists);
  EXPECT_EQ(Take(), (Strings{"EstCnf 0 7 0 0 167838211 1500"}));  // and no ConInd
  EXPECT_EQ(State(), SNDCP_STATE_READY);
  const Strings want = {
      "EstReq clId:00 clHdl:07 AddrType:IPV4_DYNAMIC IpAddr:000.000.000.000 InterfaceType:INTERNAL",
      "State:READY",
      "LLCTxDataReq PDU:ActivationReq Version:02 NSAPI:01 NAT:IPV4_DYNAMIC IpAddr:000.000.000.000 "
      "DSUT:ALT_TRK_VOICE_AND_DATA UDPC:None IPHC:None TCPSS:00 UDPSS:00 MDPCO:Internal/NotScanning",
      "LLCRxDataInd PDU:ActivationAccept NSAPI:01 PDUPM:02 Ready:10secs Stdby:5mins NAT:IPV4_DYNAMIC "
      "IpAddr:010.001.002.003 IPHC:None TCPSS:00 UDPSS:00 MTU:1500 UDPC:None MDPCO:SLIP/NotScanning DAC:0x0000",
      "Context:CREATED NSAPI:01 clId:00 NAT:IPV4_DYNAMIC IpAddr:010.001.002.003 MTU:1500 PComp:NO_IP_COMP "
      "DComp:NO_DATA_COMP PDUPM:02",
      "EstCnf clId:00 clHdl:07 Result:OK IpAddr:010.001.002.003 MTU:1500",
  };
  EXPECT_EQ(Lines(), want);
  // The access control value of the accept went to the bearer.
  uint16_t dac = 0xFFFF;
  RunOnTask(TASK_PERS, [&] { dac = pd_DataAccessControlGet(); });
  EXPECT_EQ(dac, 0u);
  EXPECT_TRUE(Access().empty());
}

TEST_F(SndcpScenarioTest, EstablishRefusals) {
  enum How { kClosed, kGuard, kDenied, kDeniedCode1, kLinkFails, kReject, kSilence, kAllInUse };
  struct Row {
    const char* name;
    How how;
    uint32_t reason;
  } rows[] = {
      {"closed", kClosed, 0},          {"guard running", kGuard, 1},   {"access denied", kDenied, 2},
      {"access code 1", kDeniedCode1, 4}, {"link failure", kLinkFails, 3}, {"reject", kReject, 4},
      {"no answer", kSilence, 5},      {"all 14 in use", kAllInUse, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_sends.clear();
    RunOnTask(TASK_PERS, [] {
      sndcp_StateTestReset();
      sndcp_Init();
    });
    ASSERT_TRUE(Connect(0));
    if (row.how != kClosed) Open();
    if (row.how == kGuard) {
      // Another establish started less than its guard time ago.
      EstReq(0, 1, 30);
      Deny(0);
      Take();
    }
    if (row.how == kAllInUse) {
      RunOnTask(TASK_PERS, [] {
        for (uint32_t n = 1; n <= 14; ++n) sndcp_ContextCreate(0, Image(n, 1));
      });
    }
    EstReq(0, 5, 2);
    switch (row.how) {
      case kDenied: Deny(7); break;
      case kDeniedCode1: Deny(1); break;
      case kLinkFails:
        Grant();
        Confirm(0, 2);
        break;
      case kReject:
        Grant();
        Confirm(0);
        ReceivePdu(SNDCP_SAP_CONTROL, {0x31, 0x0B});
        break;
      case kSilence:
        Grant();
        Confirm(0);
        tk::RunFor(2000);  // the first guard expiry sends the request again
        Grant();
        ASSERT_EQ(g_sends.size(), 2u);
        EXPECT_EQ(g_sends[1].bytes, g_sends[0].bytes);
        Confirm(1);
        tk::RunFor(2000);
        break;
      default: break;
    }
    EXPECT_EQ(Take(), (Strings{"EstCnf 0 5 1 " + Dec(row.reason) + " 0 0"}));
    EXPECT_FALSE(Proc().exists);
    EXPECT_EQ(Proc().requests, 0u);
    if (row.how == kClosed || row.how == kGuard || row.how == kAllInUse) {
      EXPECT_TRUE(g_sends.empty());
      EXPECT_TRUE(Access().empty());
    }
    RunOnTask(TASK_PERS, [] { sndcp_ContextDestroyAll(0); });
    Disconnect(0);
  }
}

// The guard runs out while the activation still waits for channel access:
// it is started again, so the procedure that then waits for the air's
// answer is still timed (resent once, then NO_RESPONSE), not stranded.
TEST_F(SndcpScenarioTest, AGuardExpiryBeforeTheRequestWasSentKeepsTheProcedureTimed) {
  ASSERT_TRUE(Connect(0));
  Open();
  EstReq(0, 7, 1);
  tk::RunFor(1500);  // the first expiry: still waiting for access
  Grant();
  Confirm(0);
  EXPECT_EQ(Proc().state, 3u);
  tk::RunFor(1000);  // an expiry in state 3: the request goes again
  Grant();
  ASSERT_EQ(g_sends.size(), 2u);
  Confirm(1);
  tk::RunFor(1000);
  EXPECT_EQ(Take(), (Strings{"EstCnf 0 7 1 5 0 0"}));
  EXPECT_FALSE(Proc().exists);
}

// A grant made while the channel selection is held (scanning): MDPCO 8 +
// the interface, here INTERNAL.
TEST_F(SndcpScenarioTest, AGrantWithTheSelectionHeldMarksTheRequestScanning) {
  ASSERT_TRUE(Connect(0));
  Open();
  EstReq(0, 7);
  Grant(0, 1, 0, 1);
  ASSERT_EQ(g_sends.size(), 1u);
  Bytes want = kActivationReq1;
  want[9] = 0x09;
  EXPECT_EQ(g_sends[0].bytes, want);
  EXPECT_NE(Lines().back().find("MDPCO:Internal/Scanning"), std::string::npos);
}

// An accept that comes before the link confirmed the request: the
// transmission is abandoned, and the context is made at the confirm whatever
// the confirm says.
TEST_F(SndcpScenarioTest, AcceptBeforeTheLinkConfirmWaitsForTheConfirm) {
  for (uint32_t status : {0u, 2u}) {
    SCOPED_TRACE(status);
    g_sends.clear();
    RunOnTask(TASK_PERS, [] {
      sndcp_StateTestReset();
      sndcp_Init();
    });
    ASSERT_TRUE(Connect(0));
    Open();
    EstReq(0, 7);
    Grant();
    ReceivePdu(SNDCP_SAP_CONTROL, Accept(1));
    EXPECT_EQ(Proc().state, 4u);
    RunOnTask(TASK_PERS, [] {
      EXPECT_EQ(sndcp_UserDataTestView().linkState, 3u);  // cancel requested
      EXPECT_EQ(sndcp_ContextCount(), 0u);
    });
    EXPECT_TRUE(Take().empty());
    Confirm(0, status);
    EXPECT_EQ(Take(), (Strings{"EstCnf 0 7 0 0 167838211 1500"}));
    RunOnTask(TASK_PERS, [] { EXPECT_EQ(sndcp_ContextExists(1), 1u); });
    RunOnTask(TASK_PERS, [] { sndcp_ContextDestroyAll(0); });
    Disconnect(0);
  }
}

// The first NSAPI after start is 1; the counter stays on the last one
// taken, so a released NSAPI is taken again; it wraps after 14.
TEST_F(SndcpScenarioTest, NsapiAllocationIsCyclicFromTheCounter) {
  ASSERT_TRUE(Connect(0));
  ASSERT_TRUE(Connect(1));
  Open();
  auto establish = [this](uint8_t clId) {
    Establish(clId, 2, 1);
    tk::RunFor(1100);  // past the guard time
    return static_cast<uint32_t>(g_sends.back().bytes[1] >> 4);
  };
  EXPECT_EQ(establish(0), 1u);
  EXPECT_EQ(Proc().nsapiCounter, 1u);
  EXPECT_EQ(establish(0), 1u);  // the same user again: its first context went first
  EXPECT_EQ(establish(1), 2u);
  RunOnTask(TASK_PERS, [] {
    for (uint32_t n = 3; n <= 14; ++n) sndcp_ContextCreate(0, Image(n, 2));
    sndcp_ContextDestroy(0, 1);
  });
  EXPECT_EQ(establish(0), 1u);  // from 2, past 3..14, wrapped
  EXPECT_EQ(Proc().nsapiCounter, 1u);
}

// ---- Release ----

TEST_F(SndcpScenarioTest, ReleaseAnswersAtOnceOrAfterTheChannelRelease) {
  ASSERT_TRUE(Connect(0));
  ASSERT_TRUE(Connect(1));
  Open();
  Establish(0, 2, 1);
  tk::RunFor(1100);
  Establish(1, 2, 1);
  Take();
  Lines();
  // Another context stays: RelCnf at once, no channel release.
  RelReq(0, 3);
  EXPECT_EQ(Take(), (Strings{"RelCnf 0 3"}));
  EXPECT_TRUE(Access().empty());
  // The last one: the channel release carries sequence 1; RelCnf follows
  // its confirmation (the bearer, holding nothing, confirms at once).
  RunOnTask(TASK_PERS, [] {
    sndcp_RelReqHandle(SndcpRelReq{1, 4});
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(AccessCalls(), (Strings{"ChannelRelease"}));
    SndcpAccessRecordView v[1];
    ASSERT_EQ(sndcp_AccessTestRecords(v, 1), 1u);
  });
  tk::RunFor(10);
  EXPECT_EQ(Take(), (Strings{"RelCnf 1 4"}));
  EXPECT_TRUE(Access().empty());
  EXPECT_EQ(Proc().requests, 0u);
  EXPECT_EQ(State(), SNDCP_STATE_IDLE);
  const Strings lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "RelCnf clId:01 clHdl:04 Result:OK"), lines.end());
  EXPECT_EQ(g_sends.size(), 2u);  // no DeactivationReq
}

TEST_F(SndcpScenarioTest, ActivationCommandDeactivatesWithoutAGuardTimer) {
  ASSERT_TRUE(Connect(0));
  Open();
  Establish(0, 2, 1);
  tk::RunFor(1100);
  Take();
  ASSERT_FALSE(sndcp_GuardTimerRunning());
  ReceivePdu(SNDCP_SAP_USER_DATA, {0x12, 0x11, 0x00, 0x0A, 0x01, 0x02, 0x03});
  EXPECT_EQ(Access(), (Strings{"AccessRequest 0 1"}));
  Grant();
  ASSERT_EQ(g_sends.size(), 2u);
  EXPECT_EQ(g_sends[1].bytes, (Bytes{0x21, 0x01}));
  EXPECT_EQ(g_sends[1].entry.mode, 3u);
  EXPECT_FALSE(sndcp_GuardTimerRunning());
  Confirm(1);
  EXPECT_EQ(Take(), (Strings{"ConInd 0 0 0 0 0"}));
  EXPECT_FALSE(Proc().exists);
  RunOnTask(TASK_PERS, [] { EXPECT_EQ(sndcp_ContextCount(), 0u); });
}

// A deactivation whose access or transmission fails still destroys the
// context and completes.
TEST_F(SndcpScenarioTest, AFailedDeactivationStillDestroysTheContext) {
  for (bool accessFails : {true, false}) {
    SCOPED_TRACE(accessFails);
    g_sends.clear();
    RunOnTask(TASK_PERS, [] {
      sndcp_StateTestReset();
      sndcp_Init();
    });
    ASSERT_TRUE(Connect(0));
    Open();
    Establish();
    Take();
    ReceivePdu(SNDCP_SAP_USER_DATA, {0x12, 0x11, 0x00, 0x0A, 0x01, 0x02, 0x03});
    if (accessFails) {
      Deny(3);
    } else {
      Grant();
      Confirm(g_sends.size() - 1, 2);
    }
    EXPECT_EQ(Take(), (Strings{"ConInd 0 0 0 0 0"}));
    EXPECT_FALSE(Proc().exists);
    Disconnect(0);
  }
}

// ---- User data ----

TEST_F(SndcpScenarioTest, UserDataGoesOutByPriorityWithItsHeader) {
  for (uint8_t u = 0; u < 3; ++u) ASSERT_TRUE(Connect(u));
  Open();
  const uint32_t pdupm[3] = {2, 5, 5};
  for (uint8_t u = 0; u < 3; ++u) {
    Establish(u, pdupm[u], 1);
    tk::RunFor(1100);
  }
  // The channel given up: the activations' block on user data goes.
  RunOnTask(TASK_PERS, [] { sndcp_Unblock(SNDCP_BLOCK_USER_DATA); });
  Take();
  g_sends.clear();
  // A transmission of user 2 in progress while the three requests come.
  static ByteStream* streams[4];
  RunOnTask(TASK_PERS, [] {
    for (uint8_t i = 0; i < 4; ++i) streams[i] = Datagram({static_cast<uint8_t>(0xA0 + i)});
    sndcp_TxDataReq(SndcpTxDataReq{2, streams[3]});
    sndcp_TxDataReq(SndcpTxDataReq{0, streams[0]});
    sndcp_TxDataReq(SndcpTxDataReq{1, streams[1]});
    sndcp_TxDataReq(SndcpTxDataReq{2, streams[2]});
  });
  tk::RunFor(10);
  // One grant after another: a confirmed grant gives CUserData with PComp
  // and DComp (delivery mode 3), an unconfirmed one UUserData (mode 0).
  Grant(0, 1, 0x55);
  Confirm(0);
  for (size_t i = 1; i <= 3; ++i) {
    Grant(0, i == 3 ? 0 : 1);
    Confirm(i);
  }
  ASSERT_EQ(g_sends.size(), 4u);
  // NSAPIs: user 0 has 1, user 1 has 2, user 2 has 3.
  EXPECT_EQ(g_sends[0].bytes, (Bytes{0x53, 0x00, 0xA3}));
  EXPECT_EQ(g_sends[0].entry.mode, 3u);
  EXPECT_EQ(g_sends[0].entry.key_ref, 0x55u);
  EXPECT_EQ(g_sends[0].entry.sap, SNDCP_SAP_USER_DATA);
  EXPECT_EQ(g_sends[1].bytes, (Bytes{0x52, 0x00, 0xA1}));  // PDUPM 5, first come
  EXPECT_EQ(g_sends[2].bytes, (Bytes{0x53, 0x00, 0xA2}));  // PDUPM 5
  EXPECT_EQ(g_sends[3].bytes, (Bytes{0x41, 0x00, 0xA0}));  // PDUPM 2, unconfirmed grant
  EXPECT_EQ(g_sends[3].entry.mode, 0u);
  EXPECT_EQ(Take(), (Strings{"TxDataCnf 2 0", "TxDataCnf 1 0", "TxDataCnf 2 0", "TxDataCnf 0 0"}));
  // Each stream came back as it was given.
  RunOnTask(TASK_PERS, [] {
    for (uint8_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Contents(streams[i]), (Bytes{static_cast<uint8_t>(0xA0 + i)}));
      sys_StreamFree(streams[i]);
    }
  });
  const Strings lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "LLCTxDataReq PDU:UUserData NSAPI:01 PComp:NO_IP_COMP DComp:NO_DATA_COMP"),
            lines.end());
}

TEST_F(SndcpScenarioTest, ThePduMayFillTheMtuButNotOneOctetMore) {
  ASSERT_TRUE(Connect(0));
  Open();
  Establish();
  RunOnTask(TASK_PERS, [] { sndcp_Unblock(SNDCP_BLOCK_USER_DATA); });
  Take();
  g_sends.clear();
  static ByteStream* big;
  static ByteStream* fits;
  RunOnTask(TASK_PERS, [] {
    big = Datagram(Bytes(1501, 0x11));
    fits = Datagram(Bytes(1500, 0x22));
    sndcp_TxDataReq(SndcpTxDataReq{0, big});
  });
  tk::RunFor(10);
  EXPECT_EQ(Take(), (Strings{"TxDataCnf 0 1"}));
  EXPECT_TRUE(Access().empty());  // refused before channel access
  RunOnTask(TASK_PERS, [] { sndcp_TxDataReq(SndcpTxDataReq{0, fits}); });
  tk::RunFor(10);
  Grant();
  ASSERT_EQ(g_sends.size(), 1u);
  EXPECT_EQ(g_sends[0].bytes.size(), 1502u);
  Confirm(0);
  EXPECT_EQ(Take(), (Strings{"TxDataCnf 0 0"}));
  RunOnTask(TASK_PERS, [] {
    sys_StreamFree(big);
    sys_StreamFree(fits);
  });
}

// A busy link (status 3) puts the stream back at the head, ahead of higher
// priority, and holds everything until the link says go on.
TEST_F(SndcpScenarioTest, ABusyLinkPutsTheStreamBackAndBlocksUntilUnblocked) {
  ASSERT_TRUE(Connect(0));
  ASSERT_TRUE(Connect(1));
  Open();
  Establish(0, 2, 1);
  tk::RunFor(1100);
  Establish(1, 9, 1);
  RunOnTask(TASK_PERS, [] { sndcp_Unblock(SNDCP_BLOCK_USER_DATA); });
  Take();
  g_sends.clear();
  static ByteStream* low;
  static ByteStream* high;
  RunOnTask(TASK_PERS, [] {
    low = Datagram({1});
    high = Datagram({2});
    sndcp_TxDataReq(SndcpTxDataReq{0, low});
  });
  tk::RunFor(10);
  Grant();
  RunOnTask(TASK_PERS, [] { sndcp_TxDataReq(SndcpTxDataReq{1, high}); });
  tk::RunFor(10);
  Confirm(0, 3);
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(Proc().jobsBlocked);
  RunOnTask(TASK_PERS, [] {
    EXPECT_EQ(sndcp_UserDataTestView().pending, 2u);
    EXPECT_FALSE(sndcp_TxActive());
  });
  tk::RunFor(100);
  EXPECT_TRUE(Access().empty());  // nothing starts while blocked
  // Link status 0 unblocks context jobs: the busy stream goes first.
  RunOnTask(TASK_PERS, [] { Ops()->linkStatus(0); });
  tk::RunFor(10);
  Grant();
  ASSERT_EQ(g_sends.size(), 2u);
  EXPECT_EQ(g_sends[1].bytes, (Bytes{0x51, 0x00, 1}));
  Confirm(1);
  Grant();
  Confirm(2);
  EXPECT_EQ(Take(), (Strings{"TxDataCnf 0 0", "TxDataCnf 1 0"}));
  RunOnTask(TASK_PERS, [] {
    sys_StreamFree(low);
    sys_StreamFree(high);
  });
}

// The Ready timer runs out around a send: the send is never lost. Data that
// waits for its access when the timer runs out keeps the channel (no
// release; the timer starts again). Data handed over while the release is
// under way waits for the release's answer and then asks for the channel
// again (the bearer refuses an access while it releases).
TEST_F(SndcpScenarioTest, ASendAroundTheReadyTimersEndIsKept) {
  ASSERT_TRUE(Connect(0));
  Open();
  Establish();
  RunOnTask(TASK_PERS, [] { sndcp_Unblock(SNDCP_BLOCK_USER_DATA); });
  Take();
  g_sends.clear();
  static ByteStream* first;
  static ByteStream* second;
  RunOnTask(TASK_PERS, [] {
    first = Datagram({0xC1});
    second = Datagram({0xC2});
    sndcp_TxDataReq(SndcpTxDataReq{0, first});
  });
  tk::RunFor(10);
  EXPECT_EQ(Access(), (Strings{"AccessRequest 0 1"}));
  tk::RunFor(10000);  // the Accept's Ready time (10 s) runs out
  EXPECT_EQ(Access(), (Strings{"AccessRequest 0 1"}));
  RunOnTask(TASK_PERS, [] { EXPECT_TRUE(sndcp_TimingView().readyRunning); });
  Grant();
  Confirm(0);
  EXPECT_EQ(Take(), (Strings{"TxDataCnf 0 0"}));
  EXPECT_EQ(State(), SNDCP_STATE_READY);
  // Idle for the Ready time (1 s from here): the release is asked. The
  // second datagram is handed over on the turn of the PERS task that the
  // expiry waits behind, so it arrives while the release is under way.
  RunOnTask(TASK_PERS, [] { sndcp_ReadyTimerSet(1); });
  tk::RunFor(990);
  static bool blockedBehindRelease;
  blockedBehindRelease = false;
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    sys_TaskDelayMs(20);
    sndcp_TxDataReq(SndcpTxDataReq{0, second});
    sys_PostCallNoArgs(TASK_PERS, [](void*) {
      blockedBehindRelease = AccessCalls() == Strings{"ChannelRelease"} && sndcp_ProcTestView().dataBlocked == 1 &&
                             sndcp_UserDataTestView().pending == 1;
    });
  });
  tk::RunFor(30);
  EXPECT_TRUE(blockedBehindRelease);
  tk::RunFor(10);
  // Released (STANDBY); the datagram asks for the channel again and goes.
  EXPECT_EQ(Access(), (Strings{"AccessRequest 0 1"}));
  EXPECT_EQ(State(), SNDCP_STATE_STANDBY);
  Grant();
  ASSERT_EQ(g_sends.size(), 2u);
  EXPECT_EQ(g_sends[1].bytes, (Bytes{0x51, 0x00, 0xC2}));
  Confirm(1);
  EXPECT_EQ(Take(), (Strings{"TxDataCnf 0 0"}));
  RunOnTask(TASK_PERS, [] {
    sys_StreamFree(first);
    sys_StreamFree(second);
  });
}

TEST_F(SndcpScenarioTest, ReceivedUserDataReachesItsUserOrIsDiscarded) {
  ASSERT_TRUE(Connect(0));
  Open();
  Establish();
  Take();
  g_releases.clear();
  Lines();
  ReceivePdu(SNDCP_SAP_USER_DATA, {0x51, 0x00, 0xDE, 0xAD});
  ASSERT_EQ(Take(), (Strings{"RxDataInd 0"}));
  ASSERT_EQ(g_rx_streams.size(), 1u);
  ByteStream* got = g_rx_streams[0];
  RunOnTask(TASK_PERS, [got] { EXPECT_EQ(Contents(got), (Bytes{0xDE, 0xAD})); });
  EXPECT_TRUE(g_releases.empty());  // waits for the user
  RunOnTask(TASK_PERS, [got] { sndcp_RxDataRsp(SndcpRxDataRsp{0, got}); });
  tk::RunFor(10);
  ASSERT_EQ(g_releases.size(), 1u);
  EXPECT_EQ(g_releases[0].datagram, got);
  EXPECT_EQ(g_releases[0].flag, 0u);

  // RFC 1144 compression, no context, a broken header: back with flag 1.
  for (const Bytes& pdu : {Bytes{0x51, 0x10, 1}, Bytes{0x51, 0x20, 1}, Bytes{0x59, 0x00, 1}, Bytes{0x51}}) {
    g_releases.clear();
    ReceivePdu(SNDCP_SAP_USER_DATA, pdu);
    ASSERT_EQ(g_releases.size(), 1u);
    EXPECT_EQ(g_releases[0].flag, 1u);
  }
  EXPECT_TRUE(Take().empty());
  const Strings lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "LLCRxDataInd PDU:CUserData NSAPI:01 PComp:RFC1144_NON_COMP_IP DComp:NO_DATA_COMP"),
            lines.end());
}

TEST_F(SndcpScenarioTest, AConfirmForAnotherStreamFreesThatStream) {
  ASSERT_TRUE(Connect(0));
  RunOnTask(TASK_PERS, [] {
    const uint32_t live = sys_HeapLiveBlocks();
    sndcp_LinkConfirm(Datagram({1, 2}), 0);  // no PDU outstanding
    ByteStream* mine = sndcp_DeactivationReqEncode(1, 1);
    sndcp_LinkTransmit(SndcpLinkTxRequest{0, SNDCP_SAP_CONTROL, 0, 3, 0, mine, nullptr});
    sndcp_LinkConfirm(Datagram({3}), 0);  // not the slot's
    EXPECT_TRUE(sndcp_LinkTxBusy());
    sndcp_LinkConfirm(mine, 0);
    EXPECT_FALSE(sndcp_LinkTxBusy());
    sys_StreamFree(mine);
    EXPECT_EQ(sys_HeapLiveBlocks(), live);
  });
}

// ---- Channel-access client ----

TEST_F(SndcpScenarioTest, AnActivationAnswerBlocksUserDataUntilAReleaseOrAStatus) {
  ASSERT_TRUE(Connect(0));
  Open();
  Establish();
  EXPECT_TRUE(Proc().dataBlocked);
  RunOnTask(TASK_PERS, [] { Ops()->tornDown(4); });  // a status: unblocks, READY_ROAMING
  tk::RunFor(10);
  EXPECT_FALSE(Proc().dataBlocked);
  EXPECT_EQ(State(), SNDCP_STATE_READY_ROAMING);
  // Status 2: IDLE, every context gone with its ConInd.
  RunOnTask(TASK_PERS, [] { Ops()->tornDown(2); });
  tk::RunFor(10);
  EXPECT_EQ(State(), SNDCP_STATE_IDLE);
  EXPECT_EQ(Take(), (Strings{"EstCnf 0 7 0 0 167838211 1500", "ConInd 0 0 0 0 0"}));
  // A failed answer neither blocks nor enters READY, but completes.
  tk::RunFor(10000);  // past the guard time
  EstReq(0, 8);
  Deny(5);
  EXPECT_FALSE(Proc().dataBlocked);
  EXPECT_EQ(State(), SNDCP_STATE_IDLE);
  EXPECT_EQ(Take(), (Strings{"EstCnf 0 8 1 2 0 0"}));
  // A data access answer (a context's NSAPI) does not block either.
  RunOnTask(TASK_PERS, [] { sndcp_ContextCreate(0, Image(4, 0)); });
  RunOnTask(TASK_PERS, [] {
    sndcp_StateSet(SNDCP_STATE_STANDBY);
    sndcp_AccessRequest(0, 0, 4, nullptr);
  });
  Grant();
  EXPECT_FALSE(Proc().dataBlocked);
  EXPECT_EQ(State(), SNDCP_STATE_READY);
  // The channel's release confirm unblocks and leaves READY.
  RunOnTask(TASK_PERS, [] {
    sndcp_Block(SNDCP_BLOCK_USER_DATA);
    sndcp_ChannelRelease(0, nullptr);
    EXPECT_EQ(sndcp_ProcTestView().dataBlocked, 1u);
  });
  tk::RunFor(10);
  EXPECT_FALSE(Proc().dataBlocked);
  EXPECT_EQ(State(), SNDCP_STATE_STANDBY);
}

TEST_F(SndcpScenarioTest, IndicationsFromTheBearer) {
  ASSERT_TRUE(Connect(0));
  Open();
  // Bearer up (slot 2): READY, and the hold acknowledged.
  RunOnTask(TASK_PERS, [] { Ops()->bearerUp(); });
  tk::RunFor(10);
  EXPECT_EQ(State(), SNDCP_STATE_READY);
  EXPECT_EQ(pd_DataHoldFlag(0), 1u);
  // Link status (slot 8): 1 stops the Ready timer, 2 restarts it.
  RunOnTask(TASK_PERS, [] { Ops()->linkStatus(1); });
  tk::RunFor(10);
  EXPECT_FALSE(sndcp_TimingView().readyRunning);
  RunOnTask(TASK_PERS, [] { Ops()->linkStatus(2); });
  tk::RunFor(10);
  EXPECT_TRUE(sndcp_TimingView().readyRunning);
  RunOnTask(TASK_PERS, [] {
    Ops()->linkStatus(3);
    Ops()->linkStatus(4);
  });
  tk::RunFor(10);
  EXPECT_EQ(State(), SNDCP_STATE_READY);
  // Registration changed (slot 7, value 0): STANDBY, and standby asked for
  // with nothing pending.
  RunOnTask(TASK_PERS, [] { sndcp_ContextCreate(0, Image(1, 0)); });
  RunOnTask(TASK_PERS, [] { Ops()->registrationChanged(); });
  tk::RunFor(10);
  EXPECT_EQ(State(), SNDCP_STATE_STANDBY);
  EXPECT_EQ(Access(), (Strings{"AccessStandby 0 0"}));
}

// Slot 6: a data channel offer is refused only for a non-zero NSAPI without
// a context; SNDCP answers as client 0 even with another client open.
TEST_F(SndcpScenarioTest, DataChannelOffersAreAnsweredByNsapi) {
  ASSERT_TRUE(Connect(0));
  static constexpr DataClientOps kOther = {};
  static uint8_t other;
  RunOnTask(TASK_PERS, [] {
    ASSERT_EQ(pd_DataClientOpen(&kOther, &other), 1u);
    sndcp_ContextCreate(0, Image(5, 0));
  });
  EXPECT_EQ(other, 1u);
  static std::vector<uint32_t> answers;
  answers.clear();
  for (uint8_t options : {0x10, 0x15, 0x13}) {
    RunOnTask(TASK_PERS, [options] {
      pd_DataConfirmOffer([](uint32_t refused) { answers.push_back(refused); }, options);
    });
    tk::RunFor(10);
  }
  EXPECT_EQ(answers, (std::vector<uint32_t>{0, 0, 1}));
  RunOnTask(TASK_PERS, [] { pd_DataClientClose(other); });
}

TEST_F(SndcpScenarioTest, UnexpectedIndicationValuesStopTheRadio) {
  ASSERT_TRUE(Connect(0));
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] { sndcp_AccessLinkInd(5); }), 8, 5);
}
TEST_F(SndcpScenarioTest, AStandbyIndicationOtherThanZeroStopsTheRadio) {
  ASSERT_TRUE(Connect(0));
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] { sndcp_AccessStandbyInd(1); }), 7, 1);
}
TEST_F(SndcpScenarioTest, AnOfferWhoseSecondWordIsNotOneStopsTheRadio) {
  ASSERT_TRUE(Connect(0));
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] { sndcp_AccessNsapiQuery(nullptr, 2, 1); }), 6, 2);
}

TEST_F(SndcpScenarioTest, LateAndUnknownAnswersCallNobody) {
  ASSERT_TRUE(Connect(0));
  Open();
  EstReq(0, 7);
  static uint32_t token;
  // The late answer frees its record and completes nothing.
  RunOnTask(TASK_PERS, [] {
    token = AccessToken();
    sndcp_AccessDropAll();
    sndcp_AccessResultDone(token, 0, 0, 1, 0, 0, 0);
    EXPECT_TRUE(AccessCalls().empty());
  });
  EXPECT_EQ(Proc().state, 1u);
  EXPECT_TRUE(g_sends.empty());
  // A token that names no record is logged and dropped.
  tk::ClearLogs();
  RunOnTask(TASK_PERS, [] {
    sndcp_AccessResultDone(token, 0, 0, 1, 0, 0, 0);
    sndcp_ChannelReleaseDone(0xBAD);
  });
  EXPECT_EQ(LogCount(SNDCP_LOG_ACCESS_TOKEN), 2u);
  EXPECT_EQ(LogCount(SNDCP_LOG_ACCESS_EMPTY), 1u);

  // Records nobody answers any more (the client closed) go after the stop.
  RunOnTask(TASK_PERS, [] {
    sndcp_AccessRequest(0, 0, 4, nullptr);  // the held bearer never answers
    EXPECT_EQ(AccessCalls(), (Strings{"AccessRequest 0 4"}));
    sndcp_AccessUnregister();
    sndcp_AccessDropAll();
  });
  tk::RunFor(10);
  EXPECT_TRUE(Access().empty());
}

// ---- Stop when idle ----

// The last user leaves while its activation's PDU is with the link: the
// engine stays up (stopping would leave the PDU to a confirm no SAP takes)
// and stops when the procedure ends.
TEST_F(SndcpScenarioTest, TheLastUserLeavingDuringAnActivationStopsTheEngineWhenItEnds) {
  ASSERT_TRUE(Connect(0));
  Open();
  EstReq(0, 7);
  Grant();
  ASSERT_EQ(Proc().state, 2u);
  Disconnect(0);
  EXPECT_TRUE(sndcp_EngineTestUp());
  Confirm(0, 2);
  EXPECT_FALSE(Proc().exists);
  EXPECT_FALSE(sndcp_EngineTestUp());
  EXPECT_EQ(pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0), nullptr);
  EXPECT_TRUE(Take().empty());  // nobody to tell
}

// Run twice: the second run, on an engine that stopped once, must leave the
// heap exactly as it found it (the first warms the services' one-time
// blocks up).
TEST_F(SndcpScenarioTest, TheLastUserWithDataInFlightStopsTheEngineAtItsConfirm) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    g_sends.clear();
    g_releases.clear();
    static bool check;
    check = run == 1;
    static uint32_t live;
    RunOnTask(TASK_PERS, [] { live = sys_HeapLiveBlocks(); });
    ASSERT_TRUE(Connect(0));
    Open();
    Establish();
    RunOnTask(TASK_PERS, [] { sndcp_Unblock(SNDCP_BLOCK_USER_DATA); });
    Take();
    static ByteStream* sent;
    static ByteStream* queued;
    RunOnTask(TASK_PERS, [] {
      sent = Datagram(Bytes(40, 0x45));
      queued = Datagram({7});
      sndcp_TxDataReq(SndcpTxDataReq{0, sent});
    });
    tk::RunFor(10);
    Grant();
    RunOnTask(TASK_PERS, [] { sndcp_TxDataReq(SndcpTxDataReq{0, queued}); });
    tk::RunFor(10);
    // The last user leaves while its PDU waits for the link: the PDU is
    // abandoned, the queued one freed, and the engine stays up.
    Disconnect(0);
    EXPECT_TRUE(sndcp_EngineTestUp());
    RunOnTask(TASK_PERS, [] {
      EXPECT_EQ(sndcp_UserDataTestView().txState, 6u);
      EXPECT_EQ(sndcp_UserDataTestView().pending, 0u);
    });
    EXPECT_NE(pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0), nullptr);
    // Its confirm finds the user gone: the engine stops, in order.
    Confirm(g_sends.size() - 1, 4);
    EXPECT_FALSE(sndcp_EngineTestUp());
    EXPECT_EQ(pd_ServiceEntryGet(SNDCP_SAP_CONTROL, 0), nullptr);
    EXPECT_EQ(pd_ServiceEntryGet(SNDCP_SAP_USER_DATA, 0), nullptr);
    EXPECT_EQ(pd_DataBearerTestView().slots[0], nullptr);
    EXPECT_EQ(sndcp_AccessTestHandle(), SNDCP_ACCESS_UNREGISTERED);
    EXPECT_EQ(State(), SNDCP_STATE_CLOSED);
    EXPECT_TRUE(Take().empty());
    tk::RunFor(100);
    RunOnTask(TASK_PERS, [] {
      // The CP task is not started: it is played here, taking the received
      // datagrams the engine gave back.
      for (const Release& r : g_releases) sys_StreamFree(r.datagram);
      g_releases.clear();
      sys_TimerFreeDeleted();
      const SndcpProcView p = sndcp_ProcTestView();
      EXPECT_FALSE(p.exists);
      EXPECT_EQ(p.requests + p.jobs, 0u);
      if (check) {
        EXPECT_EQ(sys_HeapLiveBlocks(), live);
      }
    });
  }
}

}  // namespace sndcp_scenarios_test
