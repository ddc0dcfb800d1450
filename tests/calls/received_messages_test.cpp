// Received status and messages on a booted radio: the 0x0C37 record (its
// lengths from the air clamped), the kind and sub-kind table, the
// configured-number rule, acceptance and the not-submitted report 0x2C49,
// the session hand-over, the inhibit and revive by number on the virtual
// clock; the class-2 message service (MessageRecord, activity types, its
// event table cell by cell, the display test) and the class-3, class-4 and
// deferred services.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "calls/data_path.h"
#include "calls/data_support.h"
#include "calls/message_classes.h"
#include "calls/message_service.h"
#include "calls/received_classify.h"
#include "calls/received_framing.h"
#include "calls/service_requests.h"
#include "calls/session_slots_test_hooks.h"
#include "core/heap.h"
#include "core/power_down.h"
#include "drivers/radio_inhibit.h"
#include "pers/core/pers_startup.h"
#include "platform/testkit/testkit.h"
#include "tests/calls/calls_fixture.h"
#include "tests/calls/data_path_fixture.h"
#include "tests/doubles/calls/message_services_recorder.h"

namespace received_messages_test {

struct RxRec {
  uint32_t source = 0x1234;
  uint16_t channel = 0;
  uint32_t flavour = 1;
  uint32_t type = 2;
  uint32_t delivery = 2;
  uint8_t addressType = 0;
  uint8_t presentation = 0;
  std::string first;
  std::string second;
  uint32_t value = 14;
  uint32_t extra = 0;
  uint32_t result = 1;
  int firstLength = -1;  // -1: the text's length
  int secondLength = -1;
  uint8_t thirdLength = 0;
};

// The 72-byte 0x0C37 of a record.
std::vector<uint8_t> RxReportBytes(const RxRec& r) {
  std::vector<uint8_t> m(72, 0);
  *reinterpret_cast<TaskMessage*>(m.data()) = {72, RECEIVED_MSG_REPORT, 0};
  sys_PutBe32(m.data() + 8, r.source);
  sys_PutBe16(m.data() + 12, r.channel);
  sys_PutBe32(m.data() + 16, r.flavour);
  sys_PutBe32(m.data() + 20, r.type);
  sys_PutBe32(m.data() + 24, r.delivery);
  m[28] = r.addressType;
  m[29] = r.presentation;
  std::memcpy(m.data() + 30, r.first.data(), std::min<size_t>(r.first.size(), 13));
  std::memcpy(m.data() + 43, r.second.data(), std::min<size_t>(r.second.size(), 13));
  // The counts as they come, unclamped, where the senders put them.
  m[RX_REPORT_AT_FIRST_LENGTH] = static_cast<uint8_t>(r.firstLength < 0 ? r.first.size() : r.firstLength);
  m[RX_REPORT_AT_SECOND_LENGTH] = static_cast<uint8_t>(r.secondLength < 0 ? r.second.size() : r.secondLength);
  m[RX_REPORT_AT_SHORT_COUNT] = r.thirdLength;
  sys_PutBe32(m.data() + 60, r.value);
  sys_PutBe32(m.data() + 64, r.extra);
  sys_PutBe32(m.data() + 68, r.result);
  return m;
}

class ReceivedMessagesTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    OnPers([] {
      call_ServiceRequestsTestReset();
      call_MessageServiceTestReset();
      call_MessageClassesTestReset();
      call_ReceivedClassifyTestReset();
    });
    call_SessionSlotsTestReset(true);
    OnPers([] { msg_DataSupportTestReset(); });
    L().clear();
    Bodies().clear();
  }
  void TearDown() override {
    call_MessageServicesTestStandIn(nullptr);
    if (tk::LastFatal() == nullptr)
      OnPers([] {
        call_ServiceRequestsTestReset();
        call_MessageServiceTestReset();
        call_MessageClassesTestReset();
        (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0);
      });
    CallsTest::TearDown();
  }

  static Bytes Report(const RxRec& r) { return RxReportBytes(r); }
  static void Receive(const RxRec& r, uint64_t ms = 20) {
    Bytes m = Report(r);
    OnPers([&m] { call_OnEvent0C37(reinterpret_cast<TaskMessage*>(m.data())); }, ms);
  }
  static ReceivedRecord Parsed(const RxRec& r) {
    const Bytes m = Report(r);
    ReceivedRecord out = {};
    EXPECT_TRUE(call_ParseReceivedRecord(m.data(), 72, &out));
    return out;
  }
  static ReceivedClass Classify(const RxRec& r, uint8_t number, uint32_t value) {
    ReceivedClass c = {};
    const ReceivedRecord rec = Parsed(r);
    OnPers([&] { c = call_ClassifyReceived(rec, number, value); });
    return c;
  }
  // A class-2 request record whose payload the test keeps.
  static ServiceRequestRecord Request(uint8_t* payload, uint32_t kind, uint32_t sub, uint32_t flavour = 0,
                                      uint32_t delivery = 1, uint32_t mode = 1) {
    std::memset(payload, 0, SVC_MESSAGE_PAYLOAD_BYTES);
    sys_PutBe32(payload, 0x1234);
    sys_PutBe32(payload + 8, flavour);
    sys_PutBe32(payload + 12, kind);
    sys_PutBe32(payload + 16, sub);
    sys_PutBe32(payload + 20, delivery);
    sys_PutBe32(payload + 24, mode);
    return {N(), P(), SVC_TYPE_MESSAGE, 6, 3, SVC_CLASS_MESSAGE, 0, 0, payload, 1, 0};
  }
  // A heap request of kind 1 sub-kind 4 in the arbiter's deferred slot,
  // then the hold event.
  static void Hold() {
    OnPers([] {
      auto* payload = static_cast<uint8_t*>(sys_Malloc(SVC_MESSAGE_PAYLOAD_BYTES));
      auto* r = static_cast<ServiceRequestRecord*>(sys_Malloc(sizeof(ServiceRequestRecord)));
      *r = Request(payload, 1, 4);
      call_ServiceRequestsTestSetSlot(SVC_CLASS_DEFERRED, r);
      call_DeferredEvent(MSG_DEFERRED_HOLD);
    });
  }
  // A flavour-3 inhibit (result code 7) or revive (8) carrying a number.
  static RxRec ByNumber(uint32_t result, const char* number) {
    RxRec r;
    r.flavour = 3;
    r.result = result;
    r.delivery = 1;
    r.first = number;
    return r;
  }
  static bool Inhibited() {
    bool inhibited = true;
    OnPers([&] { inhibited = io_IsInhibited(); });
    return inhibited;
  }
  // The 0x1402 bodies {class, result} sent to the PERS task.
  // Slot 2 marked active with a hand value no step gives, so the one-shot
  // session's end shows.
  static constexpr uint32_t kUntouched = 77;
  static void MarkSlot2() {
    OnPers([] {
      call_SessionSlot2Active(true);
      call_SessionSlotHandValue(kUntouched);
    });
  }
  static std::vector<std::pair<uint32_t, uint32_t>> Dones() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Bytes& b : Sent(SVC_MSG_DONE)) out.emplace_back(sys_GetBe32(b.data()), sys_GetBe32(b.data() + 4));
    return out;
  }
  // {0, 0} then the {kind, code} of each indication raised.
  static std::vector<std::pair<uint32_t, uint32_t>> Indications() {
    std::vector<std::pair<uint32_t, uint32_t>> out = {{0, 0}};
    for (const Bytes& b : Sent(CALL_MSG_INDICATION)) out.emplace_back(sys_GetBe32(&b[4]), sys_GetBe32(&b[8]));
    return out;
  }
  // One received message on a fresh radio: `needsAnswer` is network field
  // 0x1150E; `shown` whether the frame raises {5, 0}; `ended` the indication
  // the confirmation raises and `result` the one of 0x1402 {2, result}.
  void EndToEnd(uint32_t needsAnswer, bool shown, std::pair<uint32_t, uint32_t> ended, uint32_t result) {
    Plug({{{0x1150E, 0}, needsAnswer}, {{0x11511, 0}, 1}});
    // A flavour-1 status of type 1 with no status number: a kind-1 message by
    // the configured-number rule (0x11511), presentation byte 0.
    RxRec r;
    r.type = 1;
    Receive(r, 40);
    EXPECT_EQ(Sent(MSG_SERVICE_RECORD_ID).size(), 1u);
    EXPECT_EQ(Sent(0x1C13).size(), 1u);
    const auto raised = Indications();
    EXPECT_EQ(std::count(raised.begin(), raised.end(), std::pair<uint32_t, uint32_t>{5, 0}), shown ? 1 : 0);
    // The confirmation 0x1C28: the user's where the frame was shown, else the
    // step the framing posted; its PERS handler runs it.
    EXPECT_EQ(Sent(CALL_MSG_MESSAGE_CONFIRM).size(), shown ? 0u : 1u);
    EXPECT_TRUE(Dones().empty());
    OnPers([] { call_OnMsg1C28(); }, 40);
    EXPECT_EQ(Indications().back(), ended);
    EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, result}}));
  }
};

// ---- The received record ------------------------------------------------------------------

// Lengths 48..50 (bytes 56..58) come from the air and size copies out of the 13-character
// texts: each is clamped to 13.
TEST_F(ReceivedMessagesTest, RecordLengthsAboveThirteenAreClamped) {
  struct Case {
    int given;
    uint8_t kept;
  };
  for (const Case& c : {Case{0, 0}, Case{12, 12}, Case{13, 13}, Case{14, 13}, Case{255, 13}}) {
    SCOPED_TRACE(c.given);
    RxRec r;
    r.first = "1234567890123";
    r.firstLength = r.secondLength = c.given;
    r.thirdLength = static_cast<uint8_t>(c.given);
    const ReceivedRecord got = Parsed(r);
    EXPECT_EQ(got.firstLength, c.kept);
    EXPECT_EQ(got.secondLength, c.kept);
    EXPECT_EQ(got.thirdLength, c.kept);
  }
  // The whole path with a length of 255 keeps the clamped record.
  MessageServicesStandIn services = {};
  call_MessageServicesTestStandIn(&services);
  RxRec r;
  r.result = 4;
  r.first = "99";
  r.firstLength = 255;
  Receive(r);
  EXPECT_EQ(call_ReceivedLastRecord().firstLength, 13);
}

// The PERS task's dispatch hands 0x0C37 to the handler, which keeps the record.
TEST_F(ReceivedMessagesTest, ReportReachesTheHandlerThroughThePersTask) {
  MessageServicesStandIn services = {};
  call_MessageServicesTestStandIn(&services);
  const uint32_t mode = pers_GetMode();
  pers_ModeTestSet(PERS_MODE_RADIO);  // the request dispatch takes 0x0C37
  RxRec r;
  r.source = 0x00C0FFEE;
  const Bytes m = Report(r);
  OnPers([&m] { sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m.data())); }, 50);
  EXPECT_EQ(call_ReceivedLastRecord().source, 0x00C0FFEEu);
  EXPECT_EQ(services.calls, (Strings{"call_MessageServiceSubmit 6"}));
  pers_ModeTestSet(mode);
}

TEST_F(ReceivedMessagesTest, ShortReportIsLoggedAndDropped) {
  const Bytes m = Report(RxRec{});
  ReceivedRecord out = {};
  OnPers([&] { EXPECT_FALSE(call_ParseReceivedRecord(m.data(), 71, &out)); });
  EXPECT_TRUE(tk::Logged(RECEIVED_LOG_SHORT));
}

TEST_F(ReceivedMessagesTest, PayloadGolden) {
  RxRec r;
  r.source = 0x00ABCDEF;
  r.channel = 1;
  r.flavour = 0;
  r.type = 1;
  r.delivery = 2;
  r.addressType = 3;
  r.presentation = 1;
  r.first = "42";
  r.second = "7";
  r.thirdLength = 2;
  r.extra = 0x01020304;
  const ReceivedRecord rec = Parsed(r);
  uint8_t p[84];
  OnPers([&] { call_BuildReceivedPayload(rec, {1, 4, 2}, 11, 12, p); });
  Bytes want(84, 0);
  Put32(&want, 0, 0x00ABCDEF);
  Put16(&want, 4, 1);
  Put32(&want, 8, 0);
  Put32(&want, 12, 1);
  Put32(&want, 16, 4);
  Put32(&want, 20, 1);
  Put32(&want, 24, 2);
  want[28] = 11;
  Put32(&want, 32, 12);
  want[36] = 3;
  want[37] = 1;
  want[38] = 2;
  want[39] = 1;
  want[40] = '4';
  want[41] = '2';
  Put32(&want, 56, 42);
  Put16(&want, 60, 1);
  want[62] = 2;
  want[63] = '7';
  Put32(&want, 76, 0x01020304);
  want[6] = p[6];  // the network type byte is the configuration's
  EXPECT_EQ(Bytes(p, p + 84), want);
}

// ---- Classification ---------------------------------------------------------------------

TEST_F(ReceivedMessagesTest, KindAndSubKindByResultTypeValueAndDelivery) {
  struct Case {
    const char* name;
    uint32_t result, type, delivery, flavour;
    uint8_t number;
    uint32_t value;
    ReceivedClass want;
  };
  const Case cases[] = {
      {"answered, delivery state 1, no call session", 1, 1, 1, 1, 5, 3, {2, 1, 1}},
      {"type 2, value 11", 1, 2, 2, 1, 5, 11, {1, 5, 1}},
      {"type 2, value 20 (alarm)", 2, 2, 2, 1, 5, 20, {4, 0, 2}},
      {"type 2, value 3", 1, 2, 2, 1, 5, 3, {1, 1, 1}},
      {"type 3, value 15", 1, 3, 2, 1, 5, 15, {4, 2, 1}},
      {"type 3, value 5", 2, 3, 2, 1, 5, 5, {1, 2, 2}},
      {"type 1, value 0", 1, 1, 2, 1, 5, 0, {1, 3, 1}},
      {"type 1, value 1", 1, 1, 2, 1, 5, 1, {5, 0, 1}},
      {"type 1, value 8 (kill)", 1, 1, 2, 1, 5, 8, {4, 8, 1}},
      {"type 1, value 27", 1, 1, 2, 1, 5, 27, {4, 27, 1}},
      {"type 1, value 11", 1, 1, 2, 1, 5, 11, {1, 4, 1}},
      {"type 1, value 12", 1, 1, 2, 1, 5, 12, {1, 0, 1}},
      {"type 1, no number, flavour 1: configured rule", 1, 1, 2, 1, 100, 14, {6, 0, 1}},
      {"type 1, value 13, flavour 4: configured rule", 2, 1, 2, 4, 5, 13, {1, 0, 2}},
      {"result 0, type 2, delivery 2", 0, 2, 2, 1, 100, 14, {0, 5, 0}},
      {"result 0, type 4", 0, 4, 1, 1, 100, 14, {2, 2, 0}},
      {"result 3, no call session", 3, 1, 1, 1, 100, 14, {2, 0, 0}},
      {"result 4", 4, 3, 3, 1, 100, 14, {6, 6, 0}},
      {"result 5", 5, 1, 1, 1, 100, 14, {6, 4, 0}},
      {"result 6", 6, 1, 1, 1, 100, 14, {6, 2, 0}},
      {"result 7", 7, 1, 1, 3, 100, 14, {6, 3, 0}},
      {"result 8", 8, 1, 1, 3, 100, 14, {6, 4, 0}},
      {"result 9", 9, 1, 1, 1, 100, 14, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RxRec r;
    r.result = c.result;
    r.type = c.type;
    r.delivery = c.delivery;
    r.flavour = c.flavour;
    const ReceivedClass got = Classify(r, c.number, c.value);
    EXPECT_EQ(got.kind, c.want.kind);
    EXPECT_EQ(got.subKind, c.want.subKind);
    EXPECT_EQ(got.answerMode, c.want.answerMode);
  }
}

TEST_F(ReceivedMessagesTest, ConfiguredNumberRuleReadsTheNetworkField) {
  RxRec r;
  r.type = 1;
  EXPECT_EQ(Classify(r, 100, 14).kind, 6u) << "0x11511 clear, flavour 1";
  Plug({{{0x11511, 0}, 1}});
  EXPECT_EQ(Classify(r, 100, 14).kind, 1u);
  EXPECT_EQ(Classify(r, 100, 14).subKind, 0u);
}

// ---- Submission ---------------------------------------------------------------------------

TEST_F(ReceivedMessagesTest, AcceptanceFieldsAndFlavourThreeDecideTheSubmission) {
  MessageServicesStandIn services = {};
  call_MessageServicesTestStandIn(&services);
  struct Case {
    const char* name;
    RxRec rec;
    uint32_t field;  // the acceptance field cleared on channel 0 (0 none)
    bool submitted;
  };
  RxRec plain;  // kind 1 sub-kind 1, delivery 2, flavour 1, answer mode 1
  RxRec status = plain;
  status.flavour = 0;  // no code entry: the plain status code 13 passes
  RxRec direct = plain;
  direct.type = 1;
  direct.delivery = 1;  // kind 2: no acceptance field
  RxRec third = plain;
  third.flavour = 3;
  third.result = 7;
  const Case cases[] = {
      {"kind 1 flavour 1", plain, 0, true},
      {"kind 1 flavour 0, 0x1050E set", status, 0, true},
      {"kind 1 flavour 0, 0x1050E clear", status, 0x1050E, false},
      {"kind 2, 0x1050C clear", direct, 0x1050C, true},
      {"flavour 3 never", third, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.field != 0) Plug({{{c.field, 0}, 0}});
    OnPers([] { call_ServiceRequestsTestReset(); });
    services.calls.clear();
    Bodies().clear();
    Receive(c.rec);
    EXPECT_EQ(!services.calls.empty(), c.submitted);
    // Flavour 3 is not reported either: it is never offered.
    EXPECT_EQ(Sent(RECEIVED_MSG_NOT_SUBMITTED).size(), !c.submitted && c.rec.flavour != 3 ? 1u : 0u);
    if (c.field != 0) Plug({});
  }
}

TEST_F(ReceivedMessagesTest, NotSubmittedReportGolden) {
  Plug({{{0x1050E, 0}, 0}});
  RxRec r;
  r.flavour = 0;
  r.source = 0x00A1B2;
  r.addressType = 2;
  r.presentation = 1;
  r.first = "123";
  r.second = "45";
  Receive(r);
  const auto reports = Sent(RECEIVED_MSG_NOT_SUBMITTED);
  ASSERT_EQ(reports.size(), 1u);
  Bytes want(412, 0);  // from byte 8
  Put32(&want, 0, 4);
  Put32(&want, 4, 2);   // message type 2 -> 2
  Put32(&want, 12, 1);  // answer mode 1
  want[20] = 2;
  want[21] = 1;
  want[23] = 3;
  want[24] = '1';
  want[25] = '2';
  want[26] = '3';
  Put32(&want, 40, 0x00A1B2);
  want[44] = 2;
  want[45] = '4';
  want[46] = '5';
  Put32(&want, 60, 14);
  want[64] = 100;
  want[408] = reports[0][408];  // the current network
  want[409] = reports[0][409];
  EXPECT_EQ(reports[0], want);
}

// No session object takes received records: the plain status and answered
// records a session would have taken go on to the classification like any
// other (a message service request or a report).
TEST_F(ReceivedMessagesTest, NoSessionTakesPlainStatusRecords) {
  MessageServicesStandIn services = {};
  call_MessageServicesTestStandIn(&services);
  RxRec plain;
  plain.type = 1;
  plain.delivery = 0;
  RxRec answered;
  answered.result = 5;
  answered.delivery = 3;
  const std::pair<const char*, RxRec> cases[] = {
      {"answered status, no number", plain},
      {"result 5, delivery state 3", answered},
  };
  for (const auto& [name, rec] : cases) {
    SCOPED_TRACE(name);
    services.calls.clear();
    Bodies().clear();
    Receive(rec);
    EXPECT_TRUE(!services.calls.empty() || !Bodies().empty()) << "the record went on";
    EXPECT_EQ(tk::LastFatal(), nullptr);
  }
}

TEST_F(ReceivedMessagesTest, FollowUpsByResultCode) {
  MessageServicesStandIn services = {};
  call_MessageServicesTestStandIn(&services);
  RxRec zero;
  zero.result = 0;
  zero.type = 4;
  Receive(zero);
  // (a flavour-1 status reports no number)
  EXPECT_TRUE(Sent(CALL_MSG_RECEIVED_RECORDS).empty());
  RxRec late = zero;
  late.delivery = 3;
  Receive(late);
  EXPECT_TRUE(Sent(CALL_MSG_RECEIVED_RECORDS).empty()) << "delivery state 3 has no follow-up";
  RxRec third;
  third.flavour = 3;
  third.result = 5;
  third.delivery = 1;
  Receive(third);
  EXPECT_EQ(Sent(CALL_MSG_RECEIVED_RECORDS).size(), 1u) << "the received number is reported";
}

// ---- Inhibit and revive by number -----------------------------------------------------------

TEST_F(ReceivedMessagesTest, InhibitAndReviveByTheConfiguredNumber) {
  Plug({{{0x19203, 0}, 321}, {{0x19204, 0}, 1}, {{0x19205, 0}, 1}});
  OnPers([] { path_PowerDownTestReset(); });
  RxRec inhibit = ByNumber(7, "320");
  Receive(inhibit);
  EXPECT_FALSE(Inhibited()) << "another number";
  inhibit.first = "321";
  Receive(inhibit);
  InhibitState state = IO_INHIBIT_NORMAL;
  OnPers([&] { (void)io_ReadInhibitState(&state); });
  EXPECT_EQ(state, IO_INHIBIT_KILLED);
  ReceivedOwnerRecord owner = {};
  EXPECT_EQ(call_ReceivedOwnerRecords(&owner), 1u);
  EXPECT_EQ(owner.kind, 0u);
  EXPECT_EQ(owner.number, 321u);
  const auto requests = Sent(0x1C0B);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()[0], 4);
  EXPECT_EQ(requests.back()[1], 2);

  // Revive: the state back to normal, then the owner record repeated once
  // after 1000 ms and the power path woken 1000 ms later.
  Bodies().clear();
  RxRec revive = inhibit;
  revive.result = 8;
  Receive(revive, 5);
  OnPers([&] { (void)io_ReadInhibitState(&state); });
  EXPECT_EQ(state, IO_INHIBIT_NORMAL);
  EXPECT_EQ(call_ReceivedOwnerRecords(nullptr), 1u);
  tk::RunFor(1000);
  EXPECT_EQ(call_ReceivedOwnerRecords(&owner), 2u);
  EXPECT_EQ(owner.kind, 1u);
  EXPECT_EQ(path_PowerEventSent(), 0u);
  tk::RunFor(1100);  // the restart runs from the first expiry's handling
  EXPECT_EQ(path_PowerEventSent(), 1u) << "the power path woken";
  EXPECT_EQ(call_ReceivedOwnerRecords(nullptr), 2u);
}

TEST_F(ReceivedMessagesTest, InhibitByNumberIsOffByDefault) {
  Receive(ByNumber(7, "0"));
  EXPECT_FALSE(Inhibited());
}

// ---- The message service ----------------------------------------------------------------

TEST_F(ReceivedMessagesTest, MessageRecordGoldenForAKindSixSubKindFourMessage) {
  alignas(8) uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
  ServiceRequestRecord r = Request(payload, 6, 4, 0, 2, 0);
  r.destination = 1;
  payload[36] = 5;  // address type
  payload[37] = 1;  // presentation byte
  payload[38] = 3;
  std::memcpy(payload + 40, "ABC", 3);
  payload[39] = 2;
  std::memcpy(payload + 63, "XY", 2);
  sys_PutBe32(payload + 76, 0x0A0B0C0D);
  uint8_t out[MSG_RECORD_BYTES];
  uint8_t needs = 9;
  OnPers([&] {
    needs = call_MessageNeedsAnswer(&r);
    call_BuildMessageRecord(&r, needs, out);
  });
  EXPECT_EQ(needs, 1) << "delivery word 2";
  Bytes want(MSG_RECORD_BYTES, 0);
  *reinterpret_cast<TaskMessage*>(want.data()) = {80, 0x2C04, 126};  // the head is native
  Put32(&want, 12, 3);                                               // sub-kind 4
  Put32(&want, 16, 1);                                               // flavour 0
  Put32(&want, 20, 0x1234);
  Put16(&want, 24, 1);
  Put32(&want, 28, 6);
  want[32] = 1;
  want[33] = 5;
  want[34] = 3;
  want[35] = 'A';
  want[36] = 'B';
  want[37] = 3;
  want[38] = 'A';
  want[39] = 'B';
  want[40] = 'C';
  want[51] = 2;
  want[52] = 'X';
  want[53] = 'Y';
  Put32(&want, 68, 0x1234);
  Put32(&want, 72, 0x0A0B0C0D);
  want[76] = 1;
  EXPECT_EQ(Bytes(out, out + MSG_RECORD_BYTES), want);
  EXPECT_EQ(call_MessageActivityType(6, 4), 41u);
  EXPECT_EQ(call_MessageActivityType(1, 4), 40u);
}

TEST_F(ReceivedMessagesTest, FrameKindRecordKindAndPresentationMode) {
  struct Case {
    uint32_t sub, mode, flavour, kind;
    uint32_t frame, record, presentation;
    uint32_t logged;  // 0 none
  };
  const Case cases[] = {
      {0, 1, 0, 1, 10, 1, 0, 0},
      {0, 2, 1, 1, 11, 2, 0, 0},
      {1, 0, 2, 4, 4, 3, 1, 0},
      {2, 0, 4, 6, 12, 4, 6, 0},
      {3, 0, 0, 1, 5, 1, 0, 0},
      {5, 0, 0, 1, 18, 1, 0, 0},
      {6, 0, 0, 1, 10, 1, 0, 0},
      {7, 0, 0, 1, 10, 1, 0, MSG_SERVICE_LOG_FRAME_KIND},
      {0, 1, 3, 1, 10, 0, 0, MSG_SERVICE_LOG_RECORD_KIND},
      {0, 1, 0, 2, 10, 1, 0, MSG_SERVICE_LOG_MODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sub) + " " + std::to_string(c.flavour) + " " + std::to_string(c.kind));
    alignas(8) uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
    ServiceRequestRecord r = Request(payload, c.kind, c.sub, c.flavour, 1, c.mode);
    uint8_t out[MSG_RECORD_BYTES];
    tk::ClearLogs();
    OnPers([&] { call_BuildMessageRecord(&r, 0, out); });
    EXPECT_EQ(sys_GetBe32(out + 12), c.frame);
    EXPECT_EQ(sys_GetBe32(out + 16), c.record);
    EXPECT_EQ(sys_GetBe32(out + 28), c.presentation);
    if (c.logged != 0) {
      EXPECT_TRUE(tk::Logged(c.logged));
    }
  }
}

TEST_F(ReceivedMessagesTest, DisplayTest) {
  struct Case {
    const char* name;
    uint32_t sub, delivery, mode;
    uint32_t field;  // set besides 0x11522 (0 none)
    bool want;
  };
  const Case cases[] = {
      {"sub-kind 4", 4, 1, 0, 0, true},
      {"sub-kind 4, delivery 2", 4, 2, 0, 0, false},
      {"sub-kind 3 without 0x11516", 3, 1, 0, 0, false},
      {"sub-kind 3 with 0x11516", 3, 1, 0, 0x11516, true},
      {"sub-kind 0 mode 1 with 0x11514", 0, 1, 1, 0x11514, true},
      {"sub-kind 0 mode 2 with 0x11514", 0, 1, 2, 0x11514, false},
      {"sub-kind 0 mode 2 with 0x11515", 0, 1, 2, 0x11515, true},
      {"sub-kind 1", 1, 1, 1, 0x11514, false},
  };
  bool got = true;
  uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
  (void)Request(payload, 1, 4);
  OnPers([&] { got = call_MessageDisplayAllowed(0, payload); });
  EXPECT_FALSE(got) << "0x11522 clear";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows = {{{0x11522, 0}, 1}};
    if (c.field != 0) rows[{c.field, 0}] = 1;
    Plug(rows);
    (void)Request(payload, 1, c.sub, 0, c.delivery, c.mode);
    OnPers([&] { got = call_MessageDisplayAllowed(0, payload); });
    EXPECT_EQ(got, c.want);
  }
}

// A message of kind 1 pushed, presented and then confirmed without an
// answer: the frame, 0x2C04, the cancel of the confirmed message ({1, 5}
// posted) and 0x1402 {2, 2}.
TEST_F(ReceivedMessagesTest, PresentedMessageConfirmedWithoutAnAnswerIsCancelled) {
  alignas(8) static uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
  static ServiceRequestRecord r;
  r = Request(payload, 1, 1, 1, 1, 1);
  OnPers([] {
    call_ServiceRequestsTestSetSlot(SVC_CLASS_MESSAGE, &r);
    call_MessageServiceSubmit(&r);
  });
  EXPECT_EQ(call_MessageServiceState(), 2u);
  EXPECT_TRUE(Take().empty()) << "the slot layer is told nothing";
  EXPECT_EQ(Sent(0x1C13).size(), 1u);
  ASSERT_EQ(Sent(MSG_SERVICE_RECORD_ID).size(), 1u);
  OnPers([] { call_ServiceRequestsTestSetSlot(SVC_CLASS_MESSAGE, nullptr); });
  OnPers([] { call_OnMsg1C28(); });
  EXPECT_EQ(Indications().back(), (std::pair<uint32_t, uint32_t>{1, 5}));
  EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}}));
  EXPECT_EQ(call_MessageServiceState(), 0u);
}

// With the network asking for an answer (0x1150E) the one-shot data session
// starts at the build; a confirmation then answers: {1, 6} and 0x1402 {2, 0}.
TEST_F(ReceivedMessagesTest, ConfirmationOfAMessageThatNeedsAnAnswerAnswersIt) {
  Plug({{{0x1150E, 0}, 1}});
  alignas(8) static uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
  static ServiceRequestRecord r;
  r = Request(payload, 1, 1, 1, 1, 1);
  OnPers([] { call_MessageServiceSubmit(&r); });
  EXPECT_TRUE(Take().empty()) << "the slot layer is told nothing";
  EXPECT_TRUE(msg_OneShotActive());
  OnPers([] { call_OnMsg1C28(); });
  EXPECT_EQ(Indications().back(), (std::pair<uint32_t, uint32_t>{1, 6}));
  EXPECT_EQ(r.result, 0u);
  EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 0}}));
}

// The event table, cell by cell, from each state the test puts the machine
// in: the next state, and the code a refused event logs.
TEST_F(ReceivedMessagesTest, EventTableCellByCell) {
  enum ServiceEv { CONFIRM, CANCEL, DONE, CANCELLED, FAILED, CLOSE };
  struct Case {
    uint32_t from;
    ServiceEv event;
    uint32_t to;
    uint32_t logCode;  // 0 none
  };
  const Case cases[] = {
      {0, CONFIRM, 0, 0},
      {14, CONFIRM, 14, 0},
      {1, CONFIRM, 1, MSG_EV_CONFIRM},
      {5, CONFIRM, 5, MSG_EV_CONFIRM},
      {2, CANCEL, 0, 0},
      {4, CANCEL, 0, 0},
      {12, CANCEL, 0, 0},
      {9, CANCEL, 7, 0},
      {0, CANCEL, 0, 0},
      {1, CANCEL, 1, MSG_EV_CANCEL},
      {13, CANCEL, 13, MSG_EV_CANCEL},
      {1, DONE, 9, 0},
      {4, DONE, 0, 0},
      {2, DONE, 2, 0},
      {3, DONE, 3, MSG_EV_RESULT_DONE},
      {4, CANCELLED, 0, 0},
      {0, CANCELLED, 0, 0},
      {2, CANCELLED, 2, MSG_EV_RESULT_CANCELLED},
      {4, FAILED, 0, 0},
      {7, FAILED, 7, MSG_EV_RESULT_FAILED},
      {12, CLOSE, 0, 0},
      {0, CLOSE, 0, 0},
      {3, CLOSE, 3, MSG_EV_CLOSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.from) + " event " + std::to_string(c.event));
    alignas(8) static uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
    static ServiceRequestRecord r;
    r = Request(payload, 1, 1, 1, 1, 1);
    tk::ClearLogs();
    OnPers([&c] {
      call_MessageServiceTestSet(c.from, &r);
      switch (c.event) {
        case CONFIRM:
          call_MessageServiceConfirm();
          break;
        case CANCEL:
          call_MessageServiceCancel(1);
          break;
        case DONE:
          call_MessageServiceResult(0x1404);
          break;
        case CANCELLED:
          call_MessageServiceResult(0x1405);
          break;
        case FAILED:
          call_MessageServiceResult(0x1406);
          break;
        case CLOSE:
          call_MessageServiceCloseStep();
          break;
      }
    });
    EXPECT_EQ(call_MessageServiceState(), c.to);
    EXPECT_EQ(tk::Logged(MSG_SERVICE_LOG_EVENT), c.logCode != 0);
    OnPers([] { call_MessageServiceTestReset(); });
  }
}

// ---- Class 3, class 4 and the deferred machine -----------------------------------------------

TEST_F(ReceivedMessagesTest, ClassThreeWithoutTheDisplayOptionEndsAtOnce) {
  alignas(8) static uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
  static ServiceRequestRecord r;
  r = Request(payload, 4, 8);
  sys_PutBe32(payload + 32, 8);
  OnPers([] { call_ClassServiceStart(SVC_CLASS_3, &r); });
  EXPECT_TRUE(Inhibited()) << "status event 8 (kill) raised";
  EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}}));
  EXPECT_EQ(call_ClassServiceState(SVC_CLASS_3), 0u);
  // With the display option the automatic status transfer is queued and
  // its result ends the service (2 stays 2).
  Plug({{{0x11522, 0}, 1}, {{0x11514, 0}, 1}});
  r = Request(payload, 4, 0);
  Bodies().clear();
  OnPers([] { call_ClassServiceStart(SVC_CLASS_3, &r); });
  EXPECT_EQ(call_ClassServiceState(SVC_CLASS_3), 1u);
  EXPECT_TRUE(Dones().empty());
  OnPers([] { call_ClassServiceResult(SVC_CLASS_3, 2); });
  EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 2}}));
  EXPECT_EQ(r.result, 2u);
}

TEST_F(ReceivedMessagesTest, ClassFourKindTwoByTheNetworkFields) {
  // The one-shot session's end: slot 2 inactive and the value handed to it
  // (kUntouched: not ended).
  struct Case {
    const char* name;
    uint32_t f18, f19;
    uint32_t hand;
    size_t statusEvents;
  };
  const Case cases[] = {
      {"0x11519 clear, 0x11518 set: status event", 1, 0, kUntouched, 1},
      {"0x11519 set: the one-shot session ends", 1, 1, 1, 0},
      {"both clear", 0, 0, kUntouched, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug({{{0x11518, 0}, c.f18}, {{0x11519, 0}, c.f19}});
    alignas(8) static uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
    static ServiceRequestRecord r;
    r = Request(payload, 2, 1);
    MarkSlot2();
    Bodies().clear();
    OnPers([] { call_ClassServiceStart(SVC_CLASS_4, &r); });
    EXPECT_EQ(call_SessionSlotsTestView().handValue, c.hand);
    EXPECT_EQ(call_SessionSlotsTestView().slot2Active, c.hand == kUntouched);
    EXPECT_EQ(Sent(0x1C5C).size(), c.statusEvents);
    if (c.statusEvents != 0) {
      const Bytes e = Sent(0x1C5C)[0];
      EXPECT_EQ(sys_GetBe32(e.data() + 4), 10u);
      EXPECT_EQ(sys_GetBe32(e.data() + 8), 1u);
    }
    // Then the presentation step: no display option, result 0.
    EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{4, 0}}));
  }
}

TEST_F(ReceivedMessagesTest, ClassFourOtherKinds) {
  // Kind 3 sub-kinds 0 and 1 go to the session objects, which end the
  // request with result 0: the class-4 service is free again.
  struct Case {
    uint32_t kind, sub;
    uint32_t hand;
    std::vector<std::pair<uint32_t, uint32_t>> dones;
  };
  const Case cases[] = {
      {2, 2, 0, {{4, 0}}},
      {3, 0, kUntouched, {{4, 0}}},
      {3, 1, kUntouched, {{4, 0}}},
      {3, 2, kUntouched, {{4, 0}}},
      {5, 0, kUntouched, {{4, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.sub));
    alignas(8) static uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
    static ServiceRequestRecord r;
    r = Request(payload, c.kind, c.sub);
    MarkSlot2();
    Bodies().clear();
    OnPers([] {
      call_MessageClassesTestReset();
      call_ClassServiceStart(SVC_CLASS_4, &r);
    });
    EXPECT_EQ(call_SessionSlotsTestView().handValue, c.hand);
    EXPECT_EQ(call_SessionSlotsTestView().slot2Active, c.hand == kUntouched);
    EXPECT_EQ(Dones(), c.dones);
    EXPECT_EQ(call_ClassServiceState(SVC_CLASS_4), 0u) << "the class-4 service is free";
  }
  // A second start while one runs (kind 2 shown: 0x11522, 0x11514 and
  // 0x11517 set, its transfer queued) is logged.
  EXPECT_EQ(call_ClassServiceState(SVC_CLASS_4), 0u);
  Plug({{{0x11517, 0}, 1}, {{0x11522, 0}, 1}, {{0x11514, 0}, 1}});
  alignas(8) static uint8_t payload[SVC_MESSAGE_PAYLOAD_BYTES];
  static ServiceRequestRecord r;
  r = Request(payload, 2, 0);
  OnPers([] { call_ClassServiceStart(SVC_CLASS_4, &r); });
  ASSERT_NE(call_ClassServiceState(SVC_CLASS_4), 0u);
  tk::ClearLogs();
  OnPers([] { call_ClassServiceStart(SVC_CLASS_4, &r); });
  EXPECT_TRUE(tk::Logged(MSG_CLASS4_LOG_EVENT));
}

TEST_F(ReceivedMessagesTest, DeferredMachineCells) {
  // The table as the machine's definition holds it (6 log, 7 stop).
  const SmCellDef& def = call_DeferredDef();
  const int32_t want[16] = {1, 6, 6, 7, 6, 3, 2, 7, 6, 3, 6, 7, 7, 7, 7, 0};
  EXPECT_EQ(std::vector<int32_t>(def.cells, def.cells + 16), std::vector<int32_t>(want, want + 16));

  // A hold without a held request: logged, result 1, ended with 0x1402 {5, 1}.
  tk::ClearLogs();
  OnPers([] { call_DeferredEvent(MSG_DEFERRED_HOLD); });
  EXPECT_TRUE(tk::Logged(MSG_DEFERRED_LOG_MISSING));
  EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}}));
  EXPECT_EQ(call_DeferredState(), 0u);

  // A held request the display test refuses ends with result 0 (the
  // arbiter frees it at the 0x1402).
  Bodies().clear();
  Hold();
  EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 0}}));

  // Displayed with the data path idle: the transfer is queued and the
  // machine presents; a cancel moves it on, the routed result (4 -> 1) ends it.
  Plug({{{0x11522, 0}, 1}});
  Bodies().clear();
  Hold();
  EXPECT_EQ(call_DeferredState(), 1u);
  tk::ClearLogs();
  OnPers([] { call_DeferredEvent(MSG_DEFERRED_HOLD); });
  EXPECT_TRUE(tk::Logged(MSG_DEFERRED_LOG_EVENT)) << "a second hold while presenting";
  OnPers([] { call_DeferredResult(4); });
  EXPECT_EQ(Dones(), (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}})) << "4 maps to 1";
  EXPECT_EQ(call_DeferredState(), 0u);
  // A cancel while presenting goes through cancelling to the end.
  Bodies().clear();
  Hold();
  ASSERT_EQ(call_DeferredState(), 1u);
  OnPers([] { call_DeferredEvent(MSG_DEFERRED_CANCEL); }, 500);
  EXPECT_EQ(call_DeferredState(), 0u);
  ASSERT_FALSE(Dones().empty());
  EXPECT_EQ(Dones().back().first, 5u);

  // A result in the idle state is logged.
  tk::ClearLogs();
  OnPers([] { call_DeferredResult(0); });
  EXPECT_TRUE(tk::Logged(MSG_DEFERRED_LOG_EVENT));
}

TEST_F(ReceivedMessagesTest, DeferredMachineStopsOnAnEndWhileIdle) {
  EXPECT_FATAL(OnPers([] { call_DeferredEvent(MSG_DEFERRED_ENDED); }), 0u, 3u);
}

TEST_F(ReceivedMessagesTest, ResultMapping) {
  for (const auto& [in, out] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 1}, {9, 1}})
    EXPECT_EQ(call_MapTransmitResult(in), out);
}

// ---- The far-end confirmation ---------------------------------------------------------------

class ReceivedConfirmationTest : public DataPathTest {};

// While the data path waits for the far end (its repeat timer runs), a
// record in delivery state 3 or with result code 0 is its confirmation and
// nothing else; flavour 3 never is.
TEST_F(ReceivedConfirmationTest, AWaitingTransferTakesTheRecordAsItsConfirmation) {
  Plug(OnNetworks({{0x11513, 1}, {0x11521, 1}, {0x11534, 5}, {0x11535, 2}}));
  OnPers([] {
    const DataTransferRequest request = {1, 0, 0, 25, 0, 0, 0, 1};
    const SessionSlotParams params = {7, 0, 0, nullptr, 100, 0, 0, 0};
    ASSERT_TRUE(msg_DataTransferStart(&request, &params, nullptr));
  });
  Tx(TX_DONE);
  ASSERT_TRUE(msg_DataTransferTimerRunning());
  MessageServicesStandIn services = {};
  call_MessageServicesTestStandIn(&services);
  auto receive = [](const RxRec& r) {
    std::vector<uint8_t> m = RxReportBytes(r);
    OnPers([&m] { call_OnEvent0C37(reinterpret_cast<TaskMessage*>(m.data())); });
  };
  RxRec third;
  third.flavour = 3;
  third.delivery = 3;
  third.result = 4;
  receive(third);
  EXPECT_EQ(msg_DataTransferState(), DT_WAITING_CONFIRMATION) << "flavour 3 is no confirmation";
  RxRec answer;
  answer.result = 0;
  receive(answer);
  EXPECT_NE(msg_DataTransferState(), DT_WAITING_CONFIRMATION);
  EXPECT_TRUE(services.calls.empty()) << "nothing else happens";
  call_MessageServicesTestStandIn(nullptr);
}

// ---- End to end: the received report through classification, the class-2
// message service and the framing, through the report handler ----------------------------------

TEST_F(ReceivedMessagesTest, ReceivedMessageWithoutAnswerIsShownThenCancelled) { EndToEnd(0, true, {1, 5}, 2); }

TEST_F(ReceivedMessagesTest, ReceivedMessageNeedingAnAnswerIsAnsweredByTheConfirmStep) {
  EndToEnd(1, false, {1, 6}, 0);
}

}  // namespace received_messages_test
