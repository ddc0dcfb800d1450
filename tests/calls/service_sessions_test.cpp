// The service sessions: the priority-6 session's open answers and reports
// in bytes, its close and the ignored open while it waits; the priority-7
// session with indicator 43; the list member request's early results, the
// scan layer's answer and the 100 ms change of the trunked list; the list
// capability report in bytes; the channel service start's status report;
// the toggle's walk and its out-of-turn lines; the affiliation flag; and
// requesters' indices beyond the codeplug's tables answered, not fatal.
#include <gtest/gtest.h>

#include <algorithm>

#include "calls/channel_selection.h"
#include "calls/service_sessions.h"
#include "calls/session_machine.h"
#include "calls/session_objects.h"
#include "cp/channel/phys_channel.h"
#include "cp/network/network_context.h"
#include "cp/network/selected_channel.h"
#include "cp/scan/scan_list_edit.h"
#include "messages/pers.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "calls/session_slots_test_hooks.h"
#include "pers/core/pers_request_dispatch.h"
#include "tests/calls/calls_fixture.h"
#include "storage/codeplug_db.h"
#include "trunking/trk_config.h"

namespace {

std::string SvcNum(uint32_t v) { return std::to_string(v); }

std::vector<std::string>* g_svc_log;
void SvcGranted(uint32_t h, uint32_t, uint32_t) { g_svc_log->push_back("granted " + SvcNum(h)); }
constexpr SessionOps kSvcHigherOps = {SvcGranted, nullptr, nullptr, nullptr, nullptr};

// A service request's completions as "kind code node port".
std::vector<std::string> g_request_done;
void RequestDone(const CallServiceRecord* r, uint32_t kind, uint32_t code) {
  g_request_done.push_back(SvcNum(kind) + " " + SvcNum(code) + " " + SvcNum(r->node) + " " + SvcNum(r->port) +
                           (r->kind == kind && r->code == code ? "" : " (record differs)"));
}

constexpr uint16_t kMsgCallResult = 0x1C80;
constexpr uint16_t kMsgTrunkingState = 0x1C86;
constexpr uint16_t kMsgChannelStatus = 0x1C84;
constexpr uint16_t kMsgIndicator = 0x1C9C;

}  // namespace

class ServiceSessionsTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_svc_log = &L();
    call_SessionObjectsTestReset();
    OnPers([] { call_ServiceSessionsTestReset(); });
    Bodies().clear();
    L().clear();
  }
  void TearDown() override {
    OnPers([] {
      call_ServiceSessionsTestReset();
      call_RequestsTestReset();
    });
    CallsTest::TearDown();
  }

  // A PERS message of `size` bytes from (node, port) with a u16 at `at`.
  static Bytes Msg(uint16_t id, uint32_t size, uint8_t node, uint8_t port, uint32_t at, uint16_t value) {
    Bytes m(size, 0);
    const TaskMessage head = {static_cast<uint16_t>(size), id, 0};
    std::memcpy(m.data(), &head, sizeof head);
    m[8] = node;
    m[9] = port;
    m[at] = static_cast<uint8_t>(value >> 8);
    m[at + 1] = static_cast<uint8_t>(value);
    return m;
  }
  static void Open6(uint8_t node, uint8_t port, uint16_t channel) {
    Bytes m = Msg(0x283F, 20, node, port, 14, channel);
    OnPers([&m] { call_OnMsg283F(reinterpret_cast<TaskMessage*>(m.data())); }, 20);
    // The channel request's outcome: the session machine grants at it.
    OnPers([] { call_OnEvent0C10(); }, 20);
  }
  static void Close6(uint8_t node, uint8_t port, uint16_t handle) {
    Bytes m = Msg(0x2840, 16, node, port, 12, handle);
    OnPers([&m] { call_OnMsg2840(reinterpret_cast<TaskMessage*>(m.data())); }, 20);
  }
  // The 0x1C80 body: to (node, port) {code, value, kind, flag}.
  static Bytes Report(uint8_t node, uint8_t port, uint32_t code, uint8_t value, uint32_t kind, uint32_t flag) {
    Bytes b = Body(28, node, port);
    Put32(&b, 4, code);
    b[8] = value;
    Put32(&b, 12, kind);
    Put32(&b, 16, flag);
    return b;
  }
  // The 0x2C03 body: to (node, port) {address, handle}; bytes 10, 11 zero.
  static Bytes Granted(uint8_t node, uint8_t port, uint16_t address, uint32_t handle) {
    Bytes b(12, 0);
    b[0] = node;
    b[1] = port;
    Put16(&b, 4, address);
    Put32(&b, 8, handle);
    return b;
  }
  static Bytes MemberResult(uint8_t node, uint8_t port, uint16_t list, uint32_t result, uint32_t word) {
    Bytes b = Body(CALL_MEMBER_RESULT_BYTES, node, port);
    Put16(&b, 4, list);
    Put32(&b, 8, result);
    Put32(&b, 12, word);
    return b;
  }
  static uint32_t Head() {
    uint32_t h = 5;
    OnPers([&h] { h = call_GetHeadSession(); });
    return h;
  }
  // A priority-3 service session in an empty table: the base the others
  // stand on (a lone session is never removed).
  static uint32_t OpenBase() {
    uint32_t h = 5;
    OnPers([&h] { (void)call_OpenSession(3, 4, 2, 0, &h, nullptr, 0, 0, 0); });
    OnPers([] { call_OnEvent0C10(); }, 20);
    return h;
  }
  // A priority-8 session at the head (answered at once by the stand-in
  // machine or at 0x0C10 by the machine).
  static uint32_t OpenHigher() {
    uint32_t h = 5;
    OnPers([&h] { (void)call_OpenSession(8, 4, 2, 0, &h, &kSvcHigherOps, 0, 0, 0); });
    OnPers([] { call_OnEvent0C10(); }, 20);
    return h;
  }
};

// 0x283F opened at the head: the kind-3 report, 0x2C03 at the grant with
// the summary's address, and the channel service of its channel.
TEST_F(ServiceSessionsTest, PriorityOpenedAtTheHead) {
  Open6(6, 1, 1);
  const uint32_t h = Head();
  ASSERT_LT(h, 5u);
  EXPECT_EQ(Sent(kMsgCallResult), (std::vector<Bytes>{Report(6, 1, 0, static_cast<uint8_t>(h), 3, 0)}));
  EXPECT_EQ(Sent(kMsgTrunkingState).size(), 1u);
  EXPECT_EQ(Sent(CALL_MSG_SERVICE_GRANTED), (std::vector<Bytes>{Granted(6, 1, 1, h)}));
  const std::vector<Bytes> status = Sent(kMsgChannelStatus);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(sys_GetBe16(status[0].data() + 4), 1u) << "the channel service of entry 1's channel";
  EXPECT_EQ(cp_SelectedChannelGet(), 1u);
  EXPECT_EQ(call_SessionObjectsTestView().address, 1u) << "the session objects were told the address";
}

// 0x283F as the programmable actions build it (its value a u32 at +12,
// 0xFFFF at +16): the entry is the whole value, so one beyond 16 bits whose
// low half names entry 1 is refused, not opened on entry 1.
TEST_F(ServiceSessionsTest, PriorityOpenReadsTheSendersWholeValue) {
  pers_ModeTestSet(PERS_MODE_RADIO);
  struct Case {
    const char* what;
    uint32_t value;
    uint32_t kind;  // of the call result: 3 opened, 1 refused
  };
  const Case cases[] = {{"entry 1", 1, 3}, {"entry 1 in the low half only", 0x00010001, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes m(SERVICE_SESSION_OPEN_BYTES, 0);
    const TaskMessage head = {SERVICE_SESSION_OPEN_BYTES, MSG_ID_SERVICE_SESSION_OPEN, 0};
    std::memcpy(m.data(), &head, sizeof head);
    m[8] = m[10] = 6;
    m[9] = m[11] = 1;
    sys_PutBe32(m.data() + 12, c.value);
    sys_PutBe32(m.data() + 16, 0xFFFF);
    OnPers([&m] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data())); }, 20);
    const std::vector<Bytes> results = Sent(kMsgCallResult);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(sys_GetBe32(results[0].data() + 12), c.kind);
    OnPers([] { call_ServiceSessionsTestReset(); });
    Bodies().clear();
  }
}

// Over a base session: closed by 0x2840 (kind 2 with flag 1); below a
// higher session it waits (kind 4 with flag 1) and a second open meanwhile
// is ignored.
TEST_F(ServiceSessionsTest, PriorityClosedAndWaiting) {
  const uint32_t base = OpenBase();
  Open6(6, 1, 0);
  const uint32_t h = Head();
  ASSERT_NE(h, base);
  Bodies().clear();
  Close6(6, 1, static_cast<uint16_t>(h));
  EXPECT_EQ(Sent(kMsgCallResult), (std::vector<Bytes>{Report(6, 1, 0, static_cast<uint8_t>(h), 2, 1)}));
  EXPECT_EQ(Head(), base);

  (void)OpenHigher();
  Bodies().clear();
  Open6(6, 1, 0);
  uint32_t waiting = 5;
  OnPers([&waiting] { waiting = call_GetNextSession(call_GetHeadSession()); });
  EXPECT_EQ(Sent(kMsgCallResult), (std::vector<Bytes>{Report(6, 1, 0, static_cast<uint8_t>(waiting), 4, 1)}));
  Bodies().clear();
  Open6(6, 1, 0);
  EXPECT_TRUE(Sent(kMsgCallResult).empty()) << "ignored while the session waits";
  EXPECT_TRUE(Sent(CALL_MSG_SERVICE_GRANTED).empty());
}

TEST_F(ServiceSessionsTest, PriorityOpenRefusals) {
  uint16_t entries = 0;
  OnPers([&entries] { entries = db_GetRecordCount(nullptr, 0x107FF); });
  struct Case {
    const char* name;
    uint16_t channel;
    uint8_t blocking;
  };
  const Case cases[] = {
      {"the table refuses (a blocked call)", 0, 1},
      {"the entry count", entries, 0},
      {"no entry", 0xFFFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bodies().clear();
    pers_RequestSuspendTestSet(c.blocking != 0);
    Open6(7, 3, c.channel);
    pers_RequestSuspendTestSet(false);
    EXPECT_EQ(Sent(kMsgCallResult), (std::vector<Bytes>{Report(7, 3, 2, 5, 1, 0)}));
    EXPECT_TRUE(Sent(CALL_MSG_SERVICE_GRANTED).empty());
    bool any = true;
    OnPers([&any] { any = call_HasHeadSession(); });
    EXPECT_FALSE(any);
  }
}

// The service requests A, C, D and E over a base session: a priority-8
// service session of the requester on the channel. On the base's channel 0
// it is granted at once: the completion hears {0, 0} and the session is
// closed (the base is the head again). A channel the codeplug lacks or a
// blocked table: {1, 2} at once.
TEST_F(ServiceSessionsTest, ServiceRequestsAnswerAtTheGrant) {
  using Start = void (*)(uint16_t channel);
  const std::pair<const char*, Start> starts[] = {
      {"A", [](uint16_t ch) { call_ServiceRequestA(RequestDone, 9, 2, ch, 40); }},
      {"C", [](uint16_t ch) { call_ServiceRequestC(RequestDone, 9, 2, ch, 41); }},
      {"D", [](uint16_t ch) { call_ServiceRequestD(RequestDone, 9, 2, ch, 0, 16); }},
      {"E", [](uint16_t ch) { call_ServiceRequestE(RequestDone, 9, 2, ch, 33, 16); }},
  };
  const uint32_t base = OpenBase();
  for (const auto& entry : starts) {
    SCOPED_TRACE(entry.first);
    const Start start = entry.second;
    g_request_done.clear();
    OnPers([start] { start(0); }, 20);
    OnPers([] { call_OnEvent0C10(); }, 20);
    EXPECT_EQ(g_request_done, (std::vector<std::string>{"0 0 9 2"}));
    EXPECT_EQ(Head(), base) << "closed after the grant";

    g_request_done.clear();
    OnPers([start] { start(0xFFFF); }, 20);
    pers_RequestSuspendTestSet(true);
    OnPers([start] { start(0); }, 20);
    pers_RequestSuspendTestSet(false);
    EXPECT_EQ(g_request_done, (std::vector<std::string>{"1 2 9 2", "1 2 9 2"}));
    EXPECT_EQ(Head(), base);
  }
  // On channel 1 the session waits for the network change; an end meanwhile
  // gives {1, the reason code} (reason 9: 1).
  g_request_done.clear();
  OnPers([] { call_ServiceRequestA(RequestDone, 9, 2, 1, 40); }, 20);
  uint32_t h = 5, priority = 0, node = 0;
  uint16_t channel = 0;
  OnPers([&] {
    h = call_GetHeadSession();
    priority = call_GetSessionPriority(h);
    node = call_GetSessionNode(h);
    channel = call_GetSessionChannel(h);
  });
  EXPECT_EQ(priority, CALL_SERVICE_REQUEST_PRIORITY);
  EXPECT_EQ(node, 9u);
  EXPECT_EQ(channel, 1u);
  EXPECT_TRUE(g_request_done.empty()) << "nothing before the grant";
  OnPers([h] { call_SessionEnd(h, 9); }, 20);
  EXPECT_EQ(g_request_done, (std::vector<std::string>{"1 1 9 2"}));
  EXPECT_EQ(Head(), base);
}

// B starts only on a channel with a network whose sub-type is not 6.
TEST_F(ServiceSessionsTest, ServiceRequestBNeedsANetwork) {
  (void)OpenBase();
  g_request_done.clear();
  uint32_t started = 9;
  OnPers([&started] { started = call_ServiceRequestB(RequestDone, 9, 2, 0xFF00, 0); });
  EXPECT_EQ(started, 0u) << "no such channel: no network";
  OnPers([&started] { started = call_ServiceRequestB(RequestDone, 9, 2, 0, 0); });
  EXPECT_EQ(started, 1u);
  EXPECT_EQ(g_request_done, (std::vector<std::string>{"0 0 9 2"})) << "granted on the base's channel";
  Plug({{{0x11527, 0}, 6}});  // channel 0's network (type 1) of sub-type 6
  OnPers([&started] { started = call_ServiceRequestB(RequestDone, 9, 2, 0, 0); });
  EXPECT_EQ(started, 0u) << "sub-type 6";
}

// Address selection: without the flag, an address that is the item of a
// member of the held selection's list is resolved to what the member stands
// for (a member naming a list: that list's first member, entry 0 here), so the change starts
// on entry 0; with the flag, or with no selection held, the address goes on
// as it is (entry 9 is none of the codeplug's: "no address", 5).
TEST_F(ServiceSessionsTest, SelectAddressResolvesAHeldListsMember) {
  // List 0's ring: member 1 (item 9, kind 1: it names list 9); list 9's
  // ring: member 2 (item 0).
  Plug({{{0x11019, 0}, 1},
        {{0x11201, 1}, 9},
        {{0x11205, 1}, 1},
        {{0x11202, 1}, 1},
        {{0x11019, 9}, 2},
        {{0x11201, 2}, 0},
        {{0x11202, 2}, 2}},
       {}, {{0x10, 10}, {0x12, 3}});
  struct Case {
    const char* name;
    uint8_t held;
    uint32_t flag;
    size_t noAddress;  // "no address" reports
  };
  const Case cases[] = {
      {"held, no flag: resolved to entry 0", 1, 0, 0},
      {"held, flag: as it is", 1, 1, 1},
      {"not held: as it is", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { call_RequestsTestReset(); });
    Bodies().clear();
    Sel().trunkedActive = c.held;
    Sel().trunkList = 0;
    Sel().busy = 0;
    const uint32_t flag = c.flag;
    OnPers([flag] { call_SelectAddress(9, 2, 9, flag); }, 20);
    size_t noAddress = 0;
    for (const Bytes& b : Sent(0x1CAA))
      if (sys_GetBe32(b.data() + 16) == CALL_CHANGE_NO_ADDRESS) ++noAddress;
    EXPECT_EQ(noAddress, c.noAddress);
  }
  Sel().trunkedActive = 0;
}

// 0x1C7E: an open posts indicator 43 with 0 and keeps the handle, a second
// open while one is kept does nothing, a close posts 43 with 1; an open the
// table refuses posts nothing and keeps no handle.
TEST_F(ServiceSessionsTest, IndicatorSessionOpenClose) {
  auto indicators = [] {
    std::vector<std::pair<uint32_t, uint8_t>> v;
    for (const Bytes& b : Sent(kMsgIndicator)) v.emplace_back(sys_GetBe32(b.data() + 8), b[12]);
    return v;
  };
  auto handle = [] {
    uint32_t h = 0;
    OnPers([&h] { h = call_GetServiceHandle(); });
    return h;
  };
  const uint32_t base = OpenBase();
  OnPers([] { call_OnMsg1C7E(true, 9, 2); }, 20);
  const uint32_t h = handle();
  ASSERT_LT(h, 5u);
  OnPers([] { call_OnMsg1C7E(true, 9, 2); }, 20);
  EXPECT_EQ(handle(), h);
  EXPECT_EQ(indicators(), (std::vector<std::pair<uint32_t, uint8_t>>{{43, 0}}));
  OnPers([] { call_OnMsg1C7E(false, 9, 2); }, 20);
  EXPECT_EQ(handle(), 5u);
  EXPECT_EQ(indicators(), (std::vector<std::pair<uint32_t, uint8_t>>{{43, 0}, {43, 1}}));
  EXPECT_EQ(Head(), base) << "the session is closed";

  Bodies().clear();
  pers_RequestSuspendTestSet(true);
  OnPers([] { call_OnMsg1C7E(true, 9, 2); }, 20);
  EXPECT_EQ(handle(), 5u);
  EXPECT_TRUE(indicators().empty());
}

// Results found before the scan layer is asked, each reported at once with
// 0x1CAD: a list not editable or beyond the list count (13), no entry for
// the number in the list's zone (9), an entry already a member (15), a
// trunked entry for a list that is not usable (14), another list's request
// pending (8).
TEST_F(ServiceSessionsTest, MemberRequestEarlyResults) {
  Plug({{{0x11024, 0}, 1}, {{0x11024, 1}, 1}, {{0x11021, 1}, 1}, {{0x11020, 1}, 2}}, {}, {{0x10, 2}});
  struct Case {
    const char* name;
    uint16_t list;
    uint16_t number;
    uint8_t lookup;
    bool usable;
    bool other_pending;
    uint32_t result;
  };
  const Case cases[] = {
      {"a list beyond the count", 2, 1, 1, false, false, CALL_MEMBER_NOT_EDITABLE},
      {"no entry with the number", 0, 9, 1, false, false, CALL_MEMBER_NO_ENTRY},
      {"already a member", 0, 2, 1, false, false, CALL_MEMBER_PRESENT},
      {"trunked, list not usable", 0, 3, 1, false, false, CALL_MEMBER_TRUNKED},
      {"another list pending", 0, 3, 1, true, true, CALL_MEMBER_OTHER_PENDING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] { call_ServiceSessionsTestReset(); });
    if (c.other_pending) OnPers([] { call_RequestListMember(1, 0, 0, 4, 2, 0); });
    // The list as loaded: mode 3 is usable, mode 0 without trunked members
    // is not.
    Sel().loadedList = c.list;
    Sel().listMode = c.usable ? 3 : 0;
    Bodies().clear();
    L().clear();
    OnPers([&c] { call_OnMsg1CAC(c.list, c.number, 0xA1B2C3D4, 5, 3, c.lookup); });
    EXPECT_EQ(Sent(CALL_MSG_MEMBER_RESULT), (std::vector<Bytes>{MemberResult(5, 3, c.list, c.result, 0xA1B2C3D4)}));
    EXPECT_EQ(L(), Strings{}) << "the scan layer is not asked";
  }
  // A list whose array holds 0.
  Plug({{{0x11024, 0}, 0}});
  OnPers([] { call_ServiceSessionsTestReset(); });
  Bodies().clear();
  OnPers([] { call_OnMsg1CAC(0, 1, 7, 5, 3, 0); });
  EXPECT_EQ(Sent(CALL_MSG_MEMBER_RESULT), (std::vector<Bytes>{MemberResult(5, 3, 0, CALL_MEMBER_NOT_EDITABLE, 7)}));
}

// Accepted: the scan list edit runs {list, member, word as the operation};
// its answer is reported with 0x1CAD to the recorded requester; a second
// request while it waits asks nothing (line 242), and so does an answer
// nobody waits for. 100 ms after the last request a trunked list in service
// is changed again when the kept answer is at most 5.
TEST_F(ServiceSessionsTest, MemberRequestAnswerAndRechange) {
  // List 0's node pool has no room: an add answers "full" (6).
  Plug({{{0x11024, 0}, 1}, {{0x1102C, 0}, 0}});
  Sel().loadedList = 0;
  Sel().listMode = 3;  // usable
  tk::ClearLogs();
  Bodies().clear();
  OnPers([] {
    call_OnMsg1CAC(0, 3, SCAN_EDIT_ADD, 5, 3, 1);  // the entry of number 3 in zone 1
    call_OnMsg1CAC(0, 7, 9, 6, 1, 0);              // still waiting: not asked again
  });
  EXPECT_EQ(tk::LogCount(CALL_LOG_MEMBER_STATE), 1u);
  EXPECT_EQ(Sent(CALL_MSG_MEMBER_RESULT), (std::vector<Bytes>{MemberResult(6, 1, 0, SCAN_EDIT_FULL, 9)}))
      << "the edit's answer to the requester recorded last";
  OnPers([] { call_OnListMemberAnswer(4); });
  EXPECT_EQ(tk::LogCount(CALL_LOG_MEMBER_STATE), 2u) << "an answer nobody waits for";

  struct Case {
    const char* name;
    bool trunked;
    uint16_t trunk_list;
    uint32_t kept;
    bool change;
  };
  tk::RunFor(150);  // the first requests' timer: no trunked list in service
  const Case cases[] = {
      {"trunked list, kept 5", true, 0, 5, true},
      {"kept 6", true, 0, 6, false},
      {"another trunked list", true, 1, 0, false},
      {"no trunked service", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnPers([] {
      call_ServiceSessionsTestReset();
      call_ActivityStackTestReset();
    });
    Sel().trunkList = c.trunk_list;
    Sel().trunkedActive = c.trunked ? 1 : 0;
    // The case's answer is taken before the scan list edit's own (which then
    // finds nobody waiting).
    OnPers([&c] {
      call_RequestListMember(0, 1, 0, 4, 1, 0);
      call_OnListMemberAnswer(c.kept);
    });
    L().clear();
    Bodies().clear();
    tk::RunFor(80);
    EXPECT_EQ(L(), Strings{}) << "not before 100 ms";
    EXPECT_EQ(Sent(0x1CAA), std::vector<Bytes>{});
    tk::RunFor(40);
    // The change of list 0 runs as a channel change activity for (4, 1): on
    // the trunked list in service it becomes the talkgroup change, which
    // without a selected entry answers "no address" (0, 0, 1, 5).
    Bytes noAddress = Body(32, 4, 1);
    Put32(&noAddress, 12, 1);
    Put32(&noAddress, 16, 5);
    noAddress[20] = 1;
    EXPECT_EQ(Sent(0x1CAA), c.change ? std::vector<Bytes>{noAddress} : std::vector<Bytes>{});
  }
  Sel().trunkedActive = 0;
}

// 0x1CAF for an editable and a non-editable list, and for a list beyond the
// count (nothing editable, the value byte kept).
TEST_F(ServiceSessionsTest, ListCapabilityBytes) {
  auto report = [](uint16_t list, uint8_t value) {
    Bodies().clear();
    OnPers([list, value] { call_OnMsg1D4E(list, 6, 2, value); });
    const std::vector<Bytes> sent = Sent(CALL_MSG_LIST_CAPABILITY);
    return sent.size() == 1 ? sent[0] : Bytes{};
  };
  auto expected = [](uint16_t list, std::vector<uint8_t> flags, uint8_t value) {
    Bytes b = Body(CALL_LIST_CAPABILITY_BYTES, 6, 2);
    Put16(&b, 4, list);
    for (size_t i = 0; i < flags.size(); ++i) b[6 + i] = flags[i];
    b[13] = value;
    return b;
  };
  // Mode 0, two members of at most 8, 0x1100A 0.
  Plug({{{0x11024, 0}, 1}});
  EXPECT_EQ(report(0, 0x5A), expected(0, {1, 1, 1, 0, 0, 0, 1}, 0x5A));
  EXPECT_EQ(report(7, 1), expected(7, {0, 0, 0, 0, 0, 0, 0}, 1)) << "beyond the list count";
  // Mode 2 with flag 0x1100C: the minimum is 1; two members of at most 2;
  // both kinds 3; type 1.
  Plug({{{0x11024, 0}, 1}, {{0x11006, 0}, 2}, {{0x1102C, 0}, 2}, {{0x11007, 0}, 3}, {{0x11008, 0}, 3},
        {{0x1100A, 0}, 1}});
  EXPECT_EQ(report(0, 0), expected(0, {1, 0, 0, 1, 1, 1, 0}, 0));
  Plug({{{0x11024, 0}, 0}});
  EXPECT_EQ(report(0, 3), expected(0, {0, 0, 0, 0, 0, 0, 0}, 3)) << "not editable";
}

// The channel service start per network (factory: entry n on channel n of
// network n; network 0 type 1, 1 type 0, 2 type 3): the status report's
// mode, word and P25 flag, the force byte the value gives, and the CP
// service request.
TEST_F(ServiceSessionsTest, ChannelServiceStart) {
  struct Case {
    const char* name;
    uint16_t channel;
    SeqToneFixture::Rows rows;
    bool trunked_active;
    uint32_t mode;
    uint32_t word;
    uint8_t p25;
  };
  const Case cases[] = {
      {"conventional, sub-type 1", 0, {{{0x11527, 0}, 1}, {{0x1156E, 0}, 1}}, false, 6, 1u << 22, 0},
      {"sub-type 6", 0, {{{0x11527, 0}, 6}, {{0x11554, 0}, 2}}, false, 1, 1u << 13, 0},
      {"type 0", 1, {}, false, 0, 0, 0},
      {"P25 trunked", 2, {}, false, 0, 1u << 18, 1},
      {"P25 trunked in trunked service", 2, {}, true, 0, 1u << 18, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeqToneFixture::Rows rows = c.rows;
    rows[{0x11570, c.channel}] = 0;
    rows[{0x11572, c.channel}] = 7;
    Plug(rows);
    Sel().trunkedActive = c.trunked_active ? 1 : 0;
    Bodies().clear();
    L().clear();
    OnPers([&c] { call_StartChannelService(c.channel, 1); });
    Bytes status = Body(32, N(), P());
    Put16(&status, 4, c.channel);
    Put32(&status, 8, c.mode);
    Put32(&status, 12, c.word);
    status[21] = c.p25;
    EXPECT_EQ(Sent(kMsgChannelStatus), (std::vector<Bytes>{status}));
    const SessionObjectsView objects = call_SessionObjectsTestView();
    EXPECT_EQ(objects.paramFlag, 0u);
    EXPECT_EQ(objects.paramValue, 7u);
    EXPECT_EQ(objects.paramBit, 1u) << "the factory networks set 0x11509";
    EXPECT_EQ(objects.paramLocA, 0u);
    EXPECT_EQ(objects.paramLocB, 0u);
  }
  Sel().trunkedActive = 0;
  // Through an entry: the selected channel and the session objects' network.
  Plug({});
  L().clear();
  call_SessionSlotsTestReset(true);
  OnPers([] {
    call_ObjectsTellAddress(9);
    call_StartEntryService(2, 1, 1);
  });
  EXPECT_EQ(cp_SelectedChannelGet(), 1u);
  EXPECT_EQ(call_SessionObjectsTestView().address, 0xFFFF) << "the objects' network state reset";
  EXPECT_EQ(call_SessionSlotsTestView().optionsNetwork, 2u) << "network 2 told to the slot layer";
  L().clear();
  call_SessionSlotsTestReset(true);
  OnPers([] { call_StartEntryService(0, 0, 0); });
  EXPECT_EQ(L(), Strings{}) << "without doSelect nothing happens";
  EXPECT_EQ(call_SessionSlotsTestView().optionsNetwork, 0xFFFF);
}

// The toggle: 0 -> 1 -> 2 -> 3 -> 0 on answers 0 (the network context asked
// with 0 on, 1 off); a request while turning, and an answer while settled,
// log line 479 and change nothing; another answer keeps the state.
TEST_F(ServiceSessionsTest, ToggleWalk) {
  auto state = [] {
    uint32_t s = 9;
    OnPers([&s] { s = call_GetToggleState(); });
    return s;
  };
  // The channel's receive and transmit frequencies differ; the last built
  // record's transmit frequency is the one talkaround off goes back to.
  OnCp([] {
    cp_NetworkLastBuiltSet(cp_LastChannelGet(), cp_LastNetworkGet(), 460'000'000);
    cp_SetRxFrequency(451'000'000);
    cp_SetTxFrequency(460'000'000);
  });
  OnPers([] { call_RequestToggleOn(); });
  EXPECT_EQ(state(), CALL_TOGGLE_ON) << "the talkaround switch answered 0";
  EXPECT_EQ(cp_GetTxFrequency(), 451'000'000u) << "talkaround on: transmit on the receive frequency";
  EXPECT_EQ(trk_TalkaroundGet(), 1u);
  OnPers([] { call_RequestToggleOff(); });
  EXPECT_EQ(state(), CALL_TOGGLE_OFF);
  EXPECT_EQ(cp_GetTxFrequency(), 460'000'000u) << "talkaround off: the record's transmit frequency";
  EXPECT_EQ(trk_TalkaroundGet(), 0u);

  tk::ClearLogs();
  OnPers([] {
    call_RequestToggleOn();  // turning on; the answer is still posted
    call_RequestToggleOn();
    call_RequestToggleOff();
  });
  EXPECT_EQ(tk::LogCount(CALL_LOG_TOGGLE), 2u);
  EXPECT_EQ(state(), CALL_TOGGLE_ON);
  EXPECT_EQ(trk_TalkaroundGet(), 1u) << "only the first request reached the switch";
  OnPers([] {
    call_OnToggleAnswer(0);  // settled: out of turn
    call_RequestToggleOff();
    call_OnToggleAnswer(1);  // refused: still turning off
  });
  EXPECT_EQ(tk::LogCount(CALL_LOG_TOGGLE), 3u);
  EXPECT_EQ(state(), CALL_TOGGLE_OFF) << "the switch's posted 0 came after the refusal";
}

// Array 0x10527 of the last selected entry; an entry the table does not hold
// answers 0 and logs line 660.
TEST_F(ServiceSessionsTest, AddressAffiliated) {
  Plug({{{0x10527, 0}, 0}, {{0x10527, 1}, 1}});
  struct Case {
    uint16_t entry;
    uint8_t answer;
    uint32_t logged;
  };
  for (const Case& c : {Case{1, 1, 0}, Case{0, 0, 0}, Case{0xFFFF, 0, 1}}) {
    SCOPED_TRACE(c.entry);
    tk::ClearLogs();
    uint8_t v = 9;
    OnPers([&c, &v] {
      call_SetSelectedAddressIndex(c.entry);
      v = call_IsAddressAffiliated();
    });
    EXPECT_EQ(v, c.answer);
    EXPECT_EQ(tk::LogCount(CALL_LOG_AFFILIATED_READ), c.logged);
  }
}

// Through the PERS task's dispatch in the radio mode: the fields each
// message gives at its offsets, and a 0x283F too short for its channel
// dropped by the dispatch (logged) before it reaches the session.
TEST_F(ServiceSessionsTest, DispatchedFields) {
  pers_ModeTestSet(PERS_MODE_RADIO);
  auto post = [](Bytes m) {
    OnPers([&m] { sys_SendCopy(TASK_PERS, reinterpret_cast<TaskMessage*>(m.data())); }, 20);
  };
  Bytes m1D4E = Msg(0x1D4E, 16, 3, 4, 12, 9);
  m1D4E[14] = 5;
  post(m1D4E);
  Bytes cap = Body(CALL_LIST_CAPABILITY_BYTES, 3, 4);
  Put16(&cap, 4, 9);
  cap[13] = 5;
  EXPECT_EQ(Sent(CALL_MSG_LIST_CAPABILITY), (std::vector<Bytes>{cap}));

  Bytes m1CAC = Msg(0x1CAC, 24, 1, 2, 12, 9);
  Put16(&m1CAC, 14, 11);
  Put32(&m1CAC, 16, 0x0C0D0E0F);
  m1CAC[20] = 1;
  post(m1CAC);
  EXPECT_EQ(Sent(CALL_MSG_MEMBER_RESULT), (std::vector<Bytes>{MemberResult(1, 2, 9, CALL_MEMBER_NOT_EDITABLE,
                                                                           0x0C0D0E0F)}));

  tk::ClearLogs();
  post(Msg(0x283F, 15, 6, 1, 12, 0));
  EXPECT_TRUE(Sent(kMsgCallResult).empty());
  EXPECT_EQ(tk::LogCount(PERS_LOG_SHORT_MESSAGE), 1u);
  post(Msg(0x283F, 16, 6, 1, 14, 0xFFFF));
  EXPECT_EQ(Sent(kMsgCallResult), (std::vector<Bytes>{Report(6, 1, 2, 5, 1, 0)}));
}
