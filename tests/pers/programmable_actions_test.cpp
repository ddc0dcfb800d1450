// Programmable actions on a booted machine: the action table with what each
// code calls or sends, the emergency gate, the call request completions, the
// requests of connected devices (0x1C76, 0x1C78, 0x1D21, 0x1D52) with the
// bytes they answer, and the sub-commands of 0x280F with the flags they keep.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "packet_data/accessory/acc_connection.h"
#include "Bluetooth/bt_pers_services.h"
#include "calls/channel_memories.h"
#include "tests/doubles/calls/emergency_taps.h"
#include "calls/call_requests.h"
#include "calls/service_sessions.h"
#include "calls/session_machine.h"
#include "core/bitfield.h"
#include "core/node_id.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/audio/audio_profiles.h"
#include "cp/core/cp_task_test_hooks.h"
#include "cp/core/shared_state.h"
#include "cp/network/selected_channel.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "trunking/trk_traffic_clients.h"
#include "packet_data/pd_pers_services.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/sys_messages.h"
#include "pers/services/programmable_actions.h"
#include "trunking/cfg_network.h"
#include "tests/packet_data/acc_posts.h"
#include "tests/pers/hub_fixture.h"
#include "tests/ui/ui_taps.h"
#include "tests/core/boot_resets.h"

namespace {

constexpr uint8_t kReqNode = 9, kReqPort = 2;  // the requester of every test request

}  // namespace

class ActionsTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    ui_TestTaps()->log = &Calls();
    call_EmergencySetRequestTap([](uint32_t kind, uint32_t node, uint32_t port, uint32_t notify) {
      Calls().push_back("emergency request " + std::to_string(kind) + " " + std::to_string(node) + " " +
                        std::to_string(port) + " " + std::to_string(notify));
    });
    Plug({}, {}, {});  // the factory's instance 1, with its three action records
    OnPers([] { call_EmergencyStart(); });
    // The CP task of this boot stays in its start-up: the trunking traffic
    // clients the channel requests use are made ready as its start does.
    RunOnTask(TASK_CP, [] { trk_ClientInit(); });
    Calls().clear();
    Pers().clear();
  }
  void TearDown() override {
    call_EmergencySetRequestTap(nullptr);
    ui_TestTaps()->log = nullptr;
    HubTest::TearDown();
  }

  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(20);
  }
  struct Run {
    uint32_t code;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    uint8_t byte = 0;
    uint16_t id = 0;
    uint16_t channel = 0;
  };
  static uint32_t Execute(const Run& r) {
    static Run a;
    static uint32_t result;
    a = r;
    OnPers([] { result = pers_ActionExecute(kReqNode, kReqPort, a.channel, a.code, a.param1, a.param2, a.byte, a.id); });
    return result;
  }
  // A request through the PERS common dispatch, as a connected device sends it.
  static void Request(const Msg& m) {
    static Bytes b;
    b = Build(m);
    OnPers([] { pers_MessageDispatch(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  // A message through the PERS system messages.
  static void SysMessage(const Msg& m) {
    static Bytes b;
    b = Build(m);
    OnPers([] { pers_SysMessage(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  static std::vector<Bytes> Bodies(uint16_t id) {
    std::vector<Bytes> out;
    for (const Heard& h : HeardOf(id)) out.push_back(h.body);
    return out;
  }
  // The stand-in calls, emergency requests and CP posts the runs made, in order.
  // The calls, then the channel service messages 0x1C29 the PERS task heard
  // as "1C29 node port channel b type flag e param g level word ok" (taken
  // from the bytes). The PERS routes' traces of the answers 0x1C29 and 0x1C17
  // are left out.
  static std::vector<std::string> Take() {
    std::vector<std::string> out = Calls();
    Calls().clear();
    std::erase_if(out, [](const std::string& c) {
      return c.ends_with(" 1C29") || c.ends_with(" 1C17") || c.ends_with(" 1CAA");
    });
    for (const Heard& h : Pers()) {
      if (h.id != 0x1C29) continue;
      const uint8_t* b = h.body.data();
      char word[12];
      snprintf(word, sizeof word, "%08X", sys_GetBe32(b + 20));
      out.push_back("1C29 " + std::to_string(b[0]) + " " + std::to_string(b[1]) + " " +
                    std::to_string(sys_GetBe16(b + 4)) + " " + std::to_string(b[7]) + " " +
                    std::to_string(sys_GetBe32(b + 8)) + " " + std::to_string(b[12]) + " " + std::to_string(b[13]) +
                    " " + std::to_string(sys_GetBe16(b + 14)) + " " + std::to_string(b[16]) + " " +
                    std::to_string(b[17]) + " " + word + " " + std::to_string(b[24]));
    }
    std::erase_if(Pers(), [](const Heard& h) { return h.id == 0x1C29; });
    return out;
  }
  // The service sessions of priority 8 in the table as "session node port
  // channel"; the table is emptied after.
  static std::vector<std::string> ServiceSessions() {
    std::vector<std::string> out;
    OnPers([&out] {
      for (uint32_t h = 0; h < CALL_SESSIONS; ++h) {
        if (!call_IsSessionValid(h) || call_GetSessionPriority(h) != CALL_SERVICE_REQUEST_PRIORITY) continue;
        out.push_back("session " + std::to_string(call_GetSessionNode(h)) + " " +
                      std::to_string(call_GetSessionPort(h)) + " " + std::to_string(call_GetSessionChannel(h)));
      }
      call_RequestsTestReset();
    });
    return out;
  }
  // The selection change results 0x1CAA as "1CAA node port result".
  static std::vector<std::string> ChangeResults() {
    std::vector<std::string> out;
    for (const Heard& h : HeardOf(0x1CAA))
      out.push_back("1CAA " + std::to_string(h.body[0]) + " " + std::to_string(h.body[1]) + " " +
                    std::to_string(sys_GetBe32(h.body.data() + 16)));
    return out;
  }
  static Bytes BeWord(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
  // The reply address: requester, then this node and the given port.
  static Bytes Reply(uint8_t port) { return {kReqNode, kReqPort, sys_LocalNodeId(), port}; }
};

// Codes whose effect is a call of another service, a message or a refusal:
// the result and exactly what each run called or sent.
TEST_F(ActionsTest, ActionTable) {
  using Strings = std::vector<std::string>;
  struct Case {
    const char* name;
    Run run;
    std::function<void()> setup;
    uint32_t result;
    Strings calls;
  };
  const std::string ch = std::to_string(7);
  const Case cases[] = {
      {"18 refused", {18}, nullptr, 1, {}},
      {"23 refused", {23}, nullptr, 1, {}},
      {"25 refused", {25}, nullptr, 1, {}},
      {"28 refused", {28}, nullptr, 1, {}},
      {"35 refused", {35}, nullptr, 1, {}},
      {"43 refused", {43}, nullptr, 1, {}},
      {"44 refused", {44}, nullptr, 1, {}},
      {"50 refused", {50}, nullptr, 1, {}},
      {"0 refused", {0}, nullptr, 1, {}},
      // Entry 77 is none of the factory codeplug's: the selection answers
      // the requester "no address" (5).
      {"7 selects the address", {7, 77}, nullptr, 0, {"1CAA 9 2 5"}},
      {"8 (its answer: its own test below)", {8}, nullptr, 0, {}},
      // (a cancel while none runs: the procedure does not take it)
      {"12 as an emergency request", {12, 2, 4}, nullptr, 1, {"emergency request 2 9 2 1"}},
      {"12 with a kind above 2: refused, no request", {12, 3}, nullptr, 1, {}},
      {"14 nothing", {14}, nullptr, 0, {}},
      // The service requests: a priority-8 session on entry 0 for the requester.
      {"16", {16, 1, 40, 0, 0, 0}, nullptr, 0, {"session 9 2 0"}},
      {"17 started", {17, 1, 41, 0, 0, 0}, nullptr, 0, {"session 9 2 0"}},
      {"17 on a channel without a network: not started", {17, 1, 41, 0, 0, 0xFF00}, nullptr, 1, {}},
      {"22", {22, 1, 42, 0, 0, 0}, nullptr, 0, {"session 9 2 0"}},
      {"19 (the refresh: its own test below)", {19}, nullptr, 0, {}},
      {"24 without the flag: word 0, ok 1", {24, 5, 0, 0, 0, 7}, nullptr, 0,
       {"1C29 9 2 " + ch + " 255 4 0 1 5 1 0 00000000 1"}},
      {"9 on a channel the codeplug lacks: word 0, ok 0", {9, 5, 0, 0, 0, 0xFF00}, nullptr, 0,
       {"1C29 9 2 65280 255 1 1 1 5 1 0 00000000 0"}},
      // The factory codeplug's zone list holds one zone: down selects it
      // again, up from the last zone without wrapping selects nothing.
      {"31 zone down", {31}, nullptr, 0, {}},
      {"32 zone up", {32}, nullptr, 1, {}},
      {"33 without the network's toggle field", {33}, nullptr, 2, {}},
      {"38 without the second service flag", {38}, nullptr, 0, {"pd_AccConnRequestPost 2"}},
      // Bluetooth: the manager refuses both until it is started; started
      // with nothing kept, a connect request starts a device search.
      {"39 refused by Bluetooth", {39}, nullptr, 2, {}},
      {"39 taken", {39}, [] { bt_ManagerCommand(1, 0, nullptr, 0); }, 0, {}},
      {"40 refused by Bluetooth", {40}, nullptr, 2, {}},
      {"48 slot row above 15", {48, 0, 0, 16}, nullptr, 2, {}},
      {"49 slot row above 15", {49, 0, 0, 16}, nullptr, 2, {}},
      {"49 empty slot", {49, 0, 0, 3}, [] { call_ResetChannelMemories(); }, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setup) OnPers(c.setup);
    Calls().clear();
    Pers().clear();
    const acc_posts::Mark before = acc_posts::Now();
    EXPECT_EQ(Execute(c.run), c.result);
    std::vector<std::string> calls = Take();
    for (const std::string& r : ChangeResults()) calls.push_back(r);
    for (const std::string& r : ServiceSessions()) calls.push_back(r);
    for (const std::string& p : acc_posts::Since(before)) calls.push_back(p);
    EXPECT_EQ(calls, c.calls);
  }
  EXPECT_TRUE(tk::Logged(PERS_LOG_ACTION_KIND));
}

// Code 19 marks the shared record changed on the CP task: the PERS task's
// next snapshot read copies it again.
TEST_F(ActionsTest, RefreshMarksTheSharedRecordChanged) {
  OnPers([] { (void)pers_SharedStateSnapshotGet(); });
  const uint32_t before = cp_SharedStateTestCopies();
  OnPers([] { (void)pers_SharedStateSnapshotGet(); });
  ASSERT_EQ(cp_SharedStateTestCopies(), before) << "nothing changed meanwhile";
  EXPECT_EQ(Execute({19}), 0u);
  OnPers([] { (void)pers_SharedStateSnapshotGet(); });
  EXPECT_EQ(cp_SharedStateTestCopies(), before + 1);
}

// Code 48 given to pers_ActionExecuteOrPost is handed on as 0x1D51 with
// result 0, carrying key 94 and the request's fields.
TEST_F(ActionsTest, StoreIsHandedOn) {
  static uint32_t result;
  OnPers([] { result = pers_ActionExecuteOrPost(kReqNode, kReqPort, 0x0102, 48, 0x11223344, 5, 6, 1); });
  EXPECT_EQ(result, 0u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(Bodies(PERS_MSG_ACTION_HANDED_ON),
            (std::vector<Bytes>{{kReqNode, 0, n, sys_LocalPortId(), 0x01, 0x02, 0, 0, 0, 0, 0, 94, 6, 0, 0, 0, 0x11,
                                 0x22, 0x33, 0x44, 0, 0, 0, 5}}));
}

// Codes that send messages: 15 toggles the alert outputs (0x2C33), 41/42/45/46
// the held-input report 0x1D5D with (1 - flag, value).
TEST_F(ActionsTest, MessageActions) {
  EXPECT_EQ(Execute({15}), 0u);
  ASSERT_EQ(Bodies(0x2C33).size(), 1u);
  EXPECT_EQ(Bodies(0x2C33)[0], (Bytes{kReqNode, kReqPort, 0x04, 0x02}));
  struct Case {
    uint32_t code, first, value;
  };
  const Case cases[] = {{41, 1, 1}, {42, 0, 1}, {45, 1, 2}, {46, 0, 2}};
  const uint8_t n = sys_LocalNodeId();
  for (const Case& c : cases) {
    Pers().clear();
    EXPECT_EQ(Execute({c.code}), 0u);
    Bytes want = {n, 0, n, 0};
    for (uint8_t b : BeWord(c.first)) want.push_back(b);
    for (uint8_t b : BeWord(c.value)) want.push_back(b);
    ASSERT_EQ(Bodies(0x1D5D).size(), 1u) << c.code;
    EXPECT_EQ(Bodies(0x1D5D)[0], want) << c.code;
  }
}

// Code 1 is refused while no network is tracked; code 6 is done whether the
// monitor goes on or off.
TEST_F(ActionsTest, RefusedSwitchAndMonitor) {
  uint16_t network = 0;
  ASSERT_FALSE(call_GetTrackedNetwork(&network));
  EXPECT_EQ(Execute({1}), 1u);
  EXPECT_EQ(Execute({6}), 0u);
  EXPECT_EQ(Execute({6}), 0u);
}

// While the emergency procedure is busy only code 12 is taken, and not while
// the running procedure is of kind 1.
TEST_F(ActionsTest, EmergencyGate) {
  OnPers([] { ResetCallEmergency(); });  // not started: busy
  ASSERT_TRUE(call_EmergencyIsBusy());
  for (uint32_t code : {2u, 15u, 19u, 47u}) EXPECT_EQ(Execute({code}), 1u) << code;
  EXPECT_TRUE(Bodies(0x2C33).empty());
  (void)Execute({12, 2, 4});
  EXPECT_EQ(Take(), (std::vector<std::string>{"emergency request 2 9 2 1"}));
  EXPECT_EQ(Execute({12, 7}), 1u) << "a kind above 2";
  EXPECT_TRUE(Take().empty());
  OnPers([] { ResetCallEmergency(); });
}

// Codes 4 and 49 submit a call request and answer 3; their completions give
// the result: 0x1C79 only for an id other than 0, the 0x1C7B reply and the
// interval service's mode change only for code 4, and result 2 on a failure.
TEST_F(ActionsTest, CallRequestCompletions) {
  EXPECT_EQ(Execute({4, 5, 0x21, 0, 6}), 3u);
  OnPers([] { call_SetChannelMemory(2, 5); });
  EXPECT_EQ(Execute({49, 0, 0, 2, 6}), 3u);
  Pers().clear();
  struct Case {
    bool four;
    uint32_t status, user;
    std::vector<Bytes> results;
    size_t replies;
  };
  const Bytes done7 = {kReqNode, kReqPort, sys_LocalNodeId(), 2, 0, 7, 0, 0, 0, 0, 0, 0};
  const Bytes failed7 = {kReqNode, kReqPort, sys_LocalNodeId(), 2, 0, 7, 0, 0, 0, 0, 0, 2};
  const Case cases[] = {
      {true, 0, 0x00210007, {done7}, 1},
      {true, 0, 0x00210000, {}, 1},
      {true, 2, 0x00210007, {failed7}, 0},
      {false, 0, 0x00020007, {done7}, 0},
      {false, 2, 0x00020007, {failed7}, 0},
  };
  for (const Case& c : cases) {
    static Case now;
    now = c;
    Pers().clear();
    OnPers([] {
      if (now.four) {
        pers_ActionCallDone4(now.status, 0, kReqNode, kReqPort, now.user);
      } else {
        pers_ActionCallDone49(now.status, 0, kReqNode, kReqPort, now.user);
      }
    });
    SCOPED_TRACE(std::to_string(c.four) + " " + std::to_string(c.status) + " " + std::to_string(c.user));
    EXPECT_EQ(Bodies(PERS_MSG_ACTION_RESULT), c.results);
    const auto replies = Bodies(0x1C7B);
    ASSERT_EQ(replies.size(), c.replies);
    if (c.replies != 0) {
      EXPECT_EQ(replies[0], (Bytes{kReqNode, kReqPort, sys_LocalNodeId(), sys_LocalPortId(), 0, 0x21, 0, 0}));
    }
  }
}

// The service request completions post the request result 0x1C17 to the
// record's requester with its kind and code: a channel the codeplug lacks
// is refused at once {1, 2}; a session granted by the session machine
// answers {0, 0}.
TEST_F(ActionsTest, ServiceRequestCompletionSendsTheResult) {
  struct Case {
    const char* name;
    uint16_t channel;
    Bytes words;  // kind, code, 1
  };
  const Case cases[] = {
      {"refused", 0xFF00, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}},
      {"granted", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pers().clear();
    EXPECT_EQ(Execute({16, 0, 1, 0, 0, c.channel}), 0u);
    OnPers([] { call_OnEvent0C10(); });  // the channel request's outcome: the machine grants
    const auto results = Bodies(0x1C17);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0][0], kReqNode);
    EXPECT_EQ(results[0][1], kReqPort);
    EXPECT_EQ(Bytes(results[0].begin() + 4, results[0].begin() + 16), c.words);
    (void)ServiceSessions();
  }
}

// Key requests: 0x1D52 answers 0x1D53 with the key and the result (key 33
// runs nothing: 1; key 96 runs code 50: refused); 0x1D21 answers nothing.
TEST_F(ActionsTest, KeyRequests) {
  EXPECT_EQ(pers_ActionKeyCode(9), 30u);
  EXPECT_EQ(pers_ActionKeyCode(33), 0u);
  EXPECT_EQ(pers_ActionKeyCode(96), 50u);
  EXPECT_EQ(pers_ActionKeyCode(98), 0u);
  struct Case {
    uint32_t key, result;
  };
  for (const Case& c : {Case{33, 1}, Case{96, 1}, Case{29, 0}, Case{0x10000 + 29, 1}}) {
    Pers().clear();
    Request({PERS_MSG_ACTION_KEY_PARAMS, 32, {{16, c.key}}, {{12, 0}, {13, 7}}, kReqNode, kReqPort});
    Bytes want = Reply(0);
    for (uint8_t b : BeWord(c.key)) want.push_back(b);
    for (uint8_t b : BeWord(c.result)) want.push_back(b);
    EXPECT_EQ(Bodies(PERS_MSG_ACTION_KEY_RESULT), std::vector<Bytes>{want}) << c.key;
  }
  Pers().clear();
  Request({PERS_MSG_ACTION_KEY, 20, {{12, 26}}, {}, kReqNode, kReqPort});  // key 26: code 15
  EXPECT_EQ(Bodies(0x2C33).size(), 1u);
  EXPECT_TRUE(Bodies(PERS_MSG_ACTION_KEY_RESULT).empty());
  // Shorter than what the handlers read: dropped.
  Pers().clear();
  Request({PERS_MSG_ACTION_KEY_PARAMS, 28, {{16, 29}}});
  Request({PERS_MSG_ACTION_KEY, 16, {{12, 26}}});
  EXPECT_TRUE(Pers().empty());
}

// 0x1C78 runs an action record or answers its label; the factory records
// are ids 1..3 with codes 15, 2 and 36.
TEST_F(ActionsTest, RecordRequests) {
  EXPECT_EQ(pers_ActionFindRecord(1), 0u);
  EXPECT_EQ(pers_ActionFindRecord(3), 2u);
  EXPECT_EQ(pers_ActionFindRecord(4), PERS_ACTION_NONE);
  // Mode 0: id 1 runs code 15; id 9 has no record: 2; id 0 answers nothing.
  Request({PERS_MSG_ACTION_RUN, 24, {{12, 0x00010000}, {16, 0}}, {}, kReqNode, kReqPort});
  EXPECT_EQ(Bodies(0x2C33).size(), 1u);
  Request({PERS_MSG_ACTION_RUN, 24, {{12, 0x00090000}, {16, 0}}, {}, kReqNode, kReqPort});
  Request({PERS_MSG_ACTION_RUN, 24, {{12, 0}, {16, 0}}, {}, kReqNode, kReqPort});
  Bytes done = Reply(2), missing = Reply(2);
  done.insert(done.end(), {0, 1, 0, 0, 0, 0, 0, 0});
  missing.insert(missing.end(), {0, 9, 0, 0, 0, 0, 0, 2});
  EXPECT_EQ(Bodies(PERS_MSG_ACTION_RESULT), (std::vector<Bytes>{done, missing}));
  // Mode 1: the label, its length at 95 and the request's byte 20 at 96.
  Request({PERS_MSG_ACTION_RUN, 24, {{12, 0x00020000}, {16, 1}}, {{20, 0x5A}}, kReqNode, kReqPort});
  Request({PERS_MSG_ACTION_RUN, 24, {{12, 0x00090000}, {16, 1}}, {}, kReqNode, kReqPort});
  const auto labels = Bodies(PERS_MSG_ACTION_LABEL);
  ASSERT_EQ(labels.size(), 1u);
  ASSERT_EQ(labels[0].size(), 92u);
  const std::string text = "Power limit";
  Bytes want(92, 0);
  const Bytes head = Reply(2);
  std::copy(head.begin(), head.end(), want.begin());
  want[5] = 2;
  std::copy(text.begin(), text.end(), want.begin() + 6);
  want[87] = static_cast<uint8_t>(text.size());
  want[88] = 0x5A;
  EXPECT_EQ(labels[0], want);
  // Another mode is logged.
  Request({PERS_MSG_ACTION_RUN, 24, {{12, 0x00010000}, {16, 2}}, {}, kReqNode, kReqPort});
  EXPECT_TRUE(tk::Logged(PERS_LOG_ACTION_RUN_MODE));
}

// An 80-character label fills the reply up to its terminator at 94.
TEST_F(ActionsTest, LongestLabel) {
  const std::string label(80, 'L');
  Plug({}, {}, {{0x10C06, 0, label.c_str()}});
  Request({PERS_MSG_ACTION_RUN, 24, {{12, 0x00010000}, {16, 1}}, {}, kReqNode, kReqPort});
  const auto labels = Bodies(PERS_MSG_ACTION_LABEL);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(std::string(labels[0].begin() + 6, labels[0].begin() + 86), label);
  EXPECT_EQ(labels[0][86], 0);
  EXPECT_EQ(labels[0][87], 80);
}

// 0x1C76 describes the listed ids; code 36 also raises the output notice. A
// request with more than 64 entries gets the first 64 and is logged; one
// shorter than its count is logged and dropped.
TEST_F(ActionsTest, DescribeRequests) {
  auto describe = [](uint32_t n, uint32_t present) {
    Msg m{PERS_MSG_ACTION_DESCRIBE, static_cast<uint16_t>(14 + 4 * present), {}, {{12, static_cast<uint8_t>(n)}},
          kReqNode, kReqPort};
    for (uint32_t i = 0; i < present; ++i) {
      const uint32_t id = i < 3 ? 3 - i : 0x100 + i;  // 3, 2, 1, then ids without records
      m.bytes.push_back({14 + 4 * i, static_cast<uint8_t>(id >> 8)});
      m.bytes.push_back({15 + 4 * i, static_cast<uint8_t>(id)});
      m.bytes.push_back({16 + 4 * i, static_cast<uint8_t>(0x40 + i)});
    }
    Request(m);
  };
  describe(3, 3);
  auto replies = Bodies(PERS_MSG_ACTION_DESCRIPTION);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_EQ(replies[0].size(), 520u);
  Bytes want = Reply(2);
  want.insert(want.end(), {3, 0});
  want.insert(want.end(), {0, 3, 0x40, 36, 0, 0, 0, 0});
  want.insert(want.end(), {0, 2, 0x41, 2, 0, 0, 0, 0});
  want.insert(want.end(), {0, 1, 0x42, 15, 0, 0, 0, 0});
  EXPECT_EQ(Bytes(replies[0].begin(), replies[0].begin() + 30), want);
  EXPECT_EQ(HeardOf(PERS_EVT_ACTION_OUTPUT_NOTICE).size(), 1u);
  EXPECT_TRUE(pers_ActionOutputFlag());

  Pers().clear();
  describe(70, 70);
  replies = Bodies(PERS_MSG_ACTION_DESCRIPTION);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0][4], 64);
  EXPECT_EQ(replies[0][6 + 8 * 63 + 1], 0x3F) << "entry 63: id 0x13F, no record";
  EXPECT_TRUE(tk::Logged(PERS_LOG_ACTION_DESCRIBE_MANY));

  Pers().clear();
  describe(5, 4);
  describe(0, 0);
  EXPECT_TRUE(Bodies(PERS_MSG_ACTION_DESCRIPTION).empty());
  EXPECT_TRUE(tk::Logged(PERS_LOG_ACTION_DESCRIBE_SHORT));
}

// Sub-command 23 sends 0x283F once while on and 0x2840 with the value the
// system messages kept when it goes off.
TEST_F(ActionsTest, Sub23OnceThenOff) {
  auto sub = [](uint32_t s, uint8_t flag, uint16_t value, uint16_t second = 0) {
    Request({PERS_MSG_ACTION_SUBCOMMAND, 18, {{8, s}, {12, static_cast<uint32_t>(flag) << 24 | value}, {16, 0}},
             {{16, static_cast<uint8_t>(second >> 8)}, {17, static_cast<uint8_t>(second)}}});
  };
  SysMessage({0x2C03, 20, {{8, 6}, {16, 0x1234}}});
  SysMessage({0x1C80, 28, {{8, 5}, {16, 0x5555}, {20, 4}, {24, 1}}});  // word 8 not 6: kept as it was  // word 8 not 6: kept as it was
  sub(23, 1, 0x0102);
  sub(23, 1, 0x0304);
  EXPECT_EQ(Bodies(PERS_MSG_ACTION_SUB23_ON), (std::vector<Bytes>{{6, 1, 6, 1, 0, 0, 1, 2, 0, 0, 0xFF, 0xFF}}));
  sub(23, 0, 0);
  sub(23, 0, 0);
  EXPECT_EQ(Bodies(PERS_MSG_ACTION_SUB23_OFF), (std::vector<Bytes>{{3, 1, 3, 1, 0x12, 0x34, 0, 0}}));
  // Sub-commands 3 and 5 take the value with the flag, else the second value;
  // 0xFFFF starts nothing: a service session for (6, 0) on the selected
  // channel. An unknown one is logged.
  (void)ServiceSessions();
  // The sessions open on the selected channel: one of the codeplug's entries.
  RunOnTask(TASK_CP, [] { cp_SelectedChannelSet(0); });
  sub(5, 1, 0x21, 0xFFFF);
  sub(5, 0, 0x21, 0x22);
  sub(5, 0, 0x21, 0xFFFF);
  sub(5, 1, 0xFFFF, 0x22);
  const std::string ch = std::to_string(cp_SelectedChannelGet());
  EXPECT_EQ(ServiceSessions(), (std::vector<std::string>{"session 6 0 " + ch, "session 6 0 " + ch}));
  sub(99, 1, 0);
  EXPECT_TRUE(tk::Logged(PERS_LOG_ACTION_SUBCOMMAND));
}

// Sub-commands 3 (direct request) and 5 answer their requester, node 6 port 0,
// through the action's completion: the result 0x1C17 reaches it.
TEST_F(ActionsTest, Sub3And5AnswerTheirRequester) {
  for (const uint32_t sub : {3u, 5u}) {
    SCOPED_TRACE(sub);
    (void)ServiceSessions();  // an empty table: the session is the head
    Pers().clear();
    Request({PERS_MSG_ACTION_SUBCOMMAND, 18, {{8, sub}, {12, 0x01000021}, {16, 0}}, {}});
    OnPers([] { call_OnEvent0C10(); });  // the session machine grants the session
    const auto results = Bodies(0x1C17);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0][0], 6);
    EXPECT_EQ(results[0][1], 0);
  }
}

// Sub-command 37: 0x1CCA with the flag and the hardware-flag listener
// registered while any listen bit is set (0x1CCB's bit 1 too).
TEST_F(ActionsTest, Sub37AndListenMask) {
  auto sub37 = [](uint8_t flag) { Request({PERS_MSG_ACTION_SUBCOMMAND, 18, {{8, 37}, {12, uint32_t(flag) << 24}}}); };
  sub37(1);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(Bodies(PERS_MSG_ACTION_SUB37), (std::vector<Bytes>{{n, 2, n, 2, 0, 0, 0, 0, 1, 0, 0, 0}}));
  EXPECT_EQ(pers_ActionStateView().listen_mask, 1u);
  // 0x1CCB acts only after 0x1C08; word 12 = 3 clears its bit.
  Request({0x1CCB, 16, {{12, 2}}});
  EXPECT_EQ(pers_ActionStateView().listen_mask, 1u);
  Request({0x1C08, 8});
  Request({0x1CCB, 16, {{12, 2}}});
  EXPECT_EQ(pers_ActionStateView().listen_mask, 3u);
  sub37(0);
  Request({0x1CCB, 16, {{12, 3}}});
  EXPECT_EQ(pers_ActionStateView().listen_mask, 0u);
}

// Sub-commands 7 and 8: the channel flags A and B with the remembered mode.
TEST_F(ActionsTest, ChannelFlags) {
  OnPers([] { pers_ActionChannelFlagA(2, 1); });
  auto v = pers_ActionStateView();
  EXPECT_EQ(v.remembered_mode, 2u);
  EXPECT_EQ(v.remembered_value, 1u);
  OnPers([] { pers_ActionChannelFlagB(1, 1); });  // mode 1, set: flag A 1, stop
  v = pers_ActionStateView();
  EXPECT_EQ(v.mode_flag_a, 1u);
  EXPECT_EQ(v.mode_flag_b, 0u);
  OnPers([] { pers_ActionChannelFlagB(0, 1); });  // mode 0: A cleared, B set
  v = pers_ActionStateView();
  EXPECT_EQ(v.mode_flag_a, 0u);
  EXPECT_EQ(v.mode_flag_b, 1u);
  // Mode 1, clear: only the last step, which replays the remembered mode.
  OnPers([] { pers_ActionChannelFlagB(1, 0); });
  v = pers_ActionStateView();
  EXPECT_EQ(v.mode_flag_b, 0u);
  EXPECT_EQ(v.remembered_mode, 2u);
}

// Category 18 of the service switches: 0x2C3E or 0x2C3F with the value,
// then 0x2C40 and the output notice flag.
TEST_F(ActionsTest, ServiceNotice) {
  OnPers([] { pers_ActionServiceNotice(1, true); });
  OnPers([] { pers_ActionServiceNotice(0, false); });
  EXPECT_EQ(Bodies(PERS_EVT_ACTION_NOTICE_ON), (std::vector<Bytes>{{1, 0, 0, 0}}));
  EXPECT_EQ(Bodies(PERS_EVT_ACTION_NOTICE_OFF), (std::vector<Bytes>{{0, 0, 0, 0}}));
  EXPECT_EQ(HeardOf(PERS_EVT_ACTION_OUTPUT_NOTICE).size(), 2u);
  EXPECT_TRUE(pers_ActionOutputFlag());
}

// Sub-command 6 posts the CP task's mode flags by type; sub-commands 7 and 8
// reach the CP's hardware flags (0x182E inhibit bit 4, 0x182F request bit 3).
TEST_F(ActionsTest, FlagsReachTheCp) {
  auto sub = [](uint32_t s, uint8_t flag, uint16_t value) {
    Request({PERS_MSG_ACTION_SUBCOMMAND, 18, {{8, s}, {12, static_cast<uint32_t>(flag) << 24 | value}}});
  };
  auto base = [] { return cp_AudioProfileView().base & 0x14u; };
  struct Case {
    uint16_t type;
    uint8_t flag;
    uint32_t bits;
  };
  const Case cases[] = {{0, 1, 0x04}, {3, 1, 0x14}, {4, 0, 0x00}, {4, 1, 0x14}, {1, 0, 0x14}, {3, 0, 0x04}};
  for (const Case& c : cases) {
    sub(6, c.flag, c.type);
    EXPECT_EQ(base(), c.bits) << c.type << " " << int(c.flag);
  }
  // What the CP task receives of the channel flags and sub-command 37 (this
  // machine's CP was not started, so it drops them after the tap).
  static std::vector<uint16_t> routes;
  routes.clear();
  cp_RouteTap([](uint16_t id, const char*) {
    if (id == 0x182E || id == 0x182F || id == CP_EVT_OUTPUT_STAGE) routes.push_back(id);
  });
  sub(8, 1, 2);  // flag A, mode 2: flag B clear, so 0x182F {3, 1}
  sub(7, 1, 0);  // flag B, mode 0, value 1: 0x182E {4, 1}, stop
  sub(8, 1, 2);  // flag B set: no 0x182F
  sub(7, 0, 0);  // flag B cleared: 0x182E {4, 0}, then the remembered mode 2 again: 0x182F
  sub(37, 1, 0);
  cp_RouteTap(nullptr);
  EXPECT_EQ(routes, (std::vector<uint16_t>{0x182F, 0x182E, 0x182E, 0x182F, CP_EVT_OUTPUT_STAGE}));
  EXPECT_EQ(pers_ActionStateView().remembered_mode, 2u);
}

// The channel service with the flag on a codeplug channel: the channel word
// with 0x07FF0000, level 100; on a network of type 1 the address and group
// lookups find nothing (no table gives a level), so ok is 0 there.
TEST_F(ActionsTest, ChannelServiceWords) {
  ASSERT_EQ(cfg_GetChannelNetworkType(0), 1u) << "the factory's channel 0";
  struct Case {
    uint32_t code;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {9, {"1C29 9 2 0 255 1 1 1 291 1 100 07FF0000 0"}},
      {10, {"1C29 9 2 0 255 0 1 1 291 1 100 07FF0000 0"}},
      // Types 2 and 3 look nothing up: the network decides.
      {20, {"1C29 9 2 0 255 2 1 1 291 1 100 07FF0000 1"}},
      {21, {"1C29 9 2 0 255 3 1 1 291 1 100 07FF0000 1"}},
  };
  for (const Case& c : cases) {
    Calls().clear();
    EXPECT_EQ(Execute({c.code, 0x0123, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(Take(), c.calls) << c.code;
  }
}

// The 0x1C29 of code 20 byte for byte (36 bytes): address {9, 2, this node,
// its port}, u16 channel, pad, 255, u32 type, flag, 1, u16 param, 1, level,
// pad, u32 channel word, ok, pad.
TEST_F(ActionsTest, ChannelServiceGoldenBytes) {
  EXPECT_EQ(Execute({20, 0x0123, 0, 0, 0, 0}), 0u);
  const std::vector<Bytes> m = Bodies(0x1C29);
  ASSERT_EQ(m.size(), 1u);
  const Bytes want = {kReqNode, kReqPort, sys_LocalNodeId(), sys_LocalPortId(), 0, 0, 0, 255, 0, 0, 0, 2, 1, 1,
                      0x01, 0x23, 1, 100, 0, 0, 0x07, 0xFF, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(m[0], want);
}

// Code 8 answers the requester "not possible": 0x1C17 {8, 5, 1}.
TEST_F(ActionsTest, Action8AnswersNotPossible) {
  EXPECT_EQ(Execute({8}), 0u);
  const std::vector<Bytes> m = Bodies(0x1C17);
  ASSERT_EQ(m.size(), 1u);
  Bytes want = {kReqNode, kReqPort, sys_LocalNodeId(), sys_LocalPortId()};
  for (uint32_t w : {8u, 5u, 1u}) {
    const Bytes b = BeWord(w);
    want.insert(want.end(), b.begin(), b.end());
  }
  EXPECT_EQ(m[0], want);
}
