// The data request builders on a booted radio: the 24 parameter bytes, the
// request code and data class each member submits for a destination kind
// and status value, or the end it gives instead; the bounded text copy; the
// hand-over notice 0x2C06 byte for byte; the end record; and the route
// through the data slot.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calls/call_pers_services.h"
#include "calls/data_path.h"
#include "calls/data_requests.h"
#include "calls/data_support.h"
#include "calls/service_options.h"
#include "calls/service_requests.h"
#include "calls/session_slots_test_hooks.h"
#include "pers/mode2/mode2.h"
#include "pers/pers_post.h"
#include "trunking/cfg_net_services.h"
#include "tests/calls/calls_fixture.h"

namespace data_requests_test {

using CodeRows = std::map<std::pair<uint32_t, uint16_t>, uint32_t>;

std::vector<DataEndRecord> g_records;
void KeepRecord(void*, const DataEndRecord* r) { g_records.push_back(*r); }

class DataRequestsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    OnPers([] {
      call_ServiceRequestsTestReset();
      call_ServiceOptionsTestReset();
      msg_DataPathTestReset();  // a new machine: the data path's handles belong to the last one
      msg_DataCallReset();
    });
    // The slot layer started; the test plays the slots' air side.
    call_SessionSlotsTestReset(true);
    call_SessionSlotsTestHoldReports(true);
    OnPers([] { msg_DataSupportTestReset(); });
    g_records.clear();
  }
  void TearDown() override {
    OnPers([] { call_ServiceRequestsTestReset(); });
    CallsTest::TearDown();
  }
  static DataRequestCaller Caller() { return {9, 5, 0x01020304, 7, 0x0A0B, KeepRecord, nullptr}; }
  static const DataRequestPayload* Submitted() {
    ServiceRequestRecord* r = nullptr;
    OnPers([&] { r = call_ServiceSlot(SVC_CLASS_DATA); });
    return r != nullptr ? static_cast<const DataRequestPayload*>(r->payload) : nullptr;
  }
  // The parameter bytes of a member: data kind, record value, status number,
  // companion byte and flags; the rest zero.
  static std::string Params(uint32_t kind, uint16_t record, uint8_t status, uint8_t companion, uint8_t flags) {
    uint8_t b[SVC_DATA_PARAMS_BYTES] = {};
    sys_PutBe32(b, kind);
    sys_PutBe16(b + 4, record);
    b[16] = status;
    b[17] = companion;
    b[18] = flags;
    return Hex(b, sizeof b);
  }
  static std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
      snprintf(b, sizeof b, "%02X", p[i]);
      s += b;
    }
    return s;
  }
};

// Channel 0's ring (0x1051C) is node 2 alone, of value 1; network 0's sub-type
// 1 ring (0x11D0E) is the same node. Table 0x149 grows to 8 records.
const CodeRows kRing = {{{0x1051C, 0}, 2}, {{0x14902, 2}, 2}, {{0x14904, 2}, 1}, {{0x11D0E, 0}, 2}};

TEST_F(DataRequestsTest, MembersByDestinationKindAndStatusValue) {
  using Send = std::function<uint32_t(const DataRequestCaller*)>;
  const uint8_t callerParams[SVC_DATA_PARAMS_BYTES] = {0, 0, 0, 5, 0xAA, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 100, 0, 0x11, 0, 0, 0, 0, 0x55};
  struct Case {
    const char* name;
    CodeRows rows;
    bool secure;
    bool allowsData;
    Send send;
    // Either the submission (params as hex, code, class) or the end.
    std::string params;
    uint32_t code, dataClass;
    uint32_t endResult, endDetail;
  };
  auto text = [](uint16_t ch) {
    return [ch](const DataRequestCaller* c) { return call_SendTextData(c, ch, "HELLO", 64); };
  };
  const Case cases[] = {
      {"text, kind 1", {}, false, false, text(0), Params(7, 0, 100, 0, 0), 25, 9, 0, 0},
      {"text, kind 1 sub-type 1: the code entry's 0x11D14",
       {{{0x11527, 0}, 1}, {{0x11D14, 0}, 0x0102}}, false, false, text(0),
       Params(7, 0x0102, 100, 0, 0), 25, 9, 0, 0},
      {"text, kind 1 with 0x11D0D", {{{0x11D0D, 0}, 1}}, false, false, text(0),
       Params(7, 0, 100, 0, 0), 25, 4, 0, 0},
      {"text, kind 2", {{{0x1C800, 0}, 2}}, false, false, text(0),
       Params(7, 0, 100, 0, 0), 25, 4, 0, 0},
      {"text, kind 6, secure", {{{0x1C800, 0}, 6}}, true, false, text(0),
       Params(7, 0, 100, 0, 0x20), 25, 4, 0, 0},
      {"text, kind 0", {}, false, false, text(1), "", 0, 0, 1, 5},
      {"text, kind 3", {}, false, false, text(2), "", 0, 0, 1, 5},
      {"text, no such channel", {}, false, false, text(40), "", 0, 0, 1, 2},
      {"status 0: the ring node", kRing, false, false,
       [](const DataRequestCaller* c) { return call_SendStatusData(c, 0, 0); },
       Params(4, 1, 100, 0, 0), 22, 9, 0, 0},
      {"status 1: no ring node", kRing, false, false,
       [](const DataRequestCaller* c) { return call_SendStatusData(c, 0, 1); }, "", 0, 0, 1, 5},
      {"template", {}, true, false, [](const DataRequestCaller* c) { return call_SendTemplateData(c, 0); },
       Params(10, 0, 100, 0, 0x22), 24, 0, 0, 0},
      {"query 0", kRing, false, false, [](const DataRequestCaller* c) { return call_SendQueryData(c, 0, 0); },
       Params(9, 1, 100, 0, 0), 23, 5, 0, 0},
      {"query 1: no node, record 0", kRing, false, false,
       [](const DataRequestCaller* c) { return call_SendQueryData(c, 0, 1); },
       Params(9, 0, 100, 0, 0), 23, 5, 0, 0},
      {"params: the caller's bytes", {}, true, false,
       [&callerParams](const DataRequestCaller* c) { return call_SendParamsData(c, 0, callerParams); },
       Hex(callerParams, SVC_DATA_PARAMS_BYTES), 30, 3, 0, 0},
      {"buffer", {}, false, false,
       [](const DataRequestCaller* c) { return call_SendBufferData(c, 0, nullptr, 0); },
       Params(8, 0, 100, 0, 0), 28, 4, 0, 0},
      {"message", {}, false, false,
       [](const DataRequestCaller* c) { return call_SendMessageData(c, 0, "HI", 3); },
       Params(6, 0, 100, 0, 0), 26, 4, 0, 0},
      {"extended status, type 7", {}, false, false,
       [](const DataRequestCaller* c) { return call_SendStatusDataEx(c, 0, 7, 0x1234, 0); },
       Params(4, 0x1234, 100, 0, 0x80), 29, 9, 0, 0},
      {"extended status, type 2", {}, false, false,
       [](const DataRequestCaller* c) { return call_SendStatusDataEx(c, 0, 2, 0, 0); },
       Params(4, 0, 100, 0, 0), 29, 4, 0, 0},
      {"extended status, type 1 ignores 0x11D0D", {{{0x11D0D, 0}, 1}}, false, false,
       [](const DataRequestCaller* c) { return call_SendStatusDataEx(c, 0, 1, 0, 0); },
       Params(4, 0, 100, 0, 0), 29, 9, 0, 0},
      {"ack, sub-type 0: no ring", kRing, false, false,
       [](const DataRequestCaller* c) { return call_SendAckData(c, 0, 0); }, "", 0, 0, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeRows rows = c.rows;
    if (c.secure) rows[{0x1C81D, 0}] = 2;  // network 0's key selection: secure
    Plug(rows, {}, {{0x49, 8}});
    OnPers([] { call_ServiceRequestsTestReset(); });
    g_records.clear();
    const DataRequestCaller caller = Caller();
    uint32_t taken = 0;
    OnPers([&] { taken = c.send(&caller); });
    EXPECT_EQ(taken, 1u);
    const DataRequestPayload* p = Submitted();
    if (c.params.empty()) {
      EXPECT_EQ(p, nullptr);
      ASSERT_EQ(g_records.size(), 1u);
      EXPECT_EQ(g_records[0].result, c.endResult);
      EXPECT_EQ(g_records[0].detail, c.endDetail);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Hex(p->params, SVC_DATA_PARAMS_BYTES), c.params);
    EXPECT_EQ(p->code, c.code);
    EXPECT_EQ(p->dataClass, c.dataClass);
    EXPECT_TRUE(g_records.empty());
  }
}

TEST_F(DataRequestsTest, AcknowledgementOnASubtypeOneRing) {
  // The network ring's node 1 names dial plan record 1, whose 0x1310B gives
  // class 4; without it class 9.
  for (uint32_t flag : {0u, 1u}) {
    CodeRows rows = kRing;
    rows[{0x11527, 0}] = 1;
    rows[{0x1310B, 1}] = flag;
    Plug(rows, {}, {{0x49, 8}});
    OnPers([] { call_ServiceRequestsTestReset(); });
    const DataRequestCaller caller = Caller();
    OnPers([&] { (void)call_SendAckData(&caller, 0, 0); });
    const DataRequestPayload* p = Submitted();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Hex(p->params, 8), "0000000300000000");
    EXPECT_EQ(p->code, 21u);
    EXPECT_EQ(p->dataClass, flag != 0 ? 4u : 9u);
  }
}

TEST_F(DataRequestsTest, QueryOnAKindSixChannelReturnsZeroAndCallsNothing) {
  Plug({{{0x1C800, 0}, 6}});
  const DataRequestCaller caller = Caller();
  uint32_t taken = 9;
  L().clear();
  OnPers([&] { taken = call_SendQueryData(&caller, 0, 0); });
  EXPECT_EQ(taken, 0u);
  EXPECT_TRUE(g_records.empty());
  EXPECT_EQ(Submitted(), nullptr);
}

// On a status network the text's number comes from its dial plan digits
// (0x14C03 naming digit record 1: "05") and its code entry carries data:
// data class 8.
TEST_F(DataRequestsTest, TextWithADataNumberTakesDataClass8) {
  Plug({{{0x11527, 0}, 1},
        {{0x12001, 0}, 5},
        {{0x12002, 0}, 2},
        {{0x12003, 0}, 1},
        {{0x12004, 0}, 1}},
       {{{0x11D01, 0}, {2, 2}}, {{0x14C03, 0}, {1}}, {{0x11E02, 1}, {0, 5}}}, {{0x49, 8}});
  OnPers([] { call_ServiceRequestsTestReset(); });
  g_records.clear();
  const DataRequestCaller caller = Caller();
  uint32_t taken = 0;
  OnPers([&] { taken = call_SendTextData(&caller, 0, "HELLO", 64); });
  EXPECT_EQ(taken, 1u);
  const DataRequestPayload* p = Submitted();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->dataClass, 8u);
  EXPECT_EQ(Hex(p->params, SVC_DATA_PARAMS_BYTES), Params(7, 0xFFFF, 5, 2, 0));  // 0x11D14 unset
}

TEST_F(DataRequestsTest, TextToAMissingChannelEndsWithoutHandOver) {
  const DataRequestCaller caller = Caller();
  OnPers([&] { (void)call_SendTextData(&caller, 40, "X", 2); });
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].result, 1u);
  EXPECT_EQ(g_records[0].detail, 2u);
  EXPECT_EQ(g_records[0].ended, 1);
  EXPECT_TRUE(Sent(DATA_REQ_MSG_HANDOVER).empty());
}

TEST_F(DataRequestsTest, TextCopiedUpToItsTerminatorWithinTheRoom) {
  struct Case {
    const char* text;
    uint32_t room;
    const char* copy;
  };
  // The room cuts a text that has no terminator inside it.
  const char unterminated[4] = {'A', 'B', 'C', 'D'};
  const Case cases[] = {{"HELLO", 64, "HELLO"}, {"HELLO", 3, "HEL"}, {unterminated, 4, "ABCD"}, {"", 8, ""},
                        {"XY", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    OnPers([] { call_ServiceRequestsTestReset(); });
    const DataRequestCaller caller = Caller();
    OnPers([&] { (void)call_SendMessageData(&caller, 0, c.text, c.room); });
    const DataRequestPayload* p = Submitted();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->textLength, strlen(c.copy));
    EXPECT_STREQ(reinterpret_cast<const char*>(p->text), c.copy);
  }
}

TEST_F(DataRequestsTest, HandOverNoticeAndEndRecord) {
  struct Case {
    const char* name;
    std::function<void(const DataRequestCaller*)> send;
    uint8_t subValue;
  };
  const Case cases[] = {
      {"text keeps the caller's sub-value", [](const DataRequestCaller* c) { (void)call_SendTextData(c, 0, "A", 2); },
       7},
      {"message data sends 16", [](const DataRequestCaller* c) { (void)call_SendMessageData(c, 0, "A", 2); }, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { call_ServiceRequestsTestReset(); });
    Bodies().clear();
    g_records.clear();
    const DataRequestCaller caller = Caller();
    OnPers([&] { c.send(&caller); });
    OnPers([] { call_DataRequestHandedOver(); });
    const auto notices = Sent(DATA_REQ_MSG_HANDOVER);
    ASSERT_EQ(notices.size(), 1u);
    // From offset 8: node 9, port 5, 4, 2, result 0, pad, value, sub-value,
    // pad, sequence.
    const Bytes want = {9, 5, 4, 2, 0, 0, 0, 0, 1, 2, 3, 4, c.subValue, 0, 0x0A, 0x0B};
    EXPECT_EQ(notices[0], want);
    // The data path's end comes back as 0x1402 class 1.
    alignas(8) uint8_t done[20] = {};
    *reinterpret_cast<TaskMessage*>(done) = {20, SVC_MSG_DONE, 0};
    sys_PutBe32(done + 8, 1);
    sys_PutBe32(done + 16, 4);
    OnPers([&] { call_OnRequest1402(reinterpret_cast<TaskMessage*>(done)); });
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].value, 0x01020304u);
    EXPECT_EQ(g_records[0].subValue, 7);
    EXPECT_EQ(g_records[0].sequence, 0x0A0B);
    EXPECT_EQ(g_records[0].result, 0u);
    EXPECT_EQ(g_records[0].detail, 4u);
    EXPECT_EQ(g_records[0].ended, 1);
  }
}

TEST_F(DataRequestsTest, BufferComesBackAndRefusalEndsWithEight) {
  static uint8_t buffer[4] = {1, 2, 3, 4};
  const DataRequestCaller caller = Caller();
  OnPers([&] { (void)call_SendBufferData(&caller, 0, buffer, sizeof buffer); });
  const DataRequestPayload* p = Submitted();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text, buffer);
  // (node, port, kind, code) of each indication.
  auto indications = [] {
    std::vector<std::vector<uint32_t>> out;
    for (const Bytes& b : Sent(0x1C0F)) out.push_back({b[0], b[1], sys_GetBe32(b.data() + 4), sys_GetBe32(b.data() + 8)});
    return out;
  };
  Bodies().clear();
  // A second buffer request while a third waits is refused by the arbiter;
  // the requester also hears it as a failed transfer (kind 7, code 5).
  OnPers([&] { (void)call_SendBufferData(&caller, 0, buffer, sizeof buffer); });
  EXPECT_TRUE(indications().empty()) << "taken: waits behind the first";
  OnPers([&] { (void)call_SendBufferData(&caller, 0, buffer, sizeof buffer); });
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].result, 1u);
  EXPECT_EQ(g_records[0].detail, 8u);
  EXPECT_EQ(g_records[0].buffer, buffer) << "the caller's buffer back";
  EXPECT_EQ(indications(), (std::vector<std::vector<uint32_t>>{{9, 5, 7, 5}}));
}

// A unit-to-unit status off a trunked system (0x1435 of type 8, here from
// the device API's port 6): its octet goes out as buffer data (kind 8, code
// 28, class 4, the one octet as its data) on the message's channel, and its
// end answers the requester with the unit services' reply 0x1C48 (detail 0
// sent, 1 failed). A status outside 1..255 answers 2 and submits nothing; a
// second status while one runs answers 4 and leaves the first running. PERS
// mode 2's router takes 0x1435 of type 8 there off a trunked system.
TEST_F(DataRequestsTest, UnitStatusOffTrunkedGoesOutAsBufferData) {
  auto status = [](uint16_t value) {
    alignas(8) uint8_t m[32] = {};
    *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1435, 0};
    m[8] = 3;
    m[9] = 6;
    sys_PutBe32(m + 12, CALL_STATUS_REQUEST_TYPE);
    sys_PutBe16(m + 16, 0);
    sys_PutBe32(m + 20, 123);
    sys_PutBe16(m + 26, value);
    OnPers([&m] { call_OnStatusRequest1435(reinterpret_cast<TaskMessage*>(m), pers_PostUnitReply1C48); });
  };
  // (node, port, status word, detail) of each reply.
  auto replies = [] {
    std::vector<std::vector<uint32_t>> out;
    for (const Bytes& b : Sent(0x1C48)) out.push_back({b[0], b[1], sys_GetBe32(b.data() + 4), sys_GetBe32(b.data() + 12)});
    Bodies().clear();
    return out;
  };
  auto end = [](uint32_t result) {
    alignas(8) uint8_t done[20] = {};
    *reinterpret_cast<TaskMessage*>(done) = {20, SVC_MSG_DONE, 0};
    sys_PutBe32(done + 8, 1);
    sys_PutBe32(done + 12, result);
    OnPers([&] { call_OnRequest1402(reinterpret_cast<TaskMessage*>(done)); });
  };
  Bodies().clear();
  for (uint16_t bad : {0, 256}) {
    SCOPED_TRACE(bad);
    status(bad);
    EXPECT_EQ(Submitted(), nullptr);
    EXPECT_EQ(replies(), (std::vector<std::vector<uint32_t>>{{3, 6, 0, 2}}));
  }
  for (const uint32_t result : {0u, 1u}) {
    SCOPED_TRACE(result);
    OnPers([] { call_ServiceRequestsTestReset(); });
    status(239);
    const DataRequestPayload* p = Submitted();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Hex(p->params, SVC_DATA_PARAMS_BYTES), Params(8, 0, 100, 0, 0));
    EXPECT_EQ(p->code, 28u);
    EXPECT_EQ(p->dataClass, 4u);
    ASSERT_EQ(p->textLength, 1u);
    EXPECT_EQ(Hex(p->text, 2), "EF00") << "the octet, terminated";
    status(5);
    EXPECT_EQ(replies(), (std::vector<std::vector<uint32_t>>{{3, 6, 0, 4}})) << "one at a time";
    EXPECT_EQ(Hex(p->text, 1), "EF");
    end(result);
    EXPECT_EQ(replies(), (std::vector<std::vector<uint32_t>>{{3, 6, 0, result}}));
  }
  // PERS mode 2's router hands a status off a trunked system (this radio's
  // start channel) to the call services, not to the unit services.
  OnPers([] { call_ServiceRequestsTestReset(); });
  alignas(8) uint8_t m[32] = {};
  *reinterpret_cast<TaskMessage*>(m) = {sizeof m, 0x1435, 0};
  m[8] = 3;
  m[9] = 6;
  sys_PutBe32(m + 12, CALL_STATUS_REQUEST_TYPE);
  sys_PutBe16(m + 26, 7);
  OnPers([&m] { pers_Mode2Handle(reinterpret_cast<TaskMessage*>(m)); });
  const DataRequestPayload* p = Submitted();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->code, 28u);
  EXPECT_EQ(Hex(p->text, 1), "07");
  end(0);
  EXPECT_EQ(replies(), (std::vector<std::vector<uint32_t>>{{3, 6, 0, 0}}));
}

TEST_F(DataRequestsTest, DataSlotRoute) {
  const DataRequestCaller caller = Caller();
  // Missing channel and refused slot (no options loaded: every type refused).
  OnPers([&] { (void)call_SendDataThroughSlot(&caller, 40, 1); });
  OnPers([&] { (void)call_SendDataThroughSlot(&caller, 0, 1); });
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[0].detail, 2u);
  EXPECT_EQ(g_records[1].detail, 8u);
  EXPECT_EQ(call_SessionSlotsTestView().opens, 0u);
  OnPers([] {
    uint16_t network = 0;
    ASSERT_TRUE(cfg_GetChannelNetwork(0, &network));
    call_ServiceOptionsInit();
    call_LoadNetworkServiceOptions(network);
  });
  // Started: 0x2C06 with result 100; its result reports (result, code) and
  // raises {1, 5} unless the slot byte is 255.
  auto raised = [] {
    size_t n = 0;
    for (const Bytes& b : Sent(0x1C0F))
      if (sys_GetBe32(b.data() + 4) == 1 && sys_GetBe32(b.data() + 8) == 5) ++n;
    return n;
  };
  auto takeSlot = [] {
    OnPers([] {
      const SessionSlotParams p{};
      (void)call_SessionSlotOpen(0, nullptr, 0, &p, 7, 0);
    });
  };
  // Slot 0 taken: the request runs in slot 1.
  takeSlot();
  Bodies().clear();
  g_records.clear();
  OnPers([&] { (void)call_SendDataThroughSlot(&caller, 0, 2); });
  ASSERT_TRUE(call_SessionSlotsTestView().slots[1].used);
  OnPers([] { call_SessionSlotsTestReport(1, SLOT_REPORT_STARTED, 0); });
  const auto notices = Sent(DATA_REQ_MSG_HANDOVER);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0][4], 100);
  OnPers([] { call_SessionSlotsTestReport(1, SLOT_REPORT_FAILURE, 1); });  // result word 1: code 6
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].result, 1u);
  EXPECT_EQ(g_records[0].detail, 6u);
  EXPECT_EQ(raised(), 1u);
  // Every slot in use: the open is refused (slot byte 255) and its posted
  // failure (4, code 6) ends the request without raising {1, 5}.
  takeSlot();
  takeSlot();
  Bodies().clear();
  g_records.clear();
  OnPers([&] { (void)call_SendDataThroughSlot(&caller, 0, 2); });
  EXPECT_EQ(call_SessionSlotsTestView().refusals, 1u);
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].result, 1u);
  EXPECT_EQ(g_records[0].detail, 6u);
  EXPECT_EQ(raised(), 0u);
}

}  // namespace data_requests_test
