// SNDCP context table, trace lines and engine state on a booted radio: the
// table's life in the heap and its lookups, every trace line byte for byte
// (the sink frees each, so a leaked line shows on the heap), and the state
// transitions with the Ready and Standby timers on the virtual clock.
#include <gtest/gtest.h>

#include "core/task.h"
#include "tests/packet_data/sndcp_fixture.h"

namespace sndcp_engine_test {

using namespace sndcp_fixture;
using Strings = std::vector<std::string>;

class SndcpEngineTest : public SndcpTest {
 protected:
  void SetUp() override {
    SndcpTest::SetUp();
    Occupy();
  }
};

// ---- Context table ----

TEST_F(SndcpEngineTest, TableLivesFromTheFirstCreateToTheLastRelease) {
  RunOnTask(TASK_PERS, [] {
    const uint32_t live = sys_HeapLiveBlocks();
    sndcp_StateSet(SNDCP_STATE_STANDBY);
    SndcpContext a = Image(5, 1);
    a.ApnLen = 2;
    a.Apn = static_cast<uint8_t*>(sys_Malloc(2));
    a.PcoLen = 1;
    a.Pco = static_cast<uint8_t*>(sys_Malloc(1));
    sndcp_ContextCreate(1, a);
    sndcp_ContextCreate(0, Image(6, 2));
    EXPECT_EQ(sys_HeapLiveBlocks(), live + 3);  // the table and the entry's two blocks
    EXPECT_EQ(g_calls, (Strings{"ConInd 1 0 1 167838211 1500"}));

    uint32_t nsapi = 0;
    uint8_t clId = 0, index = 0;
    EXPECT_EQ(sndcp_ContextNsapiOfUser(2, &nsapi), 1u);
    EXPECT_EQ(nsapi, 6u);
    EXPECT_EQ(sndcp_ContextUserOfNsapi(5, &clId), 1u);
    EXPECT_EQ(clId, 1);
    EXPECT_EQ(sndcp_ContextFindByNsapi(6, &index), 1u);
    EXPECT_EQ(index, 1);
    uint16_t mtu = 0;
    uint32_t pcomp = 9, dcomp = 9, pdupm = 0;
    EXPECT_EQ(sndcp_ContextParamsOfUser(1, &nsapi, &mtu, &pcomp, &dcomp, &pdupm), 1u);
    EXPECT_EQ((std::vector<uint32_t>{nsapi, mtu, pcomp, dcomp, pdupm}), (std::vector<uint32_t>{5, 1500, 0, 0, 2}));
    EXPECT_EQ(sndcp_ContextUserHasOne(0), 0u);

    // A non-zero inUse other than 1 counts, but no lookup sees it.
    sndcp_ContextTableView()[1].inUse = 2;
    EXPECT_EQ(sndcp_ContextCount(), 2u);
    EXPECT_EQ(sndcp_ContextExists(6), 0u);
    EXPECT_EQ(sndcp_ContextUserHasOne(2), 0u);
    sndcp_ContextTableView()[1].inUse = 1;

    g_calls.clear();
    sndcp_ContextDestroyAndRelease(0, 5);  // notify clear: nothing to the user
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(sys_HeapLiveBlocks(), live + 1);
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_STANDBY);
    sndcp_ContextDestroyForUser(2, 1);  // no blocks to free; the table goes, the engine idles
    EXPECT_EQ(g_calls, (Strings{"ConInd 2 0 0 0 0"}));
    EXPECT_EQ(sys_HeapLiveBlocks(), live);
    EXPECT_EQ(sndcp_ContextTableView(), nullptr);
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_IDLE);
    EXPECT_EQ(sndcp_ContextExists(5), 0u);
    EXPECT_EQ(sndcp_ContextAnyInUse(), 0u);

    sndcp_ContextCreate(0, Image(7, 0));  // a fresh table: every other entry free
    for (uint32_t i = 1; i < SNDCP_CONTEXTS; ++i) EXPECT_EQ(sndcp_ContextTableView()[i].inUse, 0u);
    sndcp_ContextDestroy(1, 9);  // no such context: nothing sent
    EXPECT_EQ(g_calls.size(), 1u);
    sndcp_ContextDestroyAll(0);
    EXPECT_EQ(sys_HeapLiveBlocks(), live);
  });
}

TEST_F(SndcpEngineTest, AFifteenthContextStopsTheRadio) {
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] {
                 for (uint32_t n = 1; n <= SNDCP_CONTEXTS + 1; ++n) sndcp_ContextCreate(0, Image(n, 0));
               }),
               SNDCP_CONTEXTS, 15);
}

TEST_F(SndcpEngineTest, SupportedVersions) {
  EXPECT_EQ(sndcp_IsSupportedVersion(0), 0u);
  EXPECT_EQ(sndcp_IsSupportedVersion(1), 1u);
  EXPECT_EQ(sndcp_IsSupportedVersion(2), 1u);
  EXPECT_EQ(sndcp_IsSupportedVersion(3), 0u);
}

// ---- Trace ----

TEST_F(SndcpEngineTest, TraceLinesByteForByte) {
  for (uint32_t c = 0; c < SNDCP_TRACE_CATEGORIES; ++c) Subscribe(c);
  RunOnTask(TASK_PERS, [] {
    const uint32_t live = sys_HeapLiveBlocks();
    SndcpContext c = Image(1, 0);
    sndcp_TraceContextCreated(c);
    sndcp_TraceContextDestroyed(5);
    sndcp_TraceState(SNDCP_STATE_READY);
    sndcp_TraceConReq(1, 123, reinterpret_cast<void*>(uintptr_t{0x12345678ABCDEF01}));
    sndcp_TraceConReq(0, 0, nullptr);
    sndcp_TraceDisReq(2);
    sndcp_TraceEstReq(1, 123, 0, 0x0A000001, 3);
    sndcp_TraceEstCnf(1, 4, 0, 0x0A000001, 296, 0);
    sndcp_TraceEstCnf(1, 4, 1, 0, 0, 6);
    sndcp_TraceRelReq(1, 4);
    sndcp_TraceRelCnf(1, 4);
    sndcp_TraceConInd(2, SndcpConInd{0, 1, 0xC0A80001, 1500});
    sndcp_TraceConRsp(2, 0);
    sndcp_TraceDeactivationReq(true, SndcpDeactivationPdu{3, 1});
    sndcp_TraceDeactivationReq(false, SndcpDeactivationPdu{0, 0});
    sndcp_TraceReject(SndcpRejectPdu{1, 11});
    sndcp_TraceUserData(true, SndcpUserDataHeader{1, 3, 0, 0});
    sndcp_TraceUserData(false, SndcpUserDataHeader{0, 3, 1, 0});
    SndcpAcceptPdu a{1, 2, 6, 4, 1, 0x0A010203, 0, 0, 0, 7, 0, 2, 0xBEEF, 0, nullptr, 0, nullptr};
    sndcp_TraceAccept(a);
    const uint8_t apn1[] = {7};
    const uint8_t pco[] = {0xC0, 0x21};
    SndcpActivationCmdPdu cmd{1, 4, 1, 0x0A000002, 1, const_cast<uint8_t*>(apn1)};
    sndcp_TraceActivationCmd(cmd);
    const uint8_t apn[] = {'n', 'e', 't'};
    SndcpActivationFields f{2, 1, 0, 0x0A000001, 1, 0, 1, 0, 0, 10, 3, apn, 2, pco};
    sndcp_TraceActivationReq(f);
    EXPECT_EQ(sys_HeapLiveBlocks(), live);
  });
  const Strings want = {
      "Context:CREATED NSAPI:01 clId:00 NAT:IPV4_DYNAMIC IpAddr:010.001.002.003 MTU:1500 PComp:NO_IP_COMP "
      "DComp:NO_DATA_COMP PDUPM:02",
      "Context:DESTROYED NSAPI:05 ",
      "State:READY",
      "ConReq clId:23 clAddr:ABCDEF01 Result:OK",
      "ConReq clId:NA clAddr:00000000 Result:FAIL",
      "DisReq clId:02 Result:OK",
      "EstReq clId:01 clHdl:23 AddrType:IPV4_STATIC IpAddr:010.000.000.001 InterfaceType:MDP_PPP",
      "EstCnf clId:01 clHdl:04 Result:OK IpAddr:010.000.000.001 MTU:0296",
      "EstCnf clId:01 clHdl:04 Result:FAIL Reason:ALL_CONTEXTS_IN_USE",
      "RelReq clId:01 clHdl:04",
      "RelCnf clId:01 clHdl:04 Result:OK",
      "ConInd clId:02 snHdl:00 Connection:ESTABLISHED IpAddr:192.168.000.001 MTU:1500",
      "ConRsp clId:02 snHdl:00",
      "LLCTxDataReq PDU:DeactivationReq NSAPI:03 Type:ThisContext",
      "LLCRxDataInd PDU:DeactivationReq NSAPI:00 Type:AllContexts",
      "LLCRxDataInd PDU:ActivationReject NSAPI:01 Reason:IPV4_DYNAMIC_ADDRESS_POOL_EMPTY",
      "LLCTxDataReq PDU:UUserData NSAPI:03 PComp:NO_IP_COMP DComp:NO_DATA_COMP",
      "LLCRxDataInd PDU:CUserData NSAPI:03 PComp:RFC1144_COMP_IP DComp:NO_DATA_COMP",
      "LLCRxDataInd PDU:ActivationAccept NSAPI:01 PDUPM:02 Ready:10secs Stdby:5mins NAT:IPV4_DYNAMIC "
      "IpAddr:010.001.002.003 IPHC:None TCPSS:00 UDPSS:00 MTU: UDPC:None MDPCO:SLIP/NotScanning DAC:0xBEEF",
      "LLCRxDataInd PDU:ActivationCmd Version:01 NSAPI:04 NAT:IPV4_DYNAMIC IpAddr:010.000.000.002",
      "APN:007",
      "LLCTxDataReq PDU:ActivationReq Version:02 NSAPI:01 NAT:IPV4_STATIC IpAddr:010.000.000.001 "
      "DSUT:ALT_TRK_VOICE_AND_DATA UDPC:None IPHC:RFC1144 TCPSS:00 UDPSS:00 MDPCO:SLIP/Scanning",
      "APN:net",
      "PCO:0xC021",
  };
  EXPECT_EQ(g_lines, want);
  EXPECT_EQ(LogCount(SNDCP_LOG_TRACE_VALUE), 1u);  // MTU code 7
}

TEST_F(SndcpEngineTest, PayloadAndLongApnPcoLines) {
  RunOnTask(TASK_PERS, [] {
    sndcp_TraceSubscribe(SNDCP_TRACE_TX_DATA, SNDCP_TRACE_SET_PAYLOAD_OR_DUMP, SinkOf(SNDCP_TRACE_TX_DATA));
    sndcp_TraceSubscribe(SNDCP_TRACE_RX_DATA, SNDCP_TRACE_SET, SinkOf(SNDCP_TRACE_RX_DATA));
    sndcp_TraceSubscribe(SNDCP_TRACE_CONTROL, SNDCP_TRACE_SET, SinkOf(SNDCP_TRACE_CONTROL));
    ByteStream* empty = Datagram({});
    ByteStream* data = Datagram({0x01, 0xAB, 0xFF});
    sndcp_TraceTxDataReq(0, reinterpret_cast<ByteStream*>(empty));
    sndcp_TraceTxDataReq(0, data);
    sndcp_TraceRxDataInd(0, data);  // payload lines off for category 2
    sys_StreamFree(empty);
    sys_StreamFree(data);
    // 255-octet APN and PCO: the lines are sized from the received lengths.
    static uint8_t apn[255], pco[255];
    for (uint32_t i = 0; i < 255; ++i) apn[i] = 'a' + i % 26, pco[i] = static_cast<uint8_t>(i);
    SndcpAcceptPdu a{};
    a.ApnLen = 255;
    a.Apn = apn;
    a.PcoLen = 255;
    a.Pco = pco;
    a.MtuCode = 4;
    sndcp_TraceAccept(a);
  });
  ASSERT_EQ(g_lines.size(), 8u);
  EXPECT_EQ(g_lines[1], "TxPayload ");
  EXPECT_EQ(g_lines[3], "TxPayload 01ABFF");
  EXPECT_EQ(g_lines[4].rfind("RxDataInd clId:00 dataHdl:", 0), 0u);
  EXPECT_EQ(g_lines[6].size(), 4u + 255u);
  EXPECT_EQ(g_lines[7].size(), 6u + 510u);
  EXPECT_EQ(g_lines[7].substr(0, 10), "PCO:0x0001");
}

TEST_F(SndcpEngineTest, DumpsUnsubscribeAndTheLastClearFreesTheSinks) {
  RunOnTask(TASK_PERS, [] {
    for (uint32_t n : {4u, 2u, 9u}) sndcp_ContextCreate(0, Image(n, 0));
    const uint32_t live = sys_HeapLiveBlocks();
    sndcp_TraceSubscribe(SNDCP_TRACE_CONTEXTS, SNDCP_TRACE_SET_PAYLOAD_OR_DUMP, SinkOf(SNDCP_TRACE_CONTEXTS));
    EXPECT_FALSE(sndcp_TraceSinksExist());
    sndcp_StateSet(SNDCP_STATE_STANDBY);
    sndcp_TraceSubscribe(SNDCP_TRACE_STATE, SNDCP_TRACE_SET_PAYLOAD_OR_DUMP, SinkOf(SNDCP_TRACE_STATE));
    sndcp_StateSet(SNDCP_STATE_IDLE);  // unsubscribed: no line
    sndcp_TraceSubscribe(SNDCP_TRACE_CONTROL, SNDCP_TRACE_SET_PAYLOAD_OR_DUMP, SinkOf(SNDCP_TRACE_CONTROL));
    sndcp_TraceSubscribe(SNDCP_TRACE_CONTROL, 3, SinkOf(SNDCP_TRACE_CONTROL));
    EXPECT_FALSE(sndcp_TraceSinksExist());
    sndcp_TraceSubscribe(SNDCP_TRACE_STATE, SNDCP_TRACE_SET, SinkOf(SNDCP_TRACE_STATE));
    sndcp_TraceSubscribe(SNDCP_TRACE_CONTEXTS, SNDCP_TRACE_SET, SinkOf(SNDCP_TRACE_CONTEXTS));
    sndcp_TraceSubscribe(SNDCP_TRACE_STATE, SNDCP_TRACE_CLEAR, nullptr);
    EXPECT_TRUE(sndcp_TraceSinksExist());
    sndcp_TraceSubscribe(SNDCP_TRACE_CONTEXTS, SNDCP_TRACE_CLEAR, nullptr);
    EXPECT_FALSE(sndcp_TraceSinksExist());
    sndcp_StateSet(SNDCP_STATE_IDLE);
    EXPECT_EQ(sys_HeapLiveBlocks(), live);
    sndcp_ContextDestroyAll(0);
  });
  const Strings want = {
      "Contexts:03",
      "Context:ACTIVE NSAPI:02 clId:00 NAT:IPV4_DYNAMIC IpAddr:010.001.002.003 MTU:1500 PComp:NO_IP_COMP "
      "DComp:NO_DATA_COMP PDUPM:02",
      "Context:ACTIVE NSAPI:04 clId:00 NAT:IPV4_DYNAMIC IpAddr:010.001.002.003 MTU:1500 PComp:NO_IP_COMP "
      "DComp:NO_DATA_COMP PDUPM:02",
      "Context:ACTIVE NSAPI:09 clId:00 NAT:IPV4_DYNAMIC IpAddr:010.001.002.003 MTU:1500 PComp:NO_IP_COMP "
      "DComp:NO_DATA_COMP PDUPM:02",
      "State:STANDBY",
  };
  EXPECT_EQ(g_lines, want);
  EXPECT_EQ(LogCount(SNDCP_LOG_TRACE_OPERATION), 2u);
}

// ---- Engine state ----

TEST_F(SndcpEngineTest, Transitions) {
  Subscribe(SNDCP_TRACE_STATE);
  RunOnTask(TASK_PERS, [] {
    sndcp_GoIdle();  // from CLOSED
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_IDLE);
    sndcp_EnterReadyRoaming();  // not in READY: a fault, no change
    sndcp_EnterReady();
    EXPECT_TRUE(sndcp_TimingView().readyRunning);
    sndcp_EnterReadyRoaming();
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_READY_ROAMING);
    sndcp_ContextCreate(0, Image(1, 0));
    sndcp_LeaveReady();
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_STANDBY);
    EXPECT_FALSE(sndcp_TimingView().readyRunning);
    EXPECT_TRUE(sndcp_TimingView().standbyRunning);
    EXPECT_EQ(kmm_ExtFunctionTestView().schedules, 1u);
    sndcp_EnterReady();
    EXPECT_FALSE(sndcp_TimingView().standbyRunning);
    sndcp_Close();
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_CLOSED);
    EXPECT_EQ(sndcp_ContextCount(), 0u);
    sndcp_EnterReadyRoaming();  // CLOSED: nothing, no fault
    sndcp_LeaveReady();         // not READY: nothing
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_CLOSED);
    // Entering STANDBY without a context goes on to IDLE.
    sndcp_StateSet(SNDCP_STATE_READY);
    sndcp_EnterStandby();
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_IDLE);
    EXPECT_EQ(kmm_ExtFunctionTestView().schedules, 2u);
    // A link transmission outstanding: no Ready timer until its confirm.
    static ByteStream* pdu;
    pdu = sndcp_DeactivationReqEncode(1, 1);
    sndcp_LinkTransmit(SndcpLinkTxRequest{0, SNDCP_SAP_CONTROL, 0, 3, 0, pdu, nullptr});
    sndcp_StateSet(SNDCP_STATE_IDLE);
    sndcp_EnterReady();
    EXPECT_FALSE(sndcp_TimingView().readyRunning);
    sndcp_LinkConfirm(pdu, 0);  // the confirm starts it
    EXPECT_TRUE(sndcp_TimingView().readyRunning);
    sys_StreamFree(pdu);
  });
  const Strings want = {"State:IDLE",   "State:READY", "State:READY_ROAMING", "State:STANDBY", "State:READY",
                        "State:CLOSED", "State:READY", "State:STANDBY",       "State:IDLE",    "State:IDLE",
                        "State:READY"};
  EXPECT_EQ(g_lines, want);
  EXPECT_EQ(LogCount(SNDCP_LOG_ROAMING_STATE), 1u);
  EXPECT_EQ(g_calls, (Strings{"ConInd 0 0 0 0 0"}));
}

TEST_F(SndcpEngineTest, LeaveReadyAndAskReportsPendingWorkAndReleases) {
  // Pending work: user data waiting, or a context job queued. The standby
  // answer's value 1 releases the channel whatever waits.
  struct Row {
    bool txBusy;
    bool job;
    uint32_t value;
    Strings asked;
    Strings after;
  } rows[] = {
      {false, false, 0, {"AccessStandby 0 0"}, {"ChannelRelease"}},
      {true, false, 0, {"AccessStandby 0 1"}, {}},
      {false, true, 0, {"AccessStandby 0 1"}, {}},
      {false, true, 1, {"AccessStandby 0 1"}, {"ChannelRelease"}},
  };
  for (const Row& row : rows) {
    static const Row* r;
    r = &row;
    RunOnTask(TASK_PERS, [] {
      sndcp_AccessInit();
      sndcp_ProcInit();
      sndcp_UserDataInit();
      if (r->txBusy) sndcp_PendingInsert(0, 0, nullptr);
      if (r->job) sndcp_DeactivationQueue(SndcpDeactivationBody{0, nullptr, 1, nullptr});
      sndcp_StateSet(SNDCP_STATE_STANDBY);
      sndcp_LeaveReadyAndAsk();  // not READY: nothing
      EXPECT_TRUE(AccessCalls().empty());
      sndcp_StateSet(SNDCP_STATE_READY);
      sndcp_LeaveReadyAndAsk();
      EXPECT_EQ(AccessCalls(), r->asked);
      sndcp_AccessStandbyDone(AccessToken(), r->value, 0);
      EXPECT_EQ(AccessCalls(), r->after);
      sndcp_ProcInit();  // the queued job is not run
      sndcp_UserDataInit();
    });
  }
}

TEST_F(SndcpEngineTest, TimersOnTheVirtualClock) {
  RunOnTask(TASK_PERS, [] {
    sndcp_StateSet(SNDCP_STATE_IDLE);
    sndcp_ReadyTimerSet(15);
    sndcp_EnterReady();
    EXPECT_FALSE(sndcp_TimingView().readyRunning);  // INDEFINITE never starts
    sndcp_ReadyTimerSet(1);
    sndcp_ReadyTimerRefresh();
  });
  tk::RunFor(500);
  RunOnTask(TASK_PERS, [] {
    sndcp_ReadyTimerSet(7);  // running: restarted with 15 s at once
    EXPECT_GE(sndcp_TimingView().readyRemainingMs, 14900u);
  });
  tk::RunFor(14800);
  RunOnTask(TASK_PERS, [] { EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_READY); });
  tk::RunFor(400);
  // The expiry asked for the channel release; the bearer, holding nothing,
  // confirmed it at once, and the engine left READY (no context: IDLE).
  RunOnTask(TASK_PERS, [] {
    EXPECT_TRUE(AccessCalls().empty());
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_IDLE);
    sndcp_ReadyTimerSet(0);  // a fault, taken as INDEFINITE
    EXPECT_EQ(sndcp_TimingView().readyMs, SNDCP_INDEFINITE);
    sndcp_StandbyTimerSet(1);
    sndcp_ContextCreate(1, Image(1, 0));
    sndcp_ContextCreate(1, Image(2, 1));
    sndcp_StateSet(SNDCP_STATE_READY);
    g_calls.clear();
    sndcp_LeaveReady();
  });
  tk::RunFor(10100);
  RunOnTask(TASK_PERS, [] {
    EXPECT_EQ(sndcp_ContextCount(), 0u);
    EXPECT_EQ(sndcp_StateGet(), SNDCP_STATE_IDLE);
    EXPECT_EQ(g_calls, (Strings{"ConInd 0 0 0 0 0", "ConInd 1 0 0 0 0"}));
  });
  EXPECT_EQ(LogCount(SNDCP_LOG_TIMER_CODE_0), 1u);
}

// An expiry already posted when the timer is restarted is dropped and counted.
TEST_F(SndcpEngineTest, AnExpiryPostedBeforeARestartIsDropped) {
  RunOnTask(TASK_PERS, [] {
    sndcp_StateSet(SNDCP_STATE_IDLE);
    sndcp_ReadyTimerSet(1);
    sndcp_EnterReady();
  });
  // The PERS task is kept busy across the expiry, so the posted expiry waits
  // behind the restart.
  static bool restarted;
  restarted = false;
  tk::RunFor(900);
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    sys_TaskDelayMs(300);
    sndcp_ReadyTimerRefresh();
    restarted = true;
  });
  tk::RunFor(400);
  ASSERT_TRUE(restarted);
  RunOnTask(TASK_PERS, [] {
    EXPECT_TRUE(AccessCalls().empty());
    EXPECT_EQ(sndcp_TimingView().staleExpiries, 1u);
    EXPECT_TRUE(sndcp_TimingView().readyRunning);
  });
}

}  // namespace sndcp_engine_test
