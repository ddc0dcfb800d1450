// The data packet transmit path on the virtual clock: its transfers from the
// session grant to the result message, the network's repeat settings, the
// coordinator between the two machines, and the data call activity's answers.
#include <gtest/gtest.h>

#include <functional>

#include <cstring>

#include "calls/activity_stack.h"
#include "core/heap.h"
#include "tests/calls/data_path_fixture.h"

namespace {

// A transfer of request kind 1 with data kind `kind` (code 25, channel 0).
void StartTransfer(uint32_t kind) {
  const DataTransferRequest request = {1, 0, 0, 25, 0, 0, 0, 1};
  const SessionSlotParams params = {kind, 0, 0, nullptr, 100, 0, 0, 0};
  ASSERT_TRUE(msg_DataTransferStart(&request, &params, nullptr));
}

std::vector<std::string> g_data_path_ends;
void DataPathRecordEnd(void*, uint32_t result, uint32_t detail, DataRequestPayload*) {
  g_data_path_ends.push_back(std::to_string(result) + " " + std::to_string(detail));
}

// A data request record as the arbiter keeps it (freed by the test or by
// the activity's rejection).
ServiceRequestRecord* NewDataRequest(uint32_t kind, uint32_t code, uint32_t dataClass) {
  auto* p = static_cast<DataRequestPayload*>(sys_Calloc(1, sizeof(DataRequestPayload)));
  p->params[3] = static_cast<uint8_t>(kind);
  p->params[4] = 0x01;
  p->params[5] = 0x02;
  p->params[16] = 100;
  p->params[18] = 0x80;
  p->code = code;
  p->dataClass = dataClass;
  p->end = DataPathRecordEnd;
  auto* r = static_cast<ServiceRequestRecord*>(sys_Calloc(1, sizeof(ServiceRequestRecord)));
  r->type = 1;
  r->payload = p;
  r->result = 1;
  return r;
}

struct DataCallUserRecord {  // the activity's user record, as msg_DataCallPush makes it
  ServiceRequestRecord* request;
  uint8_t markA, markB;
};

size_t CountOf(const std::vector<std::string>& log, const std::string& call) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), call));
}

}  // namespace

TEST_F(DataPathTest, CodeMapOfTheOutgoingCallsReasons) {
  const uint32_t expected[] = {0, 1, 6, 0, 9, 9, 9, 9, 9, 9, 8, 2, 9, 0, 0};
  for (uint32_t r = 0; r < 15; ++r) EXPECT_EQ(msg_DataTransferCodeMap(r), expected[r]) << "r " << r;
  EXPECT_EQ(msg_DataTransferCodeMap(0xFFFFFFFF), 0u);
}

// A confirmed data kind ignores the network's repeat settings: one call, the
// outgoing call told to confirm, 0x1404 as soon as the session is closed.
TEST_F(DataPathTest, DataKindOneNeverRepeats) {
  Plug(OnNetworks({{0x11513, 1}, {0x11521, 1}, {0x11534, 5}, {0x11535, 2}}));
  OnPers([] { StartTransfer(1); });
  EXPECT_EQ(Take(), (Strings{"follow 8 4 2 1", "call_OutgoingCallStart 1 1"}));
  Tx(TX_DONE);
  EXPECT_EQ(Take(), (Strings{"close 3"}));
  EXPECT_EQ(msg_DataCallState(), DC_HANDED_OVER);  // the arbiter heard of the hand-over
  EXPECT_EQ(Sent(DATA_MSG_DONE), (std::vector<Bytes>{U32s({1, 0, 0, 0, 0, 0})}));
  EXPECT_FALSE(msg_DataTransferBusy());
  EXPECT_FALSE(msg_DataTransferTimerRunning());
  tk::RunFor(20'000);
  EXPECT_TRUE(Take().empty());
}

// Repeat enabled, no confirmation wanted, 5 s, two repeats: three calls 5000 ms
// apart, the serial report 22 (-1, -1) before each repeat, then 0x1406 code 5.
TEST_F(DataPathTest, UnconfirmedTransferRepeatsThenFailsWithCodeFive) {
  Plug(OnNetworks({{0x11513, 1}, {0x11521, 1}, {0x11534, 5}, {0x11535, 2}}));
  OnPers([] { StartTransfer(7); });
  Strings all;
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Pm().outgoingValue, 0u);  // no confirmation wanted
    Tx(TX_DONE);
    EXPECT_EQ(msg_DataTransferState(), DT_WAITING_CONFIRMATION);
    EXPECT_TRUE(msg_DataTransferTimerRunning());
    tk::RunFor(4'980);
    EXPECT_EQ(msg_DataTransferState(), DT_WAITING_CONFIRMATION);
    tk::RunFor(30);
    for (const std::string& s : Take()) all.push_back(s);
  }
  const Strings round = {"close 3", "follow 8 4 2 1"};
  Strings expected = {"follow 8 4 2 1", "call_OutgoingCallStart 7 0"};
  for (int repeat = 0; repeat < 2; ++repeat) {
    expected.insert(expected.end(), round.begin(), round.end());
    expected.insert(expected.end(), {"close 3", "report 22 -1 -1", "follow 8 4 2 1", "call_OutgoingCallStart 7 0"});
  }
  expected.insert(expected.end(), round.begin(), round.end());
  expected.push_back("close 3");
  EXPECT_EQ(all, expected);
  EXPECT_EQ(Sent(DATA_MSG_FAILED), (std::vector<Bytes>{U32s({1, 5})}));
  EXPECT_TRUE(Sent(DATA_MSG_DONE).empty());
  EXPECT_FALSE(msg_DataTransferBusy());
}

// The count is read once per transfer: a repeat does not load it again, and a
// new transfer does.
TEST_F(DataPathTest, RepeatCountIsLoadedOncePerTransfer) {
  Plug(OnNetworks({{0x11513, 1}, {0x11521, 0}, {0x11534, 1}, {0x11535, 1}}));
  OnPers([] { StartTransfer(7); });
  EXPECT_EQ(msg_DataTransferRepeatsLeft(), 1u);
  Tx(TX_DONE);
  tk::RunFor(1'010);  // the one repeat: the call runs again
  EXPECT_EQ(msg_DataTransferState(), DT_CALL_RUNNING);
  EXPECT_EQ(msg_DataTransferRepeatsLeft(), 0u);
  Tx(TX_DONE);
  tk::RunFor(1'010);
  EXPECT_EQ(Sent(DATA_MSG_FAILED), (std::vector<Bytes>{U32s({1, 5})}));
  OnPers([] { StartTransfer(7); });
  EXPECT_EQ(msg_DataTransferRepeatsLeft(), 1u);
}

// A confirmation during the wait: 0x1404 with the 16 bytes, the timer stopped
// (nothing more after the interval).
TEST_F(DataPathTest, ConfirmationDuringTheWaitEndsDone) {
  Plug(OnNetworks({{0x11513, 1}, {0x11521, 0}, {0x11534, 5}, {0x11535, 2}}));
  OnPers([] { StartTransfer(7); });
  EXPECT_EQ(Pm().outgoingValue, 1u);  // confirmation wanted
  Tx(TX_DONE);
  tk::RunFor(2'000);
  OnPers([] {
    uint8_t confirmation[DATA_CONFIRMATION_BYTES];
    for (uint8_t i = 0; i < sizeof confirmation; ++i) confirmation[i] = static_cast<uint8_t>(0xA0 + i);
    msg_DataTransferConfirmed(confirmation);
  });
  Bytes done = U32s({1, 0x01000000, 0, 0, 0, 0});
  for (uint8_t i = 0; i < DATA_CONFIRMATION_BYTES; ++i) done[8 + i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(Sent(DATA_MSG_DONE), (std::vector<Bytes>{done}));
  EXPECT_FALSE(msg_DataTransferTimerRunning());
  tk::RunFor(10'000);
  EXPECT_EQ(Sent(DATA_MSG_DONE).size(), 1u);
  EXPECT_TRUE(Sent(DATA_MSG_FAILED).empty());
  EXPECT_EQ(CountOf(L(), "report 22 -1 -1"), 0u);
}

// The ways a transfer ends before or around the outgoing call, each with its
// one result message.
TEST_F(DataPathTest, TransferEndings) {
  struct Case {
    const char* name;
    std::function<void()> script;
    uint16_t id;
    Bytes body;
  };
  const Case cases[] = {
      {"superseded while the session opens",
       [] {
         Sess().autoGrant = false;
         OnPers([] { StartTransfer(7); });
         Supersede();
       },
       DATA_MSG_FAILED, U32s({1, 4})},
      {"the open refused at once",
       [] {
         Sess().openAnswer = CALL_OPEN_REFUSED;
         OnPers([] { StartTransfer(7); });
       },
       DATA_MSG_FAILED, U32s({1, 2})},
      {"cancelled while closing after the hand-over",
       [] {
         Sess().autoClose = false;
         OnPers([] { StartTransfer(1); });
         Tx(TX_DONE);
         OnPers([] { EXPECT_TRUE(msg_DataTransferCancel()); });
         CompleteClose();
       },
       DATA_MSG_CANCELLED, U32s({1})},
      {"cancelled while the call runs: the call's end closes",
       [] {
         OnPers([] { StartTransfer(1); });
         OnPers([] { EXPECT_TRUE(msg_DataTransferCancel()); });
         EXPECT_EQ(msg_DataTransferState(), DT_CANCELLING_CALL);
         Tx(TX_FAILED_CODE, 4);
       },
       DATA_MSG_CANCELLED, U32s({1})},
      {"superseded while the call runs",
       [] {
         OnPers([] { StartTransfer(1); });
         Supersede();
         Tx(TX_DONE);
       },
       DATA_MSG_FAILED, U32s({1, 4})},
      {"the outgoing call fails with reason 10",
       [] {
         OnPers([] { StartTransfer(1); });
         Tx(TX_FAILED_CODE, 10);
       },
       DATA_MSG_FAILED, U32s({1, 8})},
      {"the outgoing call refuses the start",
       [] {
         Pm().startOk = false;
         OnPers([] { StartTransfer(1); });
       },
       DATA_MSG_FAILED, U32s({1, 6})},
      {"no pending address",
       [] {
         OnPers([] { call_RequestsTestReset(); });  // no call session: no pending address
         OnPers([] { StartTransfer(7); });
       },
       DATA_MSG_FAILED, U32s({1, 1})},
      {"the manager has nothing to close: the completion runs at once",
       [] {
         Sess().closeOk = false;
         OnPers([] { StartTransfer(1); });
         Tx(TX_FAILED);
       },
       DATA_MSG_FAILED, U32s({1, 0})},
      {"the reopened session ends before its grant",
       [this] {
         Plug(OnNetworks({{0x11513, 1}}));
         OnPers([] { StartTransfer(7); });
         Sess().autoGrant = false;
         Tx(TX_DONE);
         EndSession();
       },
       DATA_MSG_FAILED, U32s({1, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.script();
    tk::RunFor(10);
    std::vector<Bytes> results;
    for (uint16_t id : {DATA_MSG_DONE, DATA_MSG_CANCELLED, DATA_MSG_FAILED})
      for (const Bytes& b : Sent(id)) results.push_back(b);
    EXPECT_EQ(results, (std::vector<Bytes>{c.body}));
    EXPECT_EQ(Sent(c.id).size(), 1u);
    EXPECT_FALSE(msg_DataTransferBusy());
  }
}

// Events the state does not take are logged and change nothing; a stray
// timer expiry after the transfer ended is dropped.
TEST_F(DataPathTest, UnexpectedEventsAreLoggedAndIgnored) {
  OnPers([] {
    msg_DataTransferOnGranted();
    msg_DataTransferOnClosed();
    msg_DataPathTransferEvent(TX_DONE, 0);  // neither machine busy: nobody hears it
    EXPECT_FALSE(msg_DataTransferCancel());
  });
  EXPECT_EQ(tk::LogCount(DATA_LOG_EVENT), 2u);
  EXPECT_EQ(msg_DataTransferState(), DT_IDLE);
  Sess().autoGrant = false;
  OnPers([] { StartTransfer(7); });
  OnPers([] { msg_DataPathTransferEvent(TX_DONE, 0); });  // a call not yet started
  EXPECT_EQ(tk::LogCount(DATA_LOG_EVENT), 3u);
  EXPECT_EQ(msg_DataTransferState(), DT_OPENING);
}

// Queuing one machine while the other runs cancels the running one first;
// the queued one starts at the next step after that one's result.
TEST_F(DataPathTest, CoordinatorCancelsTheBusyMachineBeforeTheQueuedOneStarts) {
  const SessionSlotParams params = {1, 0, 0, nullptr, 100, 0, 0, 0};
  const DataTransferRequest own = {1, 0, 0, 25, 0, 0, 0, 1};
  OnPers([&] { msg_DataPathQueueOwn(&own, &params, nullptr); });
  EXPECT_EQ(msg_DataTransferState(), DT_CALL_RUNNING);
  EXPECT_FALSE(msg_DataPathIdle());
  Take();
  const StatusTransferRequest status = {2, 0xFFFF, 0xFFFF, 1, 1};
  OnPers([&] { msg_DataPathQueueRequestService(&status); });
  EXPECT_EQ(Take(), (Strings{"call_OutgoingCallCancel"}));
  EXPECT_EQ(call_RequestSessionState(), 0u);  // waits for the cancelled transfer
  // A second queue call while aborting replaces the record, cancels nothing more.
  OnPers([&] { msg_DataPathQueueRequestService(&status); });
  EXPECT_TRUE(Take().empty());
  Sess().autoGrant = false;  // the status transfer's first session stays requested
  Tx(TX_FAILED);
  EXPECT_EQ(Sent(DATA_MSG_CANCELLED), (std::vector<Bytes>{U32s({1})}));
  const Strings after = Take();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], "close 3");
  EXPECT_EQ(after[1], "follow 8 4 2 1");  // the status transfer's first session
  EXPECT_TRUE(call_RequestSessionBusy());
  EXPECT_TRUE(call_SessionServiceBusyFor(2));
}

// The data call activity's close and yield answers.
TEST_F(DataPathTest, DataCallMayCloseAnswers) {
  struct Case {
    uint8_t markA, markB;
    uint32_t reason;
    uint32_t answer;
    uint8_t markAAfter, markBAfter;
  };
  // The top activity is not of type 30: a set mark answers 2.
  const Case cases[] = {
      {0, 0, 11, 0, 0, 1}, {1, 0, 11, 2, 1, 1}, {0, 0, 17, 0, 1, 0}, {0, 1, 17, 2, 1, 1},
      {0, 1, 15, 2, 0, 1}, {1, 0, 15, 0, 1, 0}, {1, 1, 14, 0, 1, 1}, {1, 1, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "A " << int{c.markA} << " B " << int{c.markB} << " reason " << c.reason);
    DataCallUserRecord user = {nullptr, c.markA, c.markB};
    uint32_t answer = 99;
    OnPers([&] { answer = msg_DataCallOps()->mayClose(c.reason, &user); });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(user.markA, c.markAAfter);
    EXPECT_EQ(user.markB, c.markBAfter);
  }
}

TEST_F(DataPathTest, DataCallYieldAnswers) {
  struct Case {
    const char* name;
    uint32_t state;
    bool transfer;  // a transfer of request kind 1 runs
    uint32_t dataClass;
    uint8_t markB;
    uint32_t requester;
    uint32_t answer;
    uint32_t stateAfter;
    std::vector<uint32_t> indication;  // kind, code; empty: none
    bool reported;                     // 0x1402 {1, 2, 0}
    bool cancelled;
  };
  const Case cases[] = {
      {"requester 33", 5, true, 4, 0, 33, 2, 5, {}, false, false},
      {"mark B set", 5, true, 4, 1, 8, 0, 5, {}, false, false},
      {"idle: logged", 0, false, 4, 0, 8, 0, 0, {}, false, false},
      {"done: logged", 1, false, 4, 0, 8, 0, 1, {}, false, false},
      {"started, no transfer: reports at once", 5, false, 4, 0, 8, 1, 0, {}, true, false},
      {"handed over, class 4: kind 2 code 0", 2, true, 4, 0, 8, 1, 6, {2, 0}, false, true},
      {"handed over, class 8: kind 1 code 4", 2, true, 8, 0, 8, 1, 6, {1, 4}, false, true},
      {"started with a transfer: kind 1 code 4", 5, true, 4, 0, 8, 1, 6, {1, 4}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // The start queues the own transfer: it stays opening, or ends at once
    // when the open is refused; a cancel's close stays under way.
    Sess().autoGrant = false;
    Sess().autoClose = false;
    if (!c.transfer) Sess().openAnswer = CALL_OPEN_REFUSED;
    ServiceRequestRecord* request = nullptr;
    OnPers([&] { request = NewDataRequest(0, 25, c.dataClass); });
    DataCallUserRecord user = {request, 1, c.markB};
    OnPers([&] {
      msg_DataCallOps()->started(&user, 0);
      msg_DataCallSetState(c.state);
    });
    EXPECT_EQ(msg_DataTransferIs(1), c.transfer);
    Bodies().clear();
    L().clear();
    tk::ClearLogs();
    uint32_t answer = 99;
    OnPers([&] { answer = msg_DataCallOps()->yield(0, c.requester, &user); });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(msg_DataCallState(), c.stateAfter);
    const auto indications = Sent(CALL_MSG_INDICATION);
    if (c.indication.empty()) {
      EXPECT_TRUE(indications.empty());
    } else {
      ASSERT_EQ(indications.size(), 1u);
      EXPECT_EQ(Bytes(indications[0].begin() + 4, indications[0].begin() + 12), U32s(c.indication));
    }
    EXPECT_EQ(Sent(DATA_MSG_SERVICE_DONE).size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(Sent(DATA_MSG_SERVICE_DONE)[0], U32s({1, 2, 0}));
    }
    EXPECT_EQ(msg_DataTransferState() == DT_CLOSING_CANCELLED, c.cancelled);
    EXPECT_EQ(tk::Logged(DATA_LOG_CALL), c.state == 0 || c.state == 1);
    OnPers([request] { call_FreeServiceRequest(request); });
  }
}

// The activity's start queues the own transfer with the request's
// destination and code; a rejection ends the request with (2, 8) and frees it.
TEST_F(DataPathTest, DataCallStartAndRejection) {
  g_data_path_ends.clear();
  ServiceRequestRecord* request = nullptr;
  OnPers([&] { request = NewDataRequest(1, 25, 4); });
  DataCallUserRecord user = {request, 0, 0};
  OnPers([&] { msg_DataCallOps()->started(&user, 0); });
  EXPECT_EQ(msg_DataCallState(), DC_STARTED);
  EXPECT_TRUE(msg_DataTransferIs(1));
  EXPECT_EQ(Take(), (Strings{"follow 8 4 2 1", "call_OutgoingCallStart 1 1"}));
  EXPECT_EQ(Pm().outgoingRequest.record, 0x0102u);
  EXPECT_EQ(Pm().outgoingRequest.flags, 0x80u);
  OnPers([&] { msg_DataCallOps()->started(&user, 0); });  // a second start is logged
  EXPECT_TRUE(tk::Logged(DATA_LOG_CALL));
  OnPers([&] { msg_DataCallOps()->rejected(0, 0, &user); });
  EXPECT_EQ(g_data_path_ends, (Strings{"2 8"}));
  EXPECT_TRUE(Take().empty());  // freed: the sanitizer sees a second free or a leak
}
