// The service request arbiter on a booted radio: the class table and the
// restricted byte, deferral and admission by class and priority, the class
// services' pending requests, 0x1402 per class (and for an empty class-1 slot
// after a cancel-all), cancel and cancel-all answering a running data
// request exactly once, the routing of 0x1404-0x1406, request control 0x1C15,
// the confirmation 0x0C38, start-up and the network change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_pers_services.h"
#include "calls/data_support.h"
#include "calls/message_classes.h"
#include "calls/message_service.h"
#include "calls/call_requests.h"
#include "calls/data_path.h"
#include "calls/service_options.h"
#include "calls/session_slots_test_hooks.h"
#include "pers/pers_task_services.h"
#include "calls/received_framing.h"
#include "calls/service_requests.h"
#include "drivers/radio_inhibit.h"
#include "radio_hw/event_listeners.h"
#include "pers/status/small_services.h"
#include "pers/status/status_event.h"
#include "tests/calls/calls_fixture.h"
#include "trunking/cfg_override_flag.h"
#include "tests/doubles/calls/message_services_recorder.h"

namespace service_requests_test {

struct EndCall {
  uintptr_t context;
  uint32_t result;
  uint32_t detail;
  bool operator==(const EndCall&) const = default;
};
std::vector<EndCall> g_svc_ends;
std::vector<std::string> g_svc_handed;
// The arbiter's tests play the message services themselves.
MessageServicesStandIn g_services;

void RecordEnd(void* context, uint32_t result, uint32_t detail, DataRequestPayload*) {
  g_svc_ends.push_back({reinterpret_cast<uintptr_t>(context), result, detail});
}
void RecordHanded(void* context, uint32_t detail) {
  g_svc_handed.push_back(std::to_string(reinterpret_cast<uintptr_t>(context)) + " " + std::to_string(detail));
}

uint32_t SvcHeldFollow(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* handle, const SessionOps*) {
  *handle = 3;
  return CALL_OPEN_STARTED;
}
uint8_t SvcHeldClose(uint32_t, uint32_t, uint32_t, void (*)(uint32_t, uint32_t, uint32_t, void*)) { return 1; }

class ServiceRequestsTest : public CallsTest {
 protected:
  // The slot layer started with every slot free; the test plays the slots'
  // air side.
  static void SlotsIdle() {
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
  }
  // A slot in use: the call session layer is busy.
  static void TakeSlot() {
    OnPers([] {
      const SessionSlotParams p{};
      (void)call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
    });
  }
  void SetUp() override {
    CallsTest::SetUp();
    OnPers([] { call_ServiceRequestsTestReset(); });
    SlotsIdle();
    OnPers([] {
      // The data path's session is asked for and never granted: a pushed
      // data request's transfer stays opening (busy) until it is cancelled.
      static constexpr DataPathSessionCalls kHeld = {SvcHeldFollow, nullptr, SvcHeldClose};
      msg_DataPathTestSessions(&kHeld);
      msg_DataPathReset();
      msg_DataCallReset();
    });
    g_services = {};
    call_MessageServicesTestStandIn(&g_services);
    OnPers([] { msg_DataSupportTestReset(); });
    g_services.log = &L();
    g_svc_ends.clear();
    g_svc_handed.clear();
    L().clear();
  }
  void TearDown() override {
    OnPers([] {
      msg_DataPathReset();
      msg_DataPathTestSessions(nullptr);
      call_ServiceRequestsTestReset();
      cfg_SetOverrideFlag(0);
    });
    call_MessageServicesTestStandIn(nullptr);
    CallsTest::TearDown();
  }

  static Bytes Message(uint32_t kind, uint32_t sub, uint32_t flavour = 1, uint32_t presentation = 0,
                       uint32_t source = 0) {
    Bytes p(SVC_MESSAGE_PAYLOAD_BYTES, 0);
    Put32(&p, SVC_MSG_FLAVOUR, flavour);
    Put32(&p, SVC_MSG_KIND, kind);
    Put32(&p, SVC_MSG_SUBKIND, sub);
    Put32(&p, SVC_MSG_PRESENTATION, presentation);
    Put32(&p, SVC_MSG_SOURCE, source);
    return p;
  }
  static bool SubmitMessage(const Bytes& payload) {
    bool started = false;
    OnPers([&] { started = call_SubmitServiceRequest(N(), P(), 0, payload.data(), SVC_TYPE_MESSAGE); });
    return started;
  }
  // A data request of the data class with context `context`; data kind 4.
  static void SubmitData(uint32_t dataClass, uintptr_t context) {
    OnPers([&] {
      uint8_t params[SVC_DATA_PARAMS_BYTES] = {0, 0, 0, 4};
      call_SubmitDataRequest(7, 3, 0, params, nullptr, 0, 22, dataClass, RecordHanded, RecordEnd, 0,
                             reinterpret_cast<void*>(context));
    });
  }
  // A PERS message to its handler on the PERS task: id, then u32 words from
  // offset 8 (`size` cuts it shorter).
  static void Post(uint16_t id, std::vector<uint32_t> words, uint32_t size = 0) {
    Bytes m(size != 0 ? size : 8 + 4 * words.size(), 0);
    *reinterpret_cast<TaskMessage*>(m.data()) = {static_cast<uint16_t>(m.size()), id, 0};
    for (size_t i = 0; i < words.size() && 8 + 4 * i + 4 <= m.size(); ++i) Put32(&m, 8 + 4 * i, words[i]);
    Handle(m);
  }
  static void Handle(Bytes& m) {
    OnPers([&m] {
      auto* t = reinterpret_cast<TaskMessage*>(m.data());
      switch (t->id) {
        case 0x1402: call_OnRequest1402(t); break;
        case 0x1404: call_OnRequest1404(t); break;
        case 0x1405: call_OnRequest1405(t); break;
        case 0x1406: call_OnRequest1406(t); break;
        case 0x1C15: call_OnMsg1C15(t); break;
        case 0x0C38: call_OnEvent0C38(); break;
        default: FAIL() << "no handler";
      }
    }, 20);
  }
  static ServiceRequestRecord* Slot(uint32_t cls) {
    ServiceRequestRecord* r = nullptr;
    OnPers([&] { r = call_ServiceSlot(cls); });
    return r;
  }
  static ServiceRequestRecord* Pending(uint32_t cls) {
    ServiceRequestRecord* r = nullptr;
    OnPers([&] { r = call_ServicePending(cls); });
    return r;
  }
  // The indications {kind, code} the PERS task heard.
  static std::vector<std::pair<uint32_t, uint32_t>> Indications() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Bytes& b : Sent(0x1C0F))
      out.emplace_back(sys_GetBe32(b.data() + 4), sys_GetBe32(b.data() + 8));
    return out;
  }
};

TEST_F(ServiceRequestsTest, ClassTableRowByRow) {
  struct Case {
    uint32_t type, kind, sub;
    ServiceClassification want;
  };
  const Case cases[] = {
      {0, 0, 9, {0, 10, 3}},  {0, 1, 3, {2, 7, 3}},   {0, 1, 6, {2, 7, 3}},  {0, 1, 4, {2, 4, 3}},
      {0, 1, 5, {2, 4, 3}},   {0, 1, 0, {2, 6, 3}},   {0, 1, 99, {2, 6, 3}}, {0, 2, 0, {4, 6, 3}},
      {0, 3, 1, {4, 1, 0}},   {0, 4, 8, {3, 2, 1}},   {0, 4, 10, {3, 2, 1}}, {0, 4, 11, {3, 4, 3}},
      {0, 5, 0, {3, 3, 2}},   {0, 6, 4, {2, 5, 3}},   {0, 6, 5, {2, 5, 3}},  {0, 6, 6, {2, 7, 3}},
      {0, 7, 0, {0, 0, 4}},   {0, 1000, 0, {0, 0, 4}}, {1, 1, 0, {1, 1, 0}}, {1, 3, 0, {1, 1, 0}},
      {1, 6, 0, {1, 8, 3}},   {1, 7, 0, {1, 8, 3}},   {1, 4, 0, {1, 9, 3}},  {1, 5, 0, {1, 9, 3}},
      {1, 8, 0, {1, 9, 3}},   {1, 9, 0, {1, 9, 3}},   {1, 0, 0, {1, 0, 4}},  {1, 10, 0, {1, 0, 4}},
      {2, 1, 0, {0, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " kind " << c.kind << " sub " << c.sub);
    tk::ClearLogs();
    ServiceClassification got = {};
    OnPers([&] { got = call_ClassifyServiceRequest(c.type, c.kind, c.sub); });
    EXPECT_EQ(got.serviceClass, c.want.serviceClass);
    EXPECT_EQ(got.priority, c.want.priority);
    EXPECT_EQ(got.level, c.want.level);
    EXPECT_EQ(tk::Logged(SVC_LOG_TYPE), c.type > 1) << "only another request type is a fault";
  }
}

TEST_F(ServiceRequestsTest, RestrictedOnlyForClassTwoPresentedMessages) {
  struct Case {
    const char* name;
    uint32_t cls, flavour, presentation, source, global12215;
    uint8_t want;
  };
  const Case cases[] = {
      {"flavour 0", 2, 0, 1, 0, 0, 1},
      {"flavour 0 allowed by 0x12215", 2, 0, 1, 0, 1, 0},
      {"flavour 4 outside the range", 2, 4, 1, 0xFFFEDF, 0, 1},
      {"flavour 4 at the range's low end", 2, 4, 1, 0xFFFEE0, 0, 0},
      {"flavour 4 at the range's high end", 2, 4, 1, 0xFFFEEF, 0, 0},
      {"flavour 4 past the range", 2, 4, 1, 0xFFFEF0, 0, 1},
      {"other flavour", 2, 1, 1, 0, 0, 0},
      {"presentation flag 0", 2, 0, 0, 0, 0, 0},
      {"presentation flag 2", 2, 0, 2, 0, 0, 0},
      {"class 3", 3, 0, 1, 0, 0, 0},
  };
  uint32_t plugged = 99;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (plugged != c.global12215) {
      Plug({{{0x12215, 0}, c.global12215}});
      plugged = c.global12215;
    }
    const Bytes p = Message(1, 0, c.flavour, c.presentation, c.source);
    uint8_t got = 9;
    OnPers([&] { got = call_RestrictedOf(c.cls, p.data()); });
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(ServiceRequestsTest, DeferralByLevelKillAndOverride) {
  struct Case {
    const char* name;
    bool sessionBusy;
    bool override;
    uint32_t kind, sub;
    bool started;
    const char* deferredCall;  // the deferred machine's hold, or null
  };
  const Case cases[] = {
      {"kind 3, level 0, busy layer: started", true, false, 3, 0, true, nullptr},
      {"kind 2, level 3, busy layer: deferred", true, false, 2, 0, false, "call_DeferredEvent 0"},
      {"kind 5, level 2, busy layer: started", true, false, 5, 0, true, nullptr},
      {"kind 2, idle layer: started", false, false, 2, 0, true, nullptr},
      {"kind 2, override set: deferred", false, true, 2, 0, false, "call_DeferredEvent 0"},
      {"kind 4 sub 8 (level 1), override set: started", false, true, 4, 8, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([&] {
      call_ServiceRequestsTestReset();
      cfg_SetOverrideFlag(c.override ? 1 : 0);
    });
    SlotsIdle();
    if (c.sessionBusy) TakeSlot();
    L().clear();
    EXPECT_EQ(SubmitMessage(Message(c.kind, c.sub)), c.started);
    EXPECT_EQ(Slot(SVC_CLASS_DEFERRED) != nullptr, c.deferredCall != nullptr);
    if (c.deferredCall != nullptr) {
      EXPECT_EQ(L(), (Strings{c.deferredCall}));
    }
  }
  // The deferred machine holds one request: a second deferral is dropped.
  L().clear();
  EXPECT_FALSE(SubmitMessage(Message(2, 0)));
  EXPECT_FALSE(SubmitMessage(Message(2, 1)));
  EXPECT_EQ(L(), (Strings{"call_DeferredEvent 0"})) << "no second hold";
}

TEST_F(ServiceRequestsTest, KilledRadioDefersLevelThreeMessages) {
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_KILLED, 0); });
  EXPECT_FALSE(SubmitMessage(Message(2, 0)));
  EXPECT_TRUE(SubmitMessage(Message(3, 0))) << "level 0 still runs";
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
}

TEST_F(ServiceRequestsTest, DataRequestAgainstAMoreUrgentRunningOneIsRefusedWithEightAndFreed) {
  SubmitData(9, 1);  // priority 9 runs
  ASSERT_NE(Slot(SVC_CLASS_DATA), nullptr);
  EXPECT_EQ(msg_DataCallState(), DC_STARTED) << "the data call activity runs it";
  EXPECT_TRUE(msg_DataTransferIs(1)) << "its transfer is queued and opening";
  SubmitData(6, 2);  // priority 8 is smaller: refused
  EXPECT_EQ(g_svc_ends, (std::vector<EndCall>{{2, 1, 8}}));
  SubmitData(4, 3);  // priority 9 is not smaller: it runs next
  EXPECT_EQ(g_svc_ends.size(), 1u);
  SubmitData(4, 4);  // a third would lose a requester: refused
  EXPECT_EQ(g_svc_ends.back(), (EndCall{4, 1, 8}));
  // The running one ends first, then the next one holds the slot.
  Post(SVC_MSG_DONE, {SVC_CLASS_DATA, 2, 0});
  EXPECT_EQ(g_svc_ends.back(), (EndCall{1, 2, 0}));
  Post(SVC_MSG_DONE, {SVC_CLASS_DATA, 0, 0});
  EXPECT_EQ(g_svc_ends.back(), (EndCall{3, 0, 0}));
  EXPECT_EQ(Slot(SVC_CLASS_DATA), nullptr);
  // A data request is never held by the deferred machine.
  TakeSlot();
  SubmitData(4, 5);
  EXPECT_EQ(g_svc_ends.back(), (EndCall{5, 1, 8}));
  EXPECT_EQ(Slot(SVC_CLASS_DEFERRED), nullptr);
}

TEST_F(ServiceRequestsTest, ClassThreeSecondRequestEndsTheFirstAndAThirdReplacesIt) {
  EXPECT_TRUE(SubmitMessage(Message(4, 8)));  // priority 2 runs
  EXPECT_TRUE(SubmitMessage(Message(5, 0)));  // priority 3 waits
  ServiceRequestRecord* second = Pending(SVC_CLASS_3);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->priority, 3u);
  EXPECT_TRUE(SubmitMessage(Message(4, 0)));  // priority 4 replaces the pending one
  EXPECT_EQ(Pending(SVC_CLASS_3)->priority, 4u);
  L().clear();
  Post(SVC_MSG_DONE, {SVC_CLASS_3, 0, 0});
  EXPECT_EQ(L(), (Strings{"call_ClassServiceStart 3 4"}));
  EXPECT_EQ(Slot(SVC_CLASS_3)->priority, 4u);
  EXPECT_EQ(Pending(SVC_CLASS_3), nullptr);
}

TEST_F(ServiceRequestsTest, PreemptionRecordedForTheBusyService) {
  EXPECT_TRUE(SubmitMessage(Message(2, 0)));  // class 4, priority 6
  EXPECT_TRUE(SubmitMessage(Message(2, 1)));
  EXPECT_EQ(L(), (Strings{"call_ClassServiceStart 4 6", "call_ClassServicePreempt 4"}));
  // A less urgent class-4 request (kind 3, priority 1) is deferred.
  L().clear();
  EXPECT_FALSE(SubmitMessage(Message(3, 0)));
  EXPECT_EQ(L(), (Strings{"call_DeferredEvent 0"}));
}

TEST_F(ServiceRequestsTest, DoneMessagePerClass) {
  // Class 2: freed, the pending one restarted, the activity asked to close.
  EXPECT_TRUE(SubmitMessage(Message(1, 0)));
  g_services.busy = true;
  g_services.finishing = true;
  EXPECT_TRUE(SubmitMessage(Message(6, 0)));
  EXPECT_NE(Pending(SVC_CLASS_MESSAGE), nullptr);
  g_services.busy = false;
  L().clear();
  Post(SVC_MSG_DONE, {SVC_CLASS_MESSAGE, 0, 0});
  EXPECT_EQ(L(), (Strings{"call_MessageServiceSubmit 7"}));
  EXPECT_EQ(Slot(SVC_CLASS_MESSAGE)->priority, 7u);
  // Class 5 frees the deferred request.
  TakeSlot();
  EXPECT_FALSE(SubmitMessage(Message(2, 0)));
  ASSERT_NE(Slot(SVC_CLASS_DEFERRED), nullptr);
  Post(SVC_MSG_DONE, {SVC_CLASS_DEFERRED, 0, 0});
  EXPECT_EQ(Slot(SVC_CLASS_DEFERRED), nullptr);
  // Class 7 is a fault that frees nothing.
  tk::ClearLogs();
  Post(SVC_MSG_DONE, {7, 0, 0});
  EXPECT_TRUE(tk::Logged(SVC_LOG_DONE_CLASS));
  EXPECT_NE(Slot(SVC_CLASS_MESSAGE), nullptr);
  // A message too short for its layout is logged and dropped.
  tk::ClearLogs();
  Post(SVC_MSG_DONE, {SVC_CLASS_MESSAGE}, 12);
  EXPECT_TRUE(tk::Logged(SVC_LOG_SHORT));
  EXPECT_NE(Slot(SVC_CLASS_MESSAGE), nullptr);
}

TEST_F(ServiceRequestsTest, DoneDataEndsTheRequestAndReportsTheSessionResult) {
  SubmitData(9, 11);
  Bodies().clear();
  Post(SVC_MSG_DONE, {SVC_CLASS_DATA, 0, 3});
  EXPECT_EQ(g_svc_ends, (std::vector<EndCall>{{11, 0, 3}}));
  EXPECT_EQ(Slot(SVC_CLASS_DATA), nullptr);
  // No activity to close: the session slots hear 0x1403 {result, detail}.
  const auto results = Sent(SVC_MSG_SESSION_RESULT);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(sys_GetBe32(results[0].data() + 4), 0u);
  EXPECT_EQ(sys_GetBe32(results[0].data() + 8), 3u);
}

// A 0x1402 class 1 after a cancel-all called the end call-back through an
// empty slot.
TEST_F(ServiceRequestsTest, DoneForAnEmptyDataSlotAfterCancelAllIsLoggedAndIgnored) {
  SubmitData(9, 21);
  L().clear();
  OnPers([] { call_CancelAllRequests(); });
  EXPECT_EQ(g_svc_ends, (std::vector<EndCall>{{21, 2, 7}}));
  EXPECT_FALSE(msg_DataTransferBusy()) << "the data path was reset";
  tk::ClearLogs();
  Post(SVC_MSG_DONE, {SVC_CLASS_DATA, 1, 4});
  EXPECT_TRUE(tk::Logged(SVC_LOG_DONE_CLASS));
  EXPECT_EQ(g_svc_ends.size(), 1u) << "the requester is answered once";
  EXPECT_TRUE(Sent(SVC_MSG_SESSION_RESULT).empty());
}

TEST_F(ServiceRequestsTest, CancelWithADataRequestRunningAnswersItOnceThroughTheDataPath) {
  SubmitData(4, 31);
  L().clear();
  bool any = false;
  OnPers([&] { any = call_CancelServiceRequests(1); });
  EXPECT_TRUE(any);
  EXPECT_EQ(msg_DataTransferState(), DT_CLOSING_CANCELLED) << "the data path's transfer cancelled";
  EXPECT_EQ(L(), (Strings{"call_MessageServiceCancel 1", "call_ClassServiceCancel 3", "call_ClassServiceCancel 4"}))
      << "the deferred machine holds nothing to cancel";
  EXPECT_TRUE(g_svc_ends.empty()) << "the data path answers with 0x1405";
  // The data path's cancel comes back: result 2, detail 7, the activity's
  // report; then its 0x1402 ends the request.
  Post(0x1405, {SVC_CLASS_DATA});
  EXPECT_EQ(Slot(SVC_CLASS_DATA)->result, 2u);
  EXPECT_EQ(Slot(SVC_CLASS_DATA)->detail, 7u);
  Post(SVC_MSG_DONE, {SVC_CLASS_DATA, 2, 7});
  EXPECT_EQ(g_svc_ends, (std::vector<EndCall>{{31, 2, 7}}));
  // Nothing left once the data path's close completes (0x140E): a second
  // cancel finds nothing; its flag 0 sends event 2.
  OnPers([] { msg_DataTransferOnClosed(); });
  L().clear();
  OnPers([&] { any = call_CancelServiceRequests(0); });
  EXPECT_FALSE(any);
  EXPECT_EQ(L().at(0), "call_MessageServiceCancel 2");
}

TEST_F(ServiceRequestsTest, CancelDropsThePendingClassRequests) {
  EXPECT_TRUE(SubmitMessage(Message(4, 8)));
  EXPECT_TRUE(SubmitMessage(Message(4, 0)));
  EXPECT_TRUE(SubmitMessage(Message(2, 0)));
  EXPECT_TRUE(SubmitMessage(Message(2, 1)));
  OnPers([] { (void)call_CancelServiceRequests(0); });
  EXPECT_EQ(Pending(SVC_CLASS_3), nullptr);
  EXPECT_EQ(Pending(SVC_CLASS_4), nullptr);
  EXPECT_NE(Slot(SVC_CLASS_3), nullptr) << "the running ones end through their services";
}

TEST_F(ServiceRequestsTest, DataResultsRoutedByTheDataPathState) {
  struct Case {
    const char* name;
    uint16_t id;
    uint32_t detail;
    uint32_t dataClass;
    uint32_t callState;  // the data call activity's state when the result arrives
    uint32_t confirmationField;
    uint32_t result, wantDetail;
    std::vector<std::pair<uint32_t, uint32_t>> indications;
    size_t sent1C1D;
  };
  const Case cases[] = {
      {"done, class 4", 0x1404, 0, 4, 5, 0, 0, 0, {{2, 0}}, 0},
      {"done, class 9", 0x1404, 0, 9, 5, 0, 0, 0, {{1, 5}}, 0},
      {"done, class 5", 0x1404, 0, 5, 5, 0, 0, 0, {{1, 5}}, 0},
      {"failed 5, class 4", 0x1406, 5, 4, 5, 0, 1, 5, {{2, 0}}, 1},
      {"failed 5, class 8", 0x1406, 5, 8, 5, 0, 1, 5, {{1, 5}}, 1},
      {"failed 3", 0x1406, 3, 4, 5, 0, 1, 3, {{7, 5}}, 0},
      {"failed 9", 0x1406, 9, 9, 5, 0, 1, 9, {{7, 5}}, 0},
      {"cancelled", 0x1405, 0, 4, 5, 0, 2, 7, {}, 0},
      {"cancelled while handed over, 0x1150D clear", 0x1405, 0, 4, 2, 0, 2, 7, {}, 0},
      {"cancelled while handed over, 0x1150D set", 0x1405, 0, 4, 2, 1, 0, 0, {{2, 0}}, 0},
      {"after a yield: reported as marked", 0x1406, 3, 4, 6, 0, 1, 0, {}, 0},
  };
  uint32_t plugged = 99;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (plugged != c.confirmationField) {
      Plug({{{0x1150D, 0}, c.confirmationField}});
      plugged = c.confirmationField;
    }
    OnPers([] {
      call_ServiceRequestsTestReset();
      msg_DataPathReset();
      msg_DataCallReset();
    });
    SubmitData(c.dataClass, 41);
    OnPers([&] { msg_DataCallSetState(c.callState); });
    Bodies().clear();
    L().clear();
    Post(c.id, {SVC_CLASS_DATA, c.detail});
    ServiceRequestRecord* r = Slot(SVC_CLASS_DATA);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->result, c.result);
    EXPECT_EQ(r->detail, c.wantDetail);
    EXPECT_EQ(Indications(), c.indications);
    EXPECT_EQ(Sent(0x1C1D).size(), c.sent1C1D);
    EXPECT_EQ(Sent(SVC_MSG_DONE).size(), 1u) << "the data call activity reported";
  }
}

TEST_F(ServiceRequestsTest, DoneWithAReplyForwardsItAsAShortDataReport) {
  SubmitData(4, 51);
  Bytes m(8 + 24, 0);
  *reinterpret_cast<TaskMessage*>(m.data()) = {32, 0x1404, 0};
  Put32(&m, 8, SVC_CLASS_DATA);
  m[12] = 1;
  for (int i = 0; i < 16; ++i) m[16 + i] = static_cast<uint8_t>(i + 1);
  Handle(m);
  // To the requester (7, 3): 0x1C1D {1}, then 0x1C1C with the reply's
  // source identifier, its address type (byte 8) and its text (length byte
  // 9, cut to the 6 characters the reply carries).
  ASSERT_EQ(Sent(0x1C1D).size(), 1u);
  EXPECT_EQ((Bytes{Sent(0x1C1D)[0][0], Sent(0x1C1D)[0][1], Sent(0x1C1D)[0][4]}), (Bytes{7, 3, 1}));
  const std::vector<Bytes> parties = Sent(0x1C1C);
  ASSERT_EQ(parties.size(), 1u);
  const Bytes& party = parties[0];
  // Text A: the reply's source address (bytes 4..7, 0x05060708) in decimal.
  const std::string id = "84281096";
  ASSERT_EQ(party[4], id.size());
  EXPECT_EQ(std::string(party.begin() + 5, party.begin() + 5 + static_cast<long>(id.size())), id);
  EXPECT_EQ(party[4 + 51], 9u);
  EXPECT_EQ(Bytes(party.begin() + 4 + 52, party.begin() + 4 + 59), (Bytes{6, 11, 12, 13, 14, 15, 16}));
}

TEST_F(ServiceRequestsTest, ResultsOfTheOtherClassesGoToTheirServices) {
  struct Case {
    uint16_t id;
    uint32_t cls;
    const char* call;
  };
  const Case cases[] = {
      {0x1404, 2, "call_MessageServiceResult 1404"}, {0x1406, 2, "call_MessageServiceResult 1406"},
      {0x1404, 3, "call_ClassServiceResult 3 0"},    {0x1405, 3, "call_ClassServiceResult 3 2"},
      {0x1406, 4, "call_ClassServiceResult 4 1"},    {0x1404, 5, "call_DeferredResult 0"},
      {0x1405, 5, "call_DeferredResult 2"},          {0x1406, 5, "call_DeferredResult 1"},
  };
  for (const Case& c : cases) {
    L().clear();
    Post(c.id, {c.cls, 0});
    EXPECT_EQ(L(), (Strings{c.call}));
  }
  tk::ClearLogs();
  Post(0x1404, {9, 0});
  EXPECT_TRUE(tk::Logged(SVC_LOG_RESULT));
  // A failure without its code is too short for its layout.
  tk::ClearLogs();
  Post(0x1406, {SVC_CLASS_MESSAGE});
  EXPECT_TRUE(tk::Logged(SVC_LOG_SHORT));
  // A class-1 result with no request running calls nothing.
  L().clear();
  tk::ClearLogs();
  Post(0x1406, {SVC_CLASS_DATA, 5});
  EXPECT_TRUE(tk::Logged(SVC_LOG_RESULT));
  EXPECT_TRUE(L().empty());
}

TEST_F(ServiceRequestsTest, RequestControlWords) {
  struct Case {
    uint32_t word;
    uint32_t kind, sub;  // the running class-2 message
    Strings calls;
  };
  const Case cases[] = {
      {0, 1, 0, {"call_MessageServiceContinue"}},
      {3, 1, 0, {}},  // the current slot closes (3), and the data path's own call, below
      {4, 6, 4, {"call_MessageServiceCancel 2"}},
      {5, 6, 6, {"call_MessageServiceCancel 1"}},
      {4, 6, 3, {}},
      {5, 1, 4, {}},
      {2, 6, 4, {}},
      {9, 6, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    OnPers([] { call_ServiceRequestsTestReset(); });
    SlotsIdle();
    g_services.busy = false;
    EXPECT_TRUE(SubmitMessage(Message(c.kind, c.sub)));
    g_services.busy = true;
    TakeSlot();
    L().clear();
    Post(0x1C15, {0, c.word});
    EXPECT_EQ(L(), c.calls);
    const SessionSlotRecord current = call_SessionSlotsTestView().slots[0];
    EXPECT_EQ(current.used, c.word != 3) << "word 3 ends the current slot";
    EXPECT_EQ(current.closeReason, c.word == 3 ? 3u : 0u);
  }
  SlotsIdle();
  // Word 3 also cancels the data path's own transfer.
  OnPers([] { call_ServiceRequestsTestReset(); });
  SubmitData(4, 81);
  ASSERT_TRUE(msg_DataTransferIs(1));
  Post(0x1C15, {0, 3});
  EXPECT_EQ(msg_DataTransferState(), DT_CLOSING_CANCELLED);
  // Word 1 cancels everything: the data path is reset and the running data
  // request answered (2, 7).
  OnPers([] {
    call_ServiceRequestsTestReset();
    msg_DataPathReset();
    msg_DataCallReset();
  });
  g_svc_ends.clear();
  SubmitData(4, 82);
  Post(0x1C15, {0, 1});
  EXPECT_FALSE(msg_DataTransferBusy());
  EXPECT_EQ(g_svc_ends, (std::vector<EndCall>{{82, 2, 7}}));
}

TEST_F(ServiceRequestsTest, ConfirmationMarksTheRunningDataRequest) {
  SubmitData(4, 61);
  L().clear();
  Post(0x0C38, {});
  EXPECT_EQ(static_cast<DataRequestPayload*>(Slot(SVC_CLASS_DATA)->payload)->confirmed, 1u);
  EXPECT_TRUE(msg_DataTransferIs(1)) << "the transfer goes on, without repeats";
}

TEST_F(ServiceRequestsTest, HandOverAndProgressCallTheHandOverCallBack) {
  OnPers([] { call_DataRequestProgress(); });
  EXPECT_TRUE(tk::Logged(SVC_LOG_PROGRESS)) << "no request runs";
  SubmitData(4, 71);
  OnPers([] { call_DataRequestHandedOver(); });
  EXPECT_EQ(g_svc_handed, (Strings{"71 0"}));
  EXPECT_EQ(msg_DataCallState(), 2u);
}

TEST_F(ServiceRequestsTest, StartUpInitialisesTheServicesAndListensForPathEventOne) {
  EXPECT_TRUE(SubmitMessage(Message(3, 0)));
  SubmitData(4, 91);
  ASSERT_TRUE(msg_DataTransferBusy());
  L().clear();
  OnPers([] { call_ServiceRequestInit(); });
  // The message services, the data path and the data call activity, and
  // the status number service's start (0x2C0F with no number).
  EXPECT_EQ(L(), (Strings{"call_MessageServiceInit", "call_MessageClassesInit"}));
  EXPECT_FALSE(msg_DataTransferBusy());
  EXPECT_EQ(msg_DataCallState(), uint32_t{DC_IDLE});
  EXPECT_EQ(Slot(SVC_CLASS_4), nullptr);
  EXPECT_EQ(Slot(SVC_CLASS_DATA), nullptr);
  // Path event 1 sets the options' path flag; mode 0 would be blocked with
  // the extra hold condition and the slot layer's own condition, which the
  // slot layer never holds.
  Plug({{{0x11520, 0}, 1}});
  OnPers([] { call_LoadNetworkServiceOptions(0); });
  bool blocked = true;
  OnPers([] { path_NotifyEventListeners(0); });
  OnPers([&] { blocked = call_ModeBlocks(0); });
  EXPECT_FALSE(blocked);
  OnPers([] { path_NotifyEventListeners(1); });
  OnPers([&] { blocked = call_ModeBlocks(0); });
  EXPECT_FALSE(blocked);
  EXPECT_FALSE(call_SessionSlotCondition());
}

TEST_F(ServiceRequestsTest, NetworkChangeClearsTheHooksAndLoadsTheOptions) {
  static uint32_t fired;
  fired = 0;
  static const CallIndicationHooks hooks = {{[](uint32_t) { ++fired; }, nullptr, nullptr}};
  struct Case {
    uint16_t network;
    bool cleared;
    uint32_t exclusive;  // the category-12 event while switch B is on
  };
  // Network 0 is plain of sub-type 0; network 2 is trunked (sub-type 5, not plain).
  const Case cases[] = {{0, true, 0}, {2, true, 1}};
  Plug({{{0x1151C, 0}, 0}});  // network 0 refuses mode 1
  // The category-12 status events sent, by value.
  auto category12 = [] {
    std::vector<uint32_t> out;
    for (const Bytes& b : Sent(PERS_MSG_STATUS_EVENT))
      if (sys_GetBe32(b.data() + 4) == 12) out.push_back(sys_GetBe32(b.data() + 8));
    return out;
  };
  for (const Case& c : cases) {
    OnPers([] { pers_Category12On(1, 0, 0); });  // switch B on
    Bodies().clear();
    OnPers([&] {
      call_SetIndicationHooks(&hooks);
      call_ServiceNetworkChanged(c.network);
      (void)call_InvokeIndicationHook(0, 0);
    });
    EXPECT_EQ(fired, 0u);
    EXPECT_EQ(category12(), std::vector<uint32_t>{c.exclusive}) << "the exclusive indications follow the network";
    // Switch B off: the network change leaves them alone.
    OnPers([] { pers_Category12Off(1, 0, 0); });
    Bodies().clear();
    OnPers([&] { call_ServiceNetworkChanged(c.network); });
    EXPECT_EQ(category12(), std::vector<uint32_t>{});
    bool blocks1 = false;
    OnPers([&] { blocks1 = call_ModeBlocks(1); });
    EXPECT_EQ(blocks1, c.network == 0) << "the options of the network were loaded";
  }
  Plug({{{0x11527, 0}, 6}});
  OnPers([&] {
    call_SetIndicationHooks(&hooks);
    call_ServiceNetworkChanged(0);
    (void)call_InvokeIndicationHook(0, 0);
  });
  EXPECT_EQ(fired, 1u) << "sub-type 6 keeps the hooks";
}

}  // namespace service_requests_test
