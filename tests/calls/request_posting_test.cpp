// Request posting on a booted radio: the four session command builders'
// bytes, the gate policy the request services install, the transmit power
// limit switch and the alert service's session conditions.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "calls/slots/alert_service.h"
#include "calls/slots/power_limit.h"
#include "calls/message_requests_test_hooks.h"
#include "calls/emergency/monitor_request.h"
#include "calls/slots/request_posting.h"
#include "calls/tx_level_limit.h"
#include "core/heap.h"
#include "cp/core/cp_task.h"
#include "cp/network/selected_channel.h"
#include "pers/call_observer.h"
#include "pers/core/pers_startup.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/status/status_event.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/cp/radio_state_tap.h"
#include "tests/doubles/pers/request_gate_tap.h"
#include "tests/serial_cmd/scp_taps.h"

namespace request_posting_test {

std::vector<std::vector<uint8_t>> g_sent;  // what the gate sent to the CP task, from byte 8
std::vector<TaskMessage> g_heads;
std::vector<std::string> g_results;

void PostingResult(uint8_t slot, uint32_t, uint32_t* v) {
  g_results.push_back(std::to_string(slot) + " " + std::to_string(*v));
}
const RequestSlotOps kPostingOps = {nullptr, PostingResult, nullptr, nullptr, nullptr};

class RequestPostingTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    g_sent.clear();
    g_heads.clear();
    g_results.clear();
    pers_ObserverTestReset();
    pers_EmergencyModeTestSetFlag(0);
    scp_tap::Taps()->completion = nullptr;
    OnPers([] {
      pers_RequestGateInit(&call_RequestGatePolicy);
      pers_RequestGateSendTap([](const TaskMessage* m) {
        const auto* b = reinterpret_cast<const uint8_t*>(m);
        g_sent.emplace_back(b + 8, b + m->size);
        g_heads.push_back(*m);
      });
    });
    call_SessionTestForceReselect(true, CALL_RESELECT_DONE);
    L().clear();
  }
  void TearDown() override {
    pers_RequestGateSendTap(nullptr);
    CallsTest::TearDown();
  }
  static Bytes Payload(uint32_t n, uint32_t first) {
    Bytes p(n);
    for (uint32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(0xA0 + i);
    if (n != 0) Put32(&p, 0, first);
    return p;
  }
  // The gate sends at once, to the CP task itself; the radio mode's request
  // dispatch takes the CP task's answers; the CP task runs. Undone by
  // LeaveCp.
  void DirectToCp() {
    static const RequestGateOps kSendNow = {[]() -> uint32_t { return PERS_GATE_SEND; }, [] {}, [] {},
                                            []() -> bool { return false; }};
    OnPers([] {
      pers_RequestGateInit(&kSendNow);
      pers_RequestGateSendTap(nullptr);
    });
    saved_mode_ = pers_GetMode();
    OnPers([] { pers_ModeTestSet(PERS_MODE_RADIO); });
    OnCp([this] {
      saved_cp_ = cp_CpStateGet();
      (void)cp_CpStateSet(CP_STATE_RUNNING);
    });
  }
  void LeaveCp() {
    OnCp([this] { (void)cp_CpStateSet(saved_cp_); });
    OnPers([this] { pers_ModeTestSet(saved_mode_); });
  }
  uint32_t saved_mode_ = 0;
  uint32_t saved_cp_ = 0;
  // The status events of a category heard by the PERS task: (code, qualifier, announce).
  static std::vector<std::vector<uint32_t>> Events(uint32_t category) {
    std::vector<std::vector<uint32_t>> out;
    for (const Bytes& b : Sent(PERS_MSG_STATUS_EVENT))
      if (sys_GetBe32(b.data() + 4) == category) out.push_back({sys_GetBe32(b.data() + 8), b[12], b[13]});
    return out;
  }
};

// Golden bytes: head, word, slot, flags (bit 7 c, bit 6, the form bits,
// bits 0-1 zero), bytes 14-15 zero, the payload.
TEST_F(RequestPostingTest, MessageBytes) {
  struct Case {
    const char* what;
    uint16_t id;
    uint32_t first;  // payload's first word
    bool c;
    bool own;        // d / e
    bool emergency;  // the PERS emergency flag
    uint8_t flags;
  };
  const Case cases[] = {
      {"0x1804", 0x1804, 0, true, false, false, 0x90},
      {"0x1804 d", 0x1804, 0, false, true, false, 0x50},
      {"0x1804 emergency", 0x1804, 0, false, false, true, 0x50},
      {"0x1809", 0x1809, 7, false, false, false, 0x08},
      {"0x1809 emergency", 0x1809, 7, true, false, true, 0xC8},
      {"0x1809 emergency, first word 0", 0x1809, 0, false, false, true, 0x08},
      {"0x1809 e", 0x1809, 0, false, true, false, 0x48},
      {"0x180A first word 1", 0x180A, 1, false, false, true, 0x0C},
      {"0x180A first word 2", 0x180A, 2, false, true, false, 0x48},
      {"0x180B", 0x180B, 5, true, true, true, 0xC8},
      {"0x180B emergency ignored", 0x180B, 5, false, false, true, 0x08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
    g_sent.clear();
    g_heads.clear();
    pers_EmergencyModeTestSetFlag(c.emergency ? 1 : 0);
    // 0x180A: the data request payload with the refuse word and two octets.
    const Bytes octets = {0x31, 0x32};
    CallDataBody body{};
    body.refuse = c.first;
    body.octet_count = 2;
    Bytes data(call_DataRequestBytes(2));
    call_DataBodyPut(data.data(), body, octets.data());
    const uint32_t n = c.id == 0x1804 ? 0 : c.id == 0x1809 ? 24 : c.id == 0x180A ? 42 : 20;
    const Bytes payload = c.id == 0x180A ? Bytes(data.begin() + 16, data.end()) : Payload(n, c.first);
    uint8_t slot = 0xFF;
    OnPers([&] {
      switch (c.id) {
        case 0x1804:
          slot = call_PostSessionCommand(7, &kPostingOps, c.c, c.own, 0x11223344);
          break;
        case 0x1809:
          slot = call_PostRequest1809(7, &kPostingOps, c.c, payload.data(), 0x11223344, c.own);
          break;
        case 0x180A:
          slot = call_PostRequest180A(7, &kPostingOps, c.c, body, octets.data(), 0x11223344, c.own);
          break;
        default:
          slot = call_PostRequest180B(7, &kPostingOps, c.c, payload.data(), 0x11223344, c.own);
      }
    });
    EXPECT_EQ(slot, 0);
    Bytes want = {0x11, 0x22, 0x33, 0x44, 0, c.flags, 0, 0};
    want.insert(want.end(), payload.begin(), payload.end());
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_heads[0].size, 16 + n);
    EXPECT_EQ(g_heads[0].id, c.id);
    EXPECT_EQ(g_heads[0].kind, MSG_KIND_HEAP_BUILT);
    EXPECT_EQ(g_sent[0], want);
  }
}

// Golden bytes of the message services' 0x1809 builders (message request,
// typed request, command, pending value), from byte 8 as the PERS side posts
// them, and the request record the CP task's parse reads from the same
// message: both sides use the one layout, so the fields land where the
// other side looks for them. (The plain session's 0x180B: call_sessions_test.)
TEST_F(RequestPostingTest, SignallingRequestBytesAndTheirParse) {
  struct Case {
    const char* what;
    std::function<bool()> post;
    Bytes want;  // from byte 8
    uint32_t type;
    uint16_t value;
    uint32_t b, c;
    uint16_t option_word;
  };
  const Case cases[] = {
      {"message request 3, flag 0, channel 2",
       [] {
         uint8_t s = 0;
         return call_MsgRequestPost(3, 0, &s, 2);
       },
       {0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0},
       3, 0, 2, 0, 0},
      {"message request 1, flag 1, channel 0x0102",
       [] {
         uint8_t s = 0;
         return call_MsgRequestPost(1, 1, &s, 0x0102);
       },
       {0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 1},
       1, 0, 0x0102, 1, 0},
      {"typed request 2",
       [] {
         uint8_t s = 0;
         return call_MsgTypeRequest(2, &s);
       },
       {0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       2, 0, 0, 0, 0},
      // Its own command (a == 1): bit 6, which the CP task reads as flags
      // bit 22 (option word bit 11); the monitor bit in the options.
      {"command 3, own, monitor on",
       [] {
         uint8_t s = 0;
         if (cp_SelectedChannelGet() == CP_SELECTED_NONE) cp_SelectedChannelSet(0);
         call_MonitorTestSet(cp_SelectedChannelGet(), CALL_MONITOR_ON);
         return call_PostCommand(1, 3, &s);
       },
       {0, 0, 0, 0, 0, 0x48, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0},
       3, 0, 0, 0, 0x0800},
      {"pending value 0x1234 on channel 4",
       [] {
         uint8_t payload[CALL_PAYLOAD_1809];
         call_SignallingBodyPut(payload, sizeof payload, call_PendingValueBody(0x1234, 4));
         return call_PostRequest1809(9, &kPostingOps, false, payload, 0, false) == 0;
       },
       {0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 15, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0},
       15, 0x1234, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnPers([] {
      pers_RequestGateInit(&call_RequestGatePolicy);
      call_MessageRequestsTestReset();
      call_MonitorTestSet(cp_SelectedChannelGet(), CALL_MONITOR_OFF);
    });
    g_sent.clear();
    g_heads.clear();
    bool posted = false;
    OnPers([&] { posted = c.post(); });
    ASSERT_TRUE(posted);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_heads[0].id, 0x1809);
    EXPECT_EQ(g_heads[0].size, CALL_REQ_BYTES_1809);
    EXPECT_EQ(g_sent[0], c.want);
    Bytes msg(CALL_REQ_BYTES_1809, 0);
    *reinterpret_cast<TaskMessage*>(msg.data()) = g_heads[0];
    std::copy(g_sent[0].begin(), g_sent[0].end(), msg.begin() + 8);
    CpSignallingRequest r{};
    bool ok = false;
    OnCp([&] {
      ok = cp_SignallingRequestParse(reinterpret_cast<const TaskMessage*>(msg.data()), &r);
      cp_ConvClientFree(r.index);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.handle, 0u);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.word_a, 0u);
    EXPECT_EQ(r.word_b, c.b);
    EXPECT_EQ(r.word_c, c.c);
    EXPECT_EQ(r.option_word, c.option_word);
    EXPECT_EQ(r.text, nullptr) << "no text crosses the tasks";
  }
  OnPers([] { call_MonitorTestSet(cp_SelectedChannelGet(), CALL_MONITOR_OFF); });
}

// The policy: a reselection done at once sends; a later one holds the
// commands until its result (0 releases, else refuses); a refused one
// answers with a refusal.
TEST_F(RequestPostingTest, GatePolicy) {
  OnPers([] { (void)call_PostSessionCommand(1, &kPostingOps, false, false, 0); });
  EXPECT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(L(), (Strings{"call_RequestReselect"}));

  for (uint32_t outcome : {0u, 1u}) {
    SCOPED_TRACE(outcome);
    OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
    g_sent.clear();
    g_results.clear();
    call_SessionTestForceReselect(true, CALL_RESELECT_LATER);
    OnPers([] {
      (void)call_PostSessionCommand(1, &kPostingOps, false, false, 0);
      (void)call_PostSessionCommand(2, &kPostingOps, false, false, 0);
    });
    EXPECT_TRUE(g_sent.empty());
    ASSERT_NE(call_SessionTestReselectCallback(), nullptr);
    OnPers([&] { call_SessionTestReselectCallback()(outcome); }, 50);
    EXPECT_EQ(g_sent.size(), outcome == 0 ? 2u : 0u);
    EXPECT_EQ(g_results, outcome == 0 ? Strings{} : (Strings{"0 256", "1 256"}));
  }

  OnPers([] { pers_RequestGateInit(&call_RequestGatePolicy); });
  g_sent.clear();
  g_results.clear();
  call_SessionTestForceReselect(true, CALL_RESELECT_REFUSED);
  OnPers([] { (void)call_PostSessionCommand(1, &kPostingOps, false, false, 0); }, 50);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(g_results, (Strings{"0 256"}));
}

// idle: the selection told with 0; poke: the same, then PERS event 0x2C37
// after the protocol's deferral; busy: a call pending.
TEST_F(RequestPostingTest, IdlePokeBusy) {
  OnPers([] { call_OnEvent0C07(CallPending()); });
  OnPers([] {
    (void)call_PostSessionCommand(1, &kPostingOps, false, false, 0);
    std::vector<uint8_t> a(16, 0);
    *reinterpret_cast<TaskMessage*>(a.data()) = {16, 0x0C09, MSG_KIND_PLAIN};
    pers_OnEvent0C09(reinterpret_cast<TaskMessage*>(a.data()));
  });
  EXPECT_EQ(L(), (Strings{"call_RequestReselect"}))
      << "busy: no idle";
  OnPers([] { call_ClearCallPending(); });
  L().clear();
  OnPers([] { call_RequestGatePolicy.idle(); });
  EXPECT_EQ(L(), (Strings{"call_NotifySelectionUnusable 0"}));
  L().clear();
  Bodies().clear();
  OnPers([] { pers_OnEvent0C06(); });
  EXPECT_EQ(L(), (Strings{"call_NotifySelectionUnusable 0"}));
  ASSERT_NE(scp_tap::Taps()->completion, nullptr);
  EXPECT_TRUE(Heard({PERS_EVT_SELECTION_POKED}).empty());
  OnPers([] { scp_tap::Taps()->completion(); });
  EXPECT_EQ(Heard({PERS_EVT_SELECTION_POKED}).size(), 1u);
}

// Two toggles report (11, 0, 0, 1) and (11, 1, 0, 1) and leave the flag as
// it was; a start with the codeplug bit set posts the limit and sends
// 0x2C32; 0x0C0F clears the flag without posting the restore.
TEST_F(RequestPostingTest, PowerLimitSwitch) {
  OnPers([] { call_TxPowerLimitStart(0); });
  Bodies().clear();
  OnPers([] { call_PowerLimitToggle(); });
  EXPECT_EQ(call_Category11State(), 1u);
  EXPECT_EQ(call_TxLevelView().limit_active, 1u);
  OnPers([] { call_PowerLimitToggle(); });
  EXPECT_EQ(call_Category11State(), 0u);
  EXPECT_EQ(call_TxLevelView().limit_active, 0u);
  EXPECT_EQ(Events(11), (std::vector<std::vector<uint32_t>>{{0, 0, 1}, {1, 0, 1}}));

  Bodies().clear();
  OnPers([] { call_TxPowerLimitStart(1); });
  EXPECT_EQ(call_Category11State(), 1u);
  EXPECT_EQ(call_TxLevelView().limit_active, 1u);
  EXPECT_EQ(Heard({PERS_EVT_POWER_LIMIT_STARTED}).size(), 1u);
  EXPECT_TRUE(Events(11).empty());

  Bodies().clear();
  OnPers([] { call_OnEvent0C0F(); });
  EXPECT_EQ(call_Category11State(), 0u);
  EXPECT_EQ(call_TxLevelView().limit_active, 1u) << "no restore posted";
  OnPers([] { call_OnEvent0C0F(); });
  EXPECT_EQ(Events(11), (std::vector<std::vector<uint32_t>>{{1, 0, 1}}));

  OnPers([] { call_TxPowerLimitStart(0); });
  EXPECT_EQ(call_TxLevelView().limit_active, 0u);
  EXPECT_TRUE(Heard({PERS_EVT_POWER_LIMIT_STARTED}).empty()) << "only a start that limits sends it";
}

TEST_F(RequestPostingTest, AlertSessionConditions) {
  OnPers([] {
    alert_TestReset();
    alert_SessionCondition(0);
  });
  EXPECT_TRUE(alert_FlagD());
  EXPECT_EQ(alert_Conditions(), ALERT_CONDITION_2);
  OnPers([] { alert_SessionCondition(1); });
  EXPECT_EQ(alert_Conditions(), ALERT_CONDITION_2 | ALERT_CONDITION_4);
  OnPers([] { alert_SessionConditionEnd(); });
  EXPECT_FALSE(alert_FlagD());
  EXPECT_EQ(alert_Conditions(), 0u);
}

// End to end: a status request (0x1809) on the factory channel, whose radio
// operating state has no signalling service (0, 3, 5 without type 15, or
// 7 before a channel is in use), reaches the CP task, is parsed and is
// answered refused to its slot with 0x400 (0x0C0A), so the slot is freed and
// the radio runs past the 3500 ms supervision.
TEST_F(RequestPostingTest, StatusRequestIsAnsweredAndTheRadioRunsOn) {
  // The gate sends at once (the channel selection is not this test's
  // business), to the CP task itself.
  static const RequestGateOps kSendNow = {[]() -> uint32_t { return PERS_GATE_SEND; }, [] {}, [] {},
                                          []() -> bool { return false; }};
  OnPers([] {
    pers_RequestGateInit(&kSendNow);
    pers_RequestGateSendTap(nullptr);
  });
  // The radio mode: its request dispatch takes the CP task's answers.
  const uint32_t mode = pers_GetMode();
  OnPers([] { pers_ModeTestSet(PERS_MODE_RADIO); });
  uint32_t saved = 0;
  OnCp([&saved] {
    saved = cp_CpStateGet();
    (void)cp_CpStateSet(CP_STATE_RUNNING);
  });
  uint32_t state = 0;
  OnCp([&state] { state = cp_RadioStateGet(); });
  ASSERT_TRUE(state == 0 || state == 3 || state == 5 || state == 7) << state;
  const Bytes payload = Payload(CALL_PAYLOAD_1809, 3);
  uint8_t slot = 0xFF;
  OnPers([&] { slot = call_PostRequest1809(7, &kPostingOps, false, payload.data(), 0, false); });
  tk::RunFor(4000);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(g_results, (std::vector<std::string>{std::to_string(slot) + " 1024"}));
  for (const HalLogRecord& l : tk::Logs()) EXPECT_NE(l.line, CP_LOG_SIGNALLING_SHORT) << "parsed, not refused as short";
  OnCp([saved] { (void)cp_CpStateSet(saved); });
  OnPers([mode] { pers_ModeTestSet(mode); });
}

// A 0x1809 or 0x180B of another size than its own (a sender of an older
// layout, a 44-byte body with a host pointer in it) is logged and answered
// refused (0x100) to the slot at byte 12, never read nor dropped: the slot is
// freed and no supervision stop follows.
TEST_F(RequestPostingTest, SignallingRequestOfAnotherSizeIsRefusedToItsSlot) {
  DirectToCp();
  struct Case {
    uint16_t id, size;
  };
  const Case cases[] = {{0x1809, 36}, {0x1809, 44}, {0x180B, 40}, {0x180B, 32}, {0x1809, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " " << c.size);
    g_results.clear();
    tk::ClearLogs();
    uint8_t slot = 0xFF;
    OnPers([&] {
      // Through the gate as the builders post (which arms the supervision).
      slot = pers_AllocRequestSlot(7, &kPostingOps);
      auto* m = static_cast<uint8_t*>(sys_Malloc(c.size));
      std::memset(m, 0, c.size);
      *reinterpret_cast<TaskMessage*>(m) = {c.size, c.id, MSG_KIND_HEAP_BUILT};
      if (c.size > CALL_REQ_AT_SLOT) m[CALL_REQ_AT_SLOT] = slot;
      pers_RequestSubmit(slot, reinterpret_cast<TaskMessage*>(m));
    });
    tk::RunFor(100);
    bool logged = false;
    for (const HalLogRecord& l : tk::Logs()) logged |= l.line == CP_LOG_SIGNALLING_SHORT && l.aux1 == c.id;
    EXPECT_TRUE(logged);
    if (c.size > CALL_REQ_AT_SLOT) {
      EXPECT_EQ(g_results, (std::vector<std::string>{std::to_string(slot) + " 256"}));
    } else {
      // Too short to name its slot: nobody to answer; the slot is the test's.
      EXPECT_TRUE(g_results.empty());
      OnPers([slot] { pers_ReleaseRequestSlot(slot); });
    }
    EXPECT_FALSE(pers_RequestSlotsActive());
    tk::RunFor(4000);
    ASSERT_EQ(tk::LastFatal(), nullptr);
  }
  LeaveCp();
}

// A message request the slot jobs and the emergency post, end to end: on
// operating state 1 (a sub-type 1 network pending) it reaches the analog
// signalling service with its type and channel; on states 0, 3 and 5 it is
// refused with 0x400. Either way the request's slot is answered and freed
// and the radio runs past the supervision time.
TEST_F(RequestPostingTest, MessageRequestReachesTheServiceOfTheOperatingState) {
  Plug({{{0x11527, 1}, 3}});
  OnCp([] { cp_PendingChannelSet(1, 0); });
  DirectToCp();
  struct Case {
    uint32_t state;
    bool refused;
  };
  static std::vector<std::string> steps;
  for (const Case& c : {Case{1, false}, Case{0, true}, Case{3, true}, Case{5, true}}) {
    SCOPED_TRACE(c.state);
    OnCp([&c] { cp_RadioStateSet(c.state); });
    OnPers([] { call_MessageRequestsTestReset(); });
    Refusals().clear();
    steps.clear();
    cp_RadioStateTap([](const char* step) { steps.emplace_back(step); });
    bool posted = false;
    OnPers([&posted] {
      uint8_t slot = 0;
      posted = call_MsgRequestPost(3, 0, &slot, 2);
    });
    ASSERT_TRUE(posted);
    tk::RunFor(4000);
    cp_RadioStateTap(nullptr);
    ASSERT_EQ(tk::LastFatal(), nullptr);
    const CpSignallingRequest r = cp_RadioStateView().last_request;
    EXPECT_EQ(r.type, 3u);
    EXPECT_EQ(r.word_b, 2u) << "the channel";
    if (c.refused) {
      EXPECT_EQ(steps, (std::vector<std::string>{"cp_ConvRequestReply"}));
      ASSERT_FALSE(Refusals().empty());
      EXPECT_EQ(Refusals()[0].bits, CP_REFUSE_STATE);
    } else {
      EXPECT_EQ(steps, (std::vector<std::string>{"io_AnalogSignallingRequest"}));
    }
    EXPECT_EQ(call_MessageRequestsTestView().waiting[3], CALL_MSG_NO_SLOT) << "answered";
    EXPECT_FALSE(pers_RequestSlotsActive());
  }
  LeaveCp();
}

}  // namespace request_posting_test
