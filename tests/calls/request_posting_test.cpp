// Request posting on a booted radio: the four session command builders'
// bytes, the gate policy the request services install, the transmit power
// limit switch and the alert service's session conditions.
#include <gtest/gtest.h>


#include <cstring>
#include <vector>

#include "calls/slots/alert_service.h"
#include "calls/slots/power_limit.h"
#include "calls/slots/request_posting.h"
#include "calls/tx_level_limit.h"
#include "cp/core/cp_task.h"
#include "cp/network/selected_channel.h"
#include "pers/call_observer.h"
#include "pers/core/pers_startup.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/status/status_event.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_test_hooks.h"
#include "tests/calls/calls_fixture.h"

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
    scp_Taps()->completion = nullptr;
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
    const uint32_t n = c.id == 0x1804 ? 0 : c.id == 0x1809 ? 24 : c.id == 0x180A ? 40 : 20;
    const Bytes payload = Payload(n, c.first);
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
          slot = call_PostRequest180A(7, &kPostingOps, c.c, payload.data(), 0x11223344, c.own);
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
  ASSERT_NE(scp_Taps()->completion, nullptr);
  EXPECT_TRUE(Heard({PERS_EVT_SELECTION_POKED}).empty());
  OnPers([] { scp_Taps()->completion(); });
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

// End to end: a status request (0x1809) on channel 0, which no radio state
// serves yet, reaches the CP task and is answered to its slot (0x0C0A, the
// refusal 0x100), so the slot is freed and the radio runs past the 3500 ms
// supervision.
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
  const Bytes payload = Payload(CALL_PAYLOAD_1809, 3);
  uint8_t slot = 0xFF;
  OnPers([&] { slot = call_PostRequest1809(7, &kPostingOps, false, payload.data(), 0, false); });
  tk::RunFor(4000);
  EXPECT_EQ(tk::LastFatal(), nullptr);
  EXPECT_EQ(g_results, (std::vector<std::string>{std::to_string(slot) + " 256"}));
  OnCp([saved] { (void)cp_CpStateSet(saved); });
  OnPers([mode] { pers_ModeTestSet(mode); });
}

}  // namespace request_posting_test
