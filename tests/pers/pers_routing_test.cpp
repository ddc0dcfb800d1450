// The PERS task's routing, its dispatch rows, the test mode's console
// completions and digits, the status listeners and the status event tables,
// on a booted machine whose PERS start-up was skipped (the seam's 0, mode 0)
// and whose mode the tests set.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Bluetooth/bt_pers_services.h"
#include "calls/call_pers_services.h"
#include "calls/radio_status.h"
#include "calls/channel_selection.h"
#include "tests/doubles/calls/emergency_taps.h"
#include "calls/session_objects_test_hooks.h"
#include "core/bitfield.h"
#include "core/console_reply.h"
#include "core/node_id.h"
#include "core/power_down.h"
#include "tests/doubles/call_record.h"
#include "core/reboot.h"
#include "drivers/accel.h"
#include "platform/board/accel_model.h"
#include "pers/trunked/supervision.h"
#include "cp/core/cp_task.h"
#include "cp/core/cp_task_test_hooks.h"
#include "keymgmt/kmm_engine_test.h"
#include "keymgmt/kmm_message12.h"
#include "location/loc_pers_reporting.h"
#include "pers/services/location_relay.h"
#include "location/requests/request_sequencer.h"
#include "otap/operation_requests.h"
#include "otap/otap_entity.h"
#include "otap/otap_entity_test_hooks.h"
#include "packet_data/pd_pers_services.h"
#include "pers/core/pers_common_dispatch.h"
#include "pers/core/pers_routing.h"
#include "pers/core/pers_startup.h"
#include "pers/pers_task_services.h"
#include "pers/services/pers_posting.h"
#include "pers/status/status_event.h"
#include "pers/status/status_listeners.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/doubles/pers/pers_routing_taps.h"
#include "tests/serial_cmd/scp_taps.h"
#include "trunking/registration_machine.h"
#include "trunking/site_events.h"
#include "trunking/trk_pers_services.h"
#include "tests/core/boot_resets.h"

namespace {

struct Heard {
  uint16_t id;
  std::vector<uint8_t> body;
};
std::vector<Heard> g_pers;
std::vector<uint32_t> g_stages;
std::vector<Heard> g_cp;

using Bytes = std::vector<uint8_t>;

}  // namespace

class PersRoutingTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(tk::RunUntil([] { return sys_TasksReleased() != 0; }, 10'000), KERN_RUN_CONDITION);
    tk::RunFor(200);
    g_pers.clear();
    g_stages.clear();
    g_cp.clear();
    pers_MessageTap([](uint16_t id, const uint8_t* b, uint32_t n) { g_pers.push_back({id, {b, b + n}}); });
    cp_RouteTap([](uint16_t id, const char*) { g_cp.push_back({id, {}}); });
    tk::ClearLogs();
  }
  void TearDown() override {
    pers_MessageTap(nullptr);
    pers_StageTap(nullptr);
    cp_RouteTap(nullptr);
    loc_PreFilterTestSet(nullptr);
    pers_SetLocationStopHook(nullptr);
    tk::MachineTest::TearDown();
  }

  // A message to the PERS task: id, then the bytes from offset 8 on.
  static void Post(uint16_t id, const Bytes& body = Bytes(16, 0)) {
    alignas(8) uint8_t buf[256] = {};
    auto* m = reinterpret_cast<TaskMessage*>(buf);
    *m = {static_cast<uint16_t>(8 + body.size()), id, 0};
    if (!body.empty()) std::memcpy(buf + 8, body.data(), body.size());
    sys_SendCopy(TASK_PERS, m);
    tk::RunFor(20);
  }
  // A body with u32 words at the given message offsets (offset 8 is body[0]).
  static Bytes Words(std::initializer_list<std::pair<uint32_t, uint32_t>> words, size_t size = 24) {
    Bytes b(size - 8, 0);
    for (const auto& [at, v] : words) sys_PutBe32(b.data() + at - 8, v);
    return b;
  }
  static const Heard* Last(uint16_t id) {
    for (auto it = g_pers.rbegin(); it != g_pers.rend(); ++it)
      if (it->id == id) return &*it;
    return nullptr;
  }
  static size_t Count(uint16_t id) {
    size_t n = 0;
    for (const Heard& h : g_pers) n += h.id == id ? 1 : 0;
    return n;
  }
};

// One id per class in every mode: the stages that ran, in order.
TEST_F(PersRoutingTest, RoutingMatrix) {
  constexpr uint32_t H = PERS_STAGE_HUB, A = PERS_STAGE_API, M = PERS_STAGE_MODE_FIRST;
  struct Case {
    uint16_t id;
    bool hub, mode;
  };
  const Case cases[] = {
      {0x0400, true, false}, {0x0C01, false, true}, {0x1400, false, true},  {0x1C5C, true, true},
      {0x2003, true, false}, {0x2401, true, false}, {0x2803, false, true},  {0x2C45, true, false},
      {0x5000, false, true}, {0x6000, false, true}, {0x6400, false, false}, {0x0000, false, false},
  };
  pers_StageTap([](uint32_t s) { g_stages.push_back(s); });
  for (uint32_t mode = 0; mode < PERS_MODE_COUNT; mode++) {
    pers_ModeTestSet(mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(c.id));
      g_stages.clear();
      Post(c.id);
      std::vector<uint32_t> want;
      if (c.hub) want.push_back(H);
      if (c.mode) want.push_back(M + mode);
      want.push_back(A);
      EXPECT_EQ(g_stages, want);
    }
  }
  // A consuming pre-filter hides the message from every later stage.
  pers_ModeTestSet(PERS_MODE_RADIO);
  loc_PreFilterTestSet([](uint16_t id) { return id == 0x1C5C; });
  g_stages.clear();
  Post(0x1C5C);
  EXPECT_EQ(g_stages, std::vector<uint32_t>{PERS_STAGE_CONSUMED});
}

// The common dispatch's field-conditioned rows and its senders, by what
// reaches the PERS task (itself) or the CP task.
TEST_F(PersRoutingTest, CommonRowsSend) {
  pers_ModeTestSet(PERS_MODE_SERVICE);
  struct Case {
    const char* name;
    uint16_t id;
    Bytes body;
    uint16_t sent;  // 0: nothing of the listed ids
    Bytes want;     // the sent body (after the head); empty: not checked
  };
  const uint8_t n = sys_LocalNodeId();
  auto state = [n](uint32_t s) {
    Bytes b(12, 0);
    b[0] = n;
    b[1] = 2;
    b[2] = n;
    sys_PutBe32(b.data() + 4, s);
    return b;
  };
  const std::vector<Case> cases = {
      {"0x0C0C word 8 = 0: radio state 3", 0x0C0C, Words({{8, 0}}), PERS_MSG_RADIO_STATE, state(3)},
      {"0x0C0C word 8 = 3: radio state 2", 0x0C0C, Words({{8, 3}}), PERS_MSG_RADIO_STATE, state(2)},
      {"0x0C0C word 8 = 4: nothing", 0x0C0C, Words({{8, 4}}), 0, {}},
      {"0x0C47: radio state 5", 0x0C47, Words({}), PERS_MSG_RADIO_STATE, state(5)},
      {"0x0C46: radio state 4", 0x0C46, Words({}), PERS_MSG_RADIO_STATE, state(4)},
      {"0x0C57 word 8 = 2: event byte 2", 0x0C57, Words({{8, 2}}), PERS_MSG_MOTION_ANSWER, {2, 0, 0, 0}},
      {"0x0C57 word 8 = 9: event byte 0", 0x0C57, Words({{8, 9}}), PERS_MSG_MOTION_ANSWER, {0, 0, 0, 0}},
      {"0x1C64 word 12 = 2: ignored", 0x1C64, Words({{12, 2}}), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_pers.clear();
    Post(c.id, c.body);
    tk::RunFor(50);
    const bool any =
        Count(PERS_MSG_RADIO_STATE) + Count(PERS_MSG_MOTION_ANSWER) + Count(PERS_MSG_RESTART_PREPARED) != 0;
    if (c.sent == 0) {
      EXPECT_FALSE(any);
      continue;
    }
    const Heard* h = Last(c.sent);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->body, c.want);
  }
}

// 0x2844 sends 0x9002 with request 0 or 1; 7 is logged and sent as 0.
TEST_F(PersRoutingTest, MotionConfigureRequest) {
  pers_ModeTestSet(PERS_MODE_SERVICE);
  for (const uint32_t request : {0u, 1u, 7u}) {
    SCOPED_TRACE(request);
    tk::ClearLogs();
    Bytes b = Words({{12, request}});
    b[16 - 8] = 0xAB;
    b[17 - 8] = 0xCD;
    Post(0x2844, b);
    EXPECT_EQ(tk::Logged(PERS_LOG_MOTION_REQUEST), request == 7);
  }
}

// The tilt request of 0x2844 as the supervision sends it reaches the motion
// detector through the 0x9002 the PERS task builds, and the detector's
// reports come back as 0x0C57 and then the tilt answer 0x2C5E: tilted (1),
// then upright (2). (The detector once read 0x9002 in host order: request 1
// became mode 0x01000000, nothing started, and its reports went out under
// id 0x570C with the state in host order.)
TEST_F(PersRoutingTest, TiltRequestRunsTheDetectorAndItsReportsComeBack) {
  pers_ModeTestSet(PERS_MODE_SERVICE);
  Bytes b = Words({{SUP_TILT_ANGLES_AT_FLAG, 1}}, SUP_TILT_ANGLES_BYTES);
  b[SUP_TILT_ANGLES_AT_ANGLES - 8] = 60;  // trigger and release keys
  b[SUP_TILT_ANGLES_AT_ANGLES + 1 - 8] = 45;
  Post(SUP_MSG_TILT_ANGLES, b);
  tk::RunFor(200);
  EXPECT_EQ(io_AccelState(), 3u) << "tilt mode starts the accelerometer";
  struct Step {
    int16_t x;
    uint8_t answer;
  };
  for (const Step s : {Step{-200, 1}, Step{-100, 2}}) {
    SCOPED_TRACE(s.x);
    g_pers.clear();
    board_AccelResting(true, s.x, 0, 0);
    tk::RunFor(3000);
    const Heard* report = Last(0x0C57);
    ASSERT_NE(report, nullptr) << "the report under the id the request named";
    EXPECT_EQ(report->body, (Bytes{0, 0, 0, s.answer})) << "the state big-endian";
    const Heard* answer = Last(PERS_MSG_MOTION_ANSWER);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->body[0], s.answer);
  }
  board_AccelResting(false, 0, 0, 0);
}

// A message shorter than its row reads is logged and dropped.
TEST_F(PersRoutingTest, ShortMessageIsLoggedAndDropped) {
  pers_ModeTestSet(PERS_MODE_SERVICE);
  g_pers.clear();
  Post(0x0C0C, Bytes(2, 0));
  tk::RunFor(50);
  EXPECT_TRUE(tk::Logged(PERS_LOG_SHORT_MESSAGE));
  EXPECT_EQ(Count(PERS_MSG_RADIO_STATE), 0u);
}

// The radio mode's request dispatch: the suspend flag and the 0x2838 words.
TEST_F(PersRoutingTest, RequestDispatchRows) {
  pers_ModeTestSet(PERS_MODE_RADIO);
  struct Case {
    uint32_t word;
    uint16_t sent;
  };
  for (const Case c : {Case{0, PERS_MSG_CP_WORDS}, Case{1, PERS_MSG_CP_WORDS}, Case{2, PERS_MSG_CP_WORDS_B},
                       Case{3, PERS_MSG_CP_WORDS_B}, Case{4, 0}}) {
    SCOPED_TRACE(c.word);
    g_cp.clear();
    Post(0x2838, Words({{12, c.word}}));
    size_t words = 0;
    for (const Heard& h : g_cp) words += h.id == PERS_MSG_CP_WORDS || h.id == PERS_MSG_CP_WORDS_B ? 1 : 0;
    EXPECT_EQ(words, c.sent == 0 ? 0u : 1u);
    if (c.sent != 0) {
      EXPECT_EQ(g_cp.empty() ? 0 : g_cp.back().id, c.sent);
    }
  }
}

// Test mode: the pending console commands complete on their messages, once.
TEST_F(PersRoutingTest, PendingConsoleCommands) {
  pers_ModeTestSet(PERS_MODE_TEST);
  struct Case {
    uint32_t command;
    uint16_t id;
    uint32_t status;  // 99: no reply
  };
  const Case cases[] = {
      {17, 0x0C06, 0},  {17, 0x0C0A, 99}, {18, 0x0C0A, 4},  {18, 0x0C07, 0},  {160, 0x0C10, 0},
      {160, 0x0C12, 4}, {214, 0x0C0A, 4}, {214, 0x0C06, 0}, {214, 0x0C07, 0}, {214, 0x1C5C, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.id));
    pers_SetPendingConsoleCmd(c.command);
    g_pers.clear();
    Post(c.id);
    const Heard* r = Last(CCTM_MSG_REPLY);
    if (c.status == 99) {
      EXPECT_EQ(r, nullptr);
      pers_SetPendingConsoleCmd(0);
      continue;
    }
    ASSERT_NE(r, nullptr);
    ConsoleReply reply;
    std::memcpy(&reply, r->body.data(), sizeof reply);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.command_id, c.command);
    // A second completing message sends nothing.
    g_pers.clear();
    Post(c.id);
    EXPECT_EQ(Last(CCTM_MSG_REPLY), nullptr);
  }
}

// The CP test mode's digits become one console text.
TEST_F(PersRoutingTest, TestDigitsText) {
  struct Case {
    std::vector<uint8_t> digits;
    uint32_t count;
    const char* text;
  };
  const Case cases[] = {
      {{1, 10, 16, 17}, 4, "1A-?"},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 15}, 20, "0123456789BCD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t block[PERS_TEST_DIGITS_BLOCK] = {};
    std::memcpy(block, &c.count, 4);
    std::memcpy(block + 4, c.digits.data(), std::min<size_t>(c.digits.size(), 16));
    g_pers.clear();
    RunOnTask(TASK_CP, [&block] { pers_OnTestDigits(block); });
    tk::RunFor(50);
    const Heard* r = Last(CCTM_MSG_REPLY);
    ASSERT_NE(r, nullptr);
    ConsoleReply reply;
    std::memcpy(&reply, r->body.data(), sizeof reply);
    EXPECT_STREQ(reply.value.u.text, c.text);
  }
}

// The listener table grows by two, keeps a call-back once, tells a new one
// the last value, and an event above 8 only stores the value.
TEST_F(PersRoutingTest, StatusListeners) {
  static std::vector<StatusChange> calls[5];
  for (auto& v : calls) v.clear();
  static const StatusListener fns[5] = {
      [](const StatusChange* c) { calls[0].push_back(*c); }, [](const StatusChange* c) { calls[1].push_back(*c); },
      [](const StatusChange* c) { calls[2].push_back(*c); }, [](const StatusChange* c) { calls[3].push_back(*c); },
      [](const StatusChange* c) { calls[4].push_back(*c); },
  };
  RunOnTask(TASK_PERS, [] {
    EXPECT_EQ(pers_StatusListenersCapacity(), 2u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(pers_StatusListenerAdd(fns[i]), 1u);
    EXPECT_EQ(pers_StatusListenersCapacity(), 4u);
    EXPECT_EQ(pers_StatusListenerAdd(fns[0]), 1u);  // already there
    EXPECT_EQ(pers_StatusListenersCount(), 3u);
    pers_StatusListenersNotify(9, 1, 77);
    for (uint32_t i = 3; i < 5; i++) EXPECT_EQ(pers_StatusListenerAdd(fns[i]), 1u);
    EXPECT_EQ(pers_StatusListenersCapacity(), 6u);
    pers_StatusListenerRemove(fns[1]);
    pers_StatusListenersNotify(3, 1, 5);
  });
  EXPECT_TRUE(tk::Logged(PERS_LOG_STATUS_EVENT_RANGE));
  // fns[0]: its add, then the notification; added twice, called once on add.
  ASSERT_EQ(calls[0].size(), 2u);
  EXPECT_EQ(calls[0][1].event, 3);
  EXPECT_EQ(calls[1].size(), 1u);  // removed before the notification
  // Added after the event-9 notification: told its value.
  ASSERT_FALSE(calls[3].empty());
  EXPECT_EQ(calls[3][0].value, 77);
  EXPECT_EQ(calls[3][0].event, 0);
}

// The status event's bytes, the query table and the control fan-out.
TEST_F(PersRoutingTest, StatusEventsAndQueries) {
  pers_ModeTestSet(PERS_MODE_SERVICE);
  g_pers.clear();
  RunOnTask(TASK_CP, [] { pers_SendStatusEvent(21, 1, 2, 1); });
  tk::RunFor(20);
  const Heard* e = Last(PERS_MSG_STATUS_EVENT);
  ASSERT_NE(e, nullptr);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(e->body, (Bytes{n, 0, n, sys_LocalPortId(), 0, 0, 0, 21, 0, 0, 0, 1, 2, 1, 0, 0}));
  struct Query {
    uint32_t category;
    int state;  // -1: no reply
    bool logged;
  };
  for (const Query q : {Query{2, -1, false}, Query{5, 4, false}, Query{16, 4, false}, Query{4, 0, false},
                        Query{8, -1, true}, Query{18, -1, true}, Query{20, -1, true}}) {
    SCOPED_TRACE(q.category);
    g_pers.clear();
    tk::ClearLogs();
    Post(PERS_MSG_SERVICE_QUERY, Words({{12, q.category}}));
    const Heard* r = Last(PERS_MSG_SERVICE_REPLY);
    EXPECT_EQ(tk::Logged(PERS_LOG_SERVICE_QUERY), q.logged);
    if (q.state < 0) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(sys_GetBe32(r->body.data() + 8), static_cast<uint32_t>(q.state));
  }
  // Action 5: category 19 silently, any other logged; an unknown action logged.
  for (const auto& [category, action, line] :
       {std::tuple{19u, 5u, 0u}, std::tuple{3u, 5u, static_cast<uint32_t>(PERS_LOG_SERVICE_CHECK)},
        std::tuple{3u, 9u, static_cast<uint32_t>(PERS_LOG_CONTROL_ACTION)},
        std::tuple{21u, 0u, static_cast<uint32_t>(PERS_LOG_SERVICE_OFF)},
        std::tuple{20u, 1u, static_cast<uint32_t>(PERS_LOG_SERVICE_ON)}}) {
    SCOPED_TRACE(std::to_string(category) + " " + std::to_string(action));
    tk::ClearLogs();
    Post(PERS_MSG_SERVICE_CONTROL, Words({{12, category}, {16, action}}));
    EXPECT_EQ(tk::Logs().size(), line == 0 ? 0u : 1u);
    if (line != 0) {
      EXPECT_TRUE(tk::Logged(line));
    }
  }
  // Category 8 on sends event 0x2009 with the argument byte.
  g_pers.clear();
  Bytes on = Words({{12, 8}, {16, 1}});
  on[20 - 8] = 0x5A;
  Post(PERS_MSG_SERVICE_CONTROL, on);
  const Heard* ev = Last(0x2009);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->body, (Bytes{0x5A, 0, 0, 0}));  // an event: its byte, then padding
}

// 0x1CBE word 12 = 0 asks key management for message 12: with the engine
// busy (not open) each request is answered at once with 0x1CBC code 2; with
// it idle the first request is queued and a second one before its result
// gives no 0x1CBC.
TEST_F(PersRoutingTest, Message12RequestReachesKeyManagement) {
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  pers_ModeTestSet(PERS_MODE_RADIO);
  RunOnTask(TASK_PERS, [] {
    ResetKmmEngine();
    kmm_Message12TestReset();
    kmm_EngineTestSetBusy(true);
  });
  Post(0x1CBE, Words({{12, 0}}));
  Post(0x1CBE, Words({{12, 0}}));
  ASSERT_EQ(Count(KMM_MSG_HELLO_RESULT), 2u);
  EXPECT_EQ(Last(KMM_MSG_HELLO_RESULT)->body, (Bytes{4, 2, n, p, 0, 0, 0, 2}));
  EXPECT_EQ(kmm_EngineTestRequestedId(), 0u) << "nothing started";
  g_pers.clear();
  RunOnTask(TASK_PERS, [] { kmm_EngineTestSetBusy(false); });
  Post(0x1CBE, Words({{12, 0}}));
  EXPECT_EQ(kmm_EngineTestRequestedId(), KMM_MESSAGE_HELLO);
  RunOnTask(TASK_PERS, [] { kmm_EngineTestSetBusy(true); });  // the engine runs the exchange
  Post(0x1CBE, Words({{12, 0}}));
  EXPECT_EQ(Count(KMM_MSG_HELLO_RESULT), 0u) << "the pending request's result is the one reported";
  RunOnTask(TASK_PERS, [] {
    ResetKmmEngine();
    kmm_Message12TestReset();
  });
}

// The category-4 helpers: (4, 1/0/4, 0, 1) and the state word.
TEST_F(PersRoutingTest, CategoryFourHelpers) {
  pers_ModeTestSet(PERS_MODE_RADIO);
  struct Case {
    uint16_t id;
    uint32_t code, state;
  };
  for (const Case c : {Case{0x0C3D, 1, 1}, Case{0x0C3F, 4, 1}, Case{0x0C3E, 0, 0}}) {
    SCOPED_TRACE(c.id);
    g_pers.clear();
    Post(c.id, {});
    const Heard* e = Last(PERS_MSG_STATUS_EVENT);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(sys_GetBe32(e->body.data() + 4), 4u);
    EXPECT_EQ(sys_GetBe32(e->body.data() + 8), c.code);
    EXPECT_EQ(e->body[12], 0);
    EXPECT_EQ(e->body[13], 1);
    EXPECT_EQ(pers_Category4State(), c.state);
  }
}

// The posting helpers' bytes.
TEST_F(PersRoutingTest, PostingBytes) {
  const uint8_t n = sys_LocalNodeId();
  const uint8_t p = sys_LocalPortId();
  pers_ModeTestSet(PERS_MODE_POWERDOWN);  // the messages are only heard, not acted on
  g_pers.clear();
  RunOnTask(TASK_CP, [] {
    pers_PostShortMessage(0x2814);
    pers_PostPowerDownRequest(0x102);
    pers_PostIndicatorEvent(43, 0x101);
    pers_PostServiceChoice(7, 9);
  });
  tk::RunFor(20);
  ASSERT_NE(Last(0x2814), nullptr);
  EXPECT_EQ(Last(0x2814)->body, (Bytes{3, 0, n, p}));
  ASSERT_NE(Last(PERS_MSG_POWER_DOWN_REQUEST), nullptr);
  EXPECT_EQ(Last(PERS_MSG_POWER_DOWN_REQUEST)->body, (Bytes{n, 0, n, 0, 0, 0, 0, 2}));
  ASSERT_NE(Last(PERS_MSG_INDICATOR_EVENT), nullptr);
  EXPECT_EQ(Last(PERS_MSG_INDICATOR_EVENT)->body,
            (Bytes{4, 2, n, p, 1, 0, 0, 0, 0, 0, 0, 43, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0}));
  ASSERT_NE(Last(PERS_MSG_SERVICE_CHOICE), nullptr);
  EXPECT_EQ(Last(PERS_MSG_SERVICE_CHOICE)->body, (Bytes{n, 8, n, 2, 0, 0, 0, 7, 0, 0, 0, 1}));
}

// The sorted key table: first, last, between, none.
TEST(PersKeyValue, Find) {
  const PersKeyValue table[] = {{2, 20}, {5, 50}, {9, 90}, {0xFFFF, 7}};
  struct Case {
    uint16_t key;
    uint32_t count;
    bool found;
    uint32_t value;
  };
  for (const Case c : {Case{2, 4, true, 20}, Case{0xFFFF, 4, true, 7}, Case{6, 4, false, 999}, Case{2, 0, false, 999},
                       Case{9, 3, true, 90}}) {
    SCOPED_TRACE(c.key);
    uint32_t v = 0;
    EXPECT_EQ(pers_KeyValueFind(c.key, &v, table, c.count), c.found);
    EXPECT_EQ(v, c.value);
  }
}

namespace {

std::vector<std::string> g_calls;  // the stand-ins' shared call log

void LogStandins() {
  g_calls.clear();
  scp_tap::Taps()->log = &g_calls;
  // Not started: a request reaches the tap and goes no further (a start
  // would read the codeplug, which these tests do not have).
  ResetCallEmergency();
  call_RelaySetTap(nullptr);
  call_EmergencySetRequestTap([](uint32_t kind, uint32_t node, uint32_t port, uint32_t notify) {
    g_calls.push_back("emergency request " + std::to_string(kind) + " " + std::to_string(node) + " " +
                      std::to_string(port) + " " + std::to_string(notify));
  });
}

// A procedure (not started) whose requester is node 1 on the remote port 4:
// a remote cancel from node 1 reaches the request entry.
void RemoteRequester() {
  call_EmergencyRecordGet()->requesterNode = 1;
  call_EmergencyRecordGet()->requesterPort = 4;
}

// The calls of the dispatch rows: g_calls without the hub's own steps, which
// see every hub message in hub mode 0 (their rows are the hub's tests').
std::vector<std::string> DispatchCalls() {
  std::vector<std::string> out;
  for (const std::string& c : g_calls) {
    const bool hub = c.starts_with("scp_OnPersMessage ") || c.starts_with("pers_SysMessage ") ||
                     c.starts_with("pers_AlertsOnMessage ") || c.starts_with("pers_IndexedOpDispatch ");
    if (!hub) out.push_back(c);
  }
  // The key report trunking only counts.
  const TrkUnitServiceCounts n = trk_UnitServiceCounts();
  for (uint32_t i = 0; i < n.bookkeeping; i++) out.push_back("request bookkeeping");
  return out;
}

// A message: id, then (offset, value) bytes and big-endian words.
struct Msg {
  uint16_t id;
  std::vector<std::pair<uint32_t, uint32_t>> words;
  std::vector<std::pair<uint32_t, uint8_t>> bytes = {};
};

// The words of a 72-byte received record 0x0C37: flavour 3, type 4,
// delivery state 1, result code 0.
const std::vector<std::pair<uint32_t, uint32_t>> kReceivedNumber = {{16, 3}, {20, 4}, {24, 1}, {68, 0}};

}  // namespace

// The field-conditioned rows of the common dispatch and the request dispatch,
// the fan-outs and a sample of plain rows: the messages in order, then the
// calls the stand-in handlers heard, in order.
// 0x0C37 reaches the received record handler except while the request
// services are suspended (0x2848 .. 0x2847): here, without a codeplug, the
// handler logs each record it gets.
TEST_F(PersRoutingTest, ReceivedRecordsAreDroppedWhileSuspended) {
  ResetPersStartup();
  pers_CpStartSet(0);
  pers_ModeTestSet(PERS_MODE_RADIO);
  tk::ClearLogs();
  for (uint16_t id : {0x0C37, 0x2848, 0x0C37, 0x2847, 0x0C37}) Post(id, Bytes(id == 0x0C37 ? 64 : 8, 0));
  EXPECT_EQ(tk::LogCount(RECEIVED_LOG_NO_CODEPLUG), 2u);
  ResetPersStartup();
}

TEST_F(PersRoutingTest, DispatchRows) {
  using Calls = std::vector<std::string>;
  constexpr uint32_t R = PERS_MODE_RADIO, S = PERS_MODE_SERVICE;
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<Msg> msgs;
    void (*setup)();
    Calls calls;
  };
  auto text = [](uint32_t at, const char* t) {
    std::vector<std::pair<uint32_t, uint8_t>> b;
    for (uint32_t i = 0; t[i] != 0; i++) b.push_back({at + i, static_cast<uint8_t>(t[i])});
    return b;
  };
  auto name_bytes = text(25, "ALPHA");
  name_bytes.push_back({20, 1});
  name_bytes.push_back({22, 0xFF});
  name_bytes.push_back({23, 0xFE});
  const std::vector<Case> cases = {
      // Common dispatch.
      {"0x1C83 with byte 20 set: the name",
       S,
       {{0x1C83, {}, name_bytes}},
       nullptr,
       {"signal name -2 ALPHA"}},
      {"0x1C83 with byte 20 clear", S, {{0x1C83, {}, text(25, "ALPHA")}}, nullptr, {}},
      // Word 12 = 0 (a user's request for key management message 12): its
      // own test below.
      {"0x1CBE word 12 = 1", S, {{0x1CBE, {{12, 1}}}}, nullptr, {}},
      {"0x1CBE word 12 = 2", S, {{0x1CBE, {{12, 2}}}}, nullptr, {}},
      {"0x1CBE word 12 = 3", S, {{0x1CBE, {{12, 3}}}}, nullptr, {}},
      {"0x1CBF word 12 = 0", S, {{0x1CBF, {{12, 0}}}}, nullptr, {}},
      {"0x1CBF word 12 = 1", S, {{0x1CBF, {{12, 1}}}}, nullptr, {}},
      // Item 25: the signal reports, on with word 16 = 0, off with 1.
      {"0x1CE7 word 16 = 0", S, {{0x1CE7, {{12, 25}, {16, 0}}}}, nullptr, {"signal reports on"}},
      {"0x1CE7 word 16 = 1",
       S,
       {{0x1CE7, {{12, 25}, {16, 1}}}},
       [] {
         alignas(8) uint8_t m[20] = {};
         *reinterpret_cast<TaskMessage*>(m) = {20, 0x1CE7, MSG_KIND_PLAIN};
         sys_PutBe32(m + 12, 25);
         call_RadioStatusItems(reinterpret_cast<TaskMessage*>(m));  // the reports on first
       },
       {}},
      {"0x1CE7 word 16 = 2: logged", S, {{0x1CE7, {{16, 2}}}}, nullptr, {}},
      {"0x1D14: the update notice answers", S, {{0x1D14, {{12, 7}}}}, nullptr, {"0x1D15 operation 7"}},
      {"0x1430: the body after the head (kind 3, value at +16)",
       S,
       {{0x1430, {{8, 3}, {16, 7}}}},
       [] {
         pers_SetLocationStopHook([](uint32_t value, uint32_t zero) {
           g_calls.push_back("stop hook " + std::to_string(value) + " " + std::to_string(zero));
         });
       },
       {"stop hook 7 0"}},
      {"0x1D40: the restart fan-out",
       S,
       {{0x1D40, {}}},
       [] { trk_RegistrationTestSetState(TRK_REG_REGISTERING); },
       {"otap entity start put off", "0x1CF7 up 0 source 1"}},  // the areas start: RestartFanOutStartsTheAreas
      // Request dispatch.
      {"0x0C06: the call pending state's and the console's handlers (built; their own tests show them)",
       R,
       {{0x0C06, {}}},
       nullptr,
       {}},
      // The 0x1400 steps of the status sender and the call sessions are
      // built: their own tests show what they do.
      {"0x1400: three handlers", R, {{0x1400, {}}}, nullptr, {}},
      // 0x0C17 reaches the session machine (which reads the codeplug); the
      // call services' seam test shows its row.
      {"0x0C20: the held address (none, so no channel context is loaded)",
       R,
       {{0x0C20, {{8, 0xFFFF0000}, {12, 5}, {16, 6}}, {{20, 7}}}},
       [] { call_SelectionTestReset(); },
       {}},  // the session objects and the data path told "none": below
      // The received records reach their handler, which finds no codeplug
      // on this radio and logs them (the suspended one never arrives: see
      // ReceivedRecordsAreDroppedWhileSuspended).
      {"0x0C37 around 0x2848 and 0x2847",
       R,
       {{0x0C37, kReceivedNumber}, {0x2848, {}}, {0x0C37, kReceivedNumber}, {0x2847, {}}, {0x0C37, kReceivedNumber}},
       nullptr,
       {}},
      // (a value above 100 is answered at once, without the codeplug)
      {"0x1C16 word 16 = 1", R, {{0x1C16, {{16, 1}}, {{24, 101}}}}, nullptr, {}},
      // The programmed request sequencer: without a codeplug the start is
      // refused and logged.
      {"0x1C16 word 16 = 0", R, {{0x1C16, {{16, 0}}}}, nullptr, {"request sequencer: no codeplug"}},
      {"0x1C4D word 16 = 3", R, {{0x1C4D, {{16, 3}}}}, nullptr, {}},
      // 0x1C7E word 1, 0x1CAC and 0x1D4E reach the service sessions, whose
      // own tests show the fields they take.
      {"0x1C7E word 12 = 0", R, {{0x1C7E, {{12, 0}}}}, nullptr, {}},
      {"0x1C88 word 12 = 2",
       R,
       {{0x1C88, {{12, 2}}, {{8, 3}, {9, 5}}}},
       nullptr,
       {"emergency request 2 3 5 1"}},
      {"0x1C88 word 12 = 1", R, {{0x1C88, {{12, 1}}, {{8, 3}, {9, 5}}}}, nullptr, {"emergency request 1 3 5 1"}},
      // The alert service's command is built (its own tests show what it
      // does; this short request it logs and drops), and so is the key log's
      // (too short for its words: nothing written).
      {"0x1C71: three handlers", R, {{0x1C71, {}}}, nullptr, {}},
      {"0x1CED word 12 = 0: the relay to the CP task",
       R,
       {{0x1CED, {{12, 0}, {16, 0x00010002}}}},
       [] {
         call_RelaySetTap([](uint32_t, const TaskMessage* m) { g_calls.push_back("relay " + tk_MessageIdShort(m)); });
       },
       {"relay 184A"}},
      {"0x1CED word 12 = 1", R, {{0x1CED, {{12, 1}}}}, nullptr, {}},
      {"0x2800 byte 9 = 1: a call request",
       R,
       {{0x2800, {{12, 0x00000102}, {16, 0x03000000}}, {{8, 4}, {9, 1}}}},
       nullptr,
       {}},
      {"0x2800 byte 9 = 0", R, {{0x2800, {}, {{8, 6}}}}, nullptr, {}},
      {"0x2822 with flag A",
       R,
       {{0x1CF9, {}, {{12, 1}, {13, 0}}}, {0x2822, {{12, 2}}, {{8, 1}, {9, 2}}}},
       RemoteRequester,
       {"emergency request 2 1 2 0"}},
      {"0x2822 with flag B chosen and clear",
       R,
       {{0x1CF9, {}, {{12, 1}, {13, 0}}}, {0x2822, {{12, 2}}, {{8, 1}}}},
       [] {
         RemoteRequester();
         trk_SiteEventsTestEdit()->serviceReport = {1, 1, 0, 0, 0};
       },
       {}},
      {"0x2822 with flag B chosen and set",
       R,
       {{0x1CF9, {}, {{12, 0}, {13, 3}}}, {0x2822, {{12, 2}}, {{8, 1}}}},
       [] {
         RemoteRequester();
         trk_SiteEventsTestEdit()->serviceReport = {1, 1, 0, 0, 0};
       },
       {"emergency request 2 1 0 0"}},
      {"0x2822 while trunking reports its service mode",
       R,
       {{0x1CF9, {}, {{12, 1}, {13, 1}}}, {0x2822, {{12, 2}}, {{8, 1}}}},
       [] {
         RemoteRequester();
         trk_SiteEventsTestEdit()->serviceReport.modeWord = 1;
       },
       {}},
      {"0x2828 byte 14 set", R, {{0x2828, {}, {{14, 1}}}}, nullptr, {"request sequencer: no codeplug"}},
      // The text request's own tests show the record it reads; a short one is dropped.
      {"0x2828 byte 14 clear", R, {{0x2828, {}}}, nullptr, {}},
      // 0x2814 reaches the power-up selection (which stops a radio without a
      // codeplug); the power-up end-to-end test shows its row.
      {"0x0C0C in mode 1 goes to the common dispatch", R, {{0x0C0C, {{8, 9}}}}, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPersStartup();  // the stand-ins' answers and the dispatch flags
    pers_CpStartSet(0);
    pers_ModeTestSet(c.mode);
    LogStandins();
    g_pers.clear();
    trk_RegistrationTestSetState(TRK_REG_IDLE);
    trk_SiteEventsTestEdit()->serviceReport = {};
    RunOnTask(TASK_PERS, [] { call_RadioStatusTestReset(); });
    if (c.setup != nullptr) c.setup();
    const size_t sequencer_closed = tk::LogCount(LOC_LOG_SEQ_CLOSED);
    const uint32_t otap_starts = otap_EntityTestStartCount();
    for (const Msg& m : c.msgs) {
      Bytes b(16, 0);
      for (const auto& [at, v] : m.words) {
        if (b.size() < at - 8 + 4) b.resize(at - 8 + 4, 0);
        sys_PutBe32(b.data() + at - 8, v);
      }
      for (const auto& [at, v] : m.bytes) {
        if (b.size() < at - 8 + 1) b.resize(at - 8 + 1, 0);
        b[at - 8] = v;
      }
      if (b.size() < 16) b.resize(16, 0);
      Post(m.id, b);
    }
    // The OTAP entity's start, which this radio puts off (no boot
    // information): the entity is stopped then, so that its retries do not
    // reach the later cases.
    std::vector<std::string> heard = DispatchCalls();
    if (otap_EntityTestStartCount() != otap_starts) {
      heard.push_back("otap entity start put off");
      RunOnTask(TASK_FS_CLIENT, [] { otap_EntityStop(); });
    }
    // The data port's link report the PERS task hears (the fan-out's last
    // step) and the OTAP entity's update notice.
    for (const Heard& h : g_pers) {
      if (h.id == OTAP_MSG_UPDATE_NOTICE && h.body.size() >= 8) {
        heard.push_back("0x1D15 operation " + std::to_string(sys_GetBe32(h.body.data() + 4)));
      }
      if (h.id != 0x1CF7 || h.body.size() < 16) continue;
      heard.push_back("0x1CF7 up " + std::to_string(sys_GetBe32(h.body.data() + 4)) + " source " +
                      std::to_string(sys_GetBe32(h.body.data() + 8)));
    }
    if (tk::LogCount(LOC_LOG_SEQ_CLOSED) != sequencer_closed) heard.push_back("request sequencer: no codeplug");
    // The radio status the call services keep: the signal name and its reports.
    const RadioStatusView status = call_RadioStatusView();
    if (status.signalText[0] != 0)
      heard.push_back("signal name " + std::to_string(status.signalValue) + " " + status.signalText);
    if (status.reportSignal != 0) heard.push_back("signal reports on");
    EXPECT_EQ(heard, c.calls);
  }
  // 0x0C20 without a held address tells the session objects and the data
  // path there is none.
  ResetPersStartup();
  pers_ModeTestSet(R);
  call_SelectionTestReset();
  call_ObjectsTellAddress(9);
  call_DataPathChannel(7, 1);
  {
    Bytes b(16, 0);
    sys_PutBe32(b.data(), 0xFFFF0000);
    sys_PutBe32(b.data() + 4, 5);
    sys_PutBe32(b.data() + 8, 6);
    b[12] = 7;
    Post(0x0C20, b);
  }
  EXPECT_EQ(call_SessionObjectsTestView().address, 0xFFFF);
  EXPECT_EQ(call_SessionObjectsTestView().dataPathChannel, 0xFFFF);
  EXPECT_EQ(call_SessionObjectsTestView().dataPathService, 0u);
  ResetPersStartup();
  call_RelaySetTap(nullptr);
  call_EmergencySetRequestTap(nullptr);
  ResetCallEmergency();
}

// The power rows: 0x1C66 and 0x1C67 start the power-down of their kind ('m'
// asked only by 0x1C67 word 4), 0x1C64 restarts for words 0 and 1; during a
// power-down 0x1C67 starts nothing new (its copy to the MMI engine still asks
// for 'm' on word 4). (The restart's power-down follows
// as soon as the system is idle.)
TEST_F(PersRoutingTest, PowerRows) {
  struct Case {
    uint16_t id;
    uint32_t word;
    bool running;  // a power-down (kind 3) runs already
    int mode;      // the power-down's kind; -1 none started
    uint32_t letter_m;
    bool restart;  // 0x1D38 heard
  };
  const Case cases[] = {
      {0x1C66, 0, false, 0, 0, false},  {0x1C66, 1, false, 4, 0, false}, {0x1C66, 2, false, 3, 0, false},
      {0x1C66, 3, false, 2, 0, false},  {0x1C66, 4, false, 1, 0, false}, {0x1C66, 5, false, -1, 0, false},
      {0x1C67, 0, false, 0, 0, false},  {0x1C67, 1, false, 1, 0, false}, {0x1C67, 2, false, 1, 0, false},
      {0x1C67, 3, false, 2, 0, false},  {0x1C67, 4, false, 1, 1, false}, {0x1C67, 5, false, -1, 0, false},
      {0x1C67, 4, true, 3, 1, false},   {0x1C64, 0, false, 1, 1, true},  {0x1C64, 1, false, 1, 1, true},
      {0x1C64, 2, false, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " word " + std::to_string(c.word) + (c.running ? " running" : ""));
    TearDown();
    SetUp();
    pers_ModeTestSet(PERS_MODE_SERVICE);
    if (c.running) RunOnTask(TASK_PERS, [] { path_PowerDownStart(3); });
    g_pers.clear();
    Post(c.id, Words({{12, c.word}}));
    EXPECT_EQ(path_IsShuttingDown() != 0, c.mode >= 0);
    if (c.mode >= 0) {
      EXPECT_EQ(path_PowerDownMode(), static_cast<uint32_t>(c.mode));
    }
    EXPECT_EQ(sys_RebootModeMRequested(), c.letter_m);
    EXPECT_EQ(Last(PERS_MSG_RESTART_PREPARED) != nullptr, c.restart);
  }
}

// pers_Restart's steps: 0x1D38 to the task, the timed switch told, the saved
// mode, the Bluetooth notice, NV 67 for targets 3 and 4, reset reason 'N',
// and once idle the power-down of kind 1 asking for letter 'm'.
TEST_F(PersRoutingTest, RestartSteps) {
  struct Case {
    uint32_t target;
    uint16_t nv67;  // 0xFFFF: left unwritten
  };
  for (const Case c : {Case{3, 0x1234}, Case{4, 0x1234}, Case{6, 0xFFFF}}) {
    SCOPED_TRACE(c.target);
    TearDown();
    SetUp();
    pers_ModeTestSet(PERS_MODE_SERVICE);
    LogStandins();
    static uint32_t target;
    target = c.target;
    RunOnTask(TASK_PERS, [] { pers_Restart(target, 0x1234, true); });
    tk::RunFor(20);
    ASSERT_NE(Last(PERS_MSG_RESTART_PREPARED), nullptr);
    EXPECT_EQ(pers_GetSavedMode(), c.target);
    EXPECT_EQ(DispatchCalls(), std::vector<std::string>{}) << "the Bluetooth manager keeps its state";
    uint16_t nv67 = 0xFFFF;
    EXPECT_EQ(nv_Read(PERS_NV_RESTART_VALUE, &nv67, sizeof nv67) ? nv67 : 0xFFFF, c.nv67);
    EXPECT_EQ(sys_RebootOptionChar(), 'N');
    EXPECT_EQ(sys_RebootModeMRequested(), 1u);
    EXPECT_EQ(path_PowerDownMode(), 1u);
    EXPECT_NE(path_IsShuttingDown(), 0u);
  }
}
