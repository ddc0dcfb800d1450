// Activity supervision on the virtual clock, from path events through the
// real listener list to the PERS task's messages (0x1C65, indicator 52,
// 0x1438, 0x2C02) as the PERS tap sees them.
#include <gtest/gtest.h>

#include "calls/call_pers_services.h"
#include "calls/supervision.h"
#include "core/bitfield.h"
#include "pers/services/pers_posting.h"
#include "radio_hw/event_listeners.h"
#include "tests/calls/calls_fixture.h"

namespace supervision_test {

constexpr uint32_t kPeriodS = 2;

class SupervisionTest : public CallsTest {
 protected:
  void TearDown() override {
    OnPers([] { call_SupervisionTestReset(); });
    CallsTest::TearDown();
  }
  // Field 0x1EC06 = seconds, 0x1EC07 = 1, then the PERS start's step.
  void Begin(uint32_t seconds) {
    Plug({{{CALL_FIELD_SUPERVISION_PERIOD, 0}, seconds}, {{CALL_FIELD_SUPERVISION_REPORT, 0}, 1}});
    OnPers([] {
      call_SupervisionTestReset();
      call_ServiceTableInit();
    });
    Bodies().clear();
  }
  static void Path(uint32_t event, uint64_t ms = 5) {
    OnCp([=] { path_NotifyEventListeners(event); }, ms);
  }
  // The 0x1C65 states and indicator 52 values in the order sent.
  static std::vector<std::string> Seen() {
    std::vector<std::string> v;
    for (const auto& [id, b] : Bodies()) {
      if (id == CALL_MSG_SUPERVISION) v.push_back("1C65 " + std::to_string(sys_GetBe32(&b[4])));
      if (id == PERS_MSG_INDICATOR_EVENT && sys_GetBe32(&b[8]) == CALL_SUPERVISION_INDICATOR)
        v.push_back("52=" + std::to_string(b[12]));
      if (id == CALL_EVT_SUPERVISION_END) v.push_back("1438");
    }
    return v;
  }
};

TEST_F(SupervisionTest, PeriodZeroRegistersNoListener) {
  const uint16_t before = path_EventListenerCount();
  Begin(0);
  EXPECT_EQ(path_EventListenerCount(), before);
  Path(CALL_PATH_EVENT_START, kPeriodS * 1000 + 100);
  EXPECT_TRUE(Seen().empty());
}

// Start, the period, the alarm with indicator 52 off, the 70 s grace, the
// 180 s re-arm with 52 on, then 0x1438; the stop clears the alarm.
TEST_F(SupervisionTest, AlarmGraceRearmAndEnd) {
  Begin(kPeriodS);
  Path(CALL_PATH_EVENT_START, kPeriodS * 1000 - 100);
  EXPECT_TRUE(Seen().empty());
  tk::RunFor(200);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"1C65 10", "52=0"}));
  const std::vector<uint8_t> alarm = SeqToneFixture::Body(CALL_MSG_SUPERVISION);
  ASSERT_EQ(alarm.size(), 12u);
  EXPECT_EQ(alarm[0], sys_LocalNodeId());
  EXPECT_EQ((std::vector<uint8_t>(alarm.begin() + 1, alarm.end())),
            (std::vector<uint8_t>{2, sys_LocalNodeId(), 2, 0, 0, 0, 10, 0, 1, 0, 0}));
  tk::RunFor(CALL_SUPERVISION_GRACE_MS);
  EXPECT_EQ(Seen().back(), "52=1");
  tk::RunFor(CALL_SUPERVISION_REARM_MS);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"1C65 10", "52=0", "52=1", "1438"}));
  Path(CALL_PATH_EVENT_STOP);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"1C65 10", "52=0", "52=1", "1438", "1C65 11", "52=1"}));
}

TEST_F(SupervisionTest, StopRightAfterStartSendsNoAlarm) {
  Begin(kPeriodS);
  Path(CALL_PATH_EVENT_START);
  Path(CALL_PATH_EVENT_STOP, kPeriodS * 1000 + 100);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"52=1"}));
}

TEST_F(SupervisionTest, StartDuringGraceDoesNotRestart) {
  Begin(kPeriodS);
  Path(CALL_PATH_EVENT_START, kPeriodS * 1000 + 100);
  bool armed = true;
  OnPers([&] { armed = call_SupervisionArm(kPeriodS * 1000); });
  EXPECT_FALSE(armed);
  Path(CALL_PATH_EVENT_START, kPeriodS * 1000 + 100);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"1C65 10", "52=0"}));
}

// Fault mended: an expiry already posted when the stop event is handled
// used to raise the alarm again for the ended activity: the expiry is
// dropped.
TEST_F(SupervisionTest, StaleExpiryAfterStopChangesNothing) {
  Begin(kPeriodS);
  Path(CALL_PATH_EVENT_START);
  OnPers([] {
    call_SupervisionTestPostWaitExpiry();  // queued behind this call
    call_SupervisionEvent(CALL_PATH_EVENT_STOP);
  }, kPeriodS * 1000 + 100);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"52=1"}));
  EXPECT_EQ(call_SupervisionView().alarmReported, 0);
  EXPECT_EQ(call_SupervisionView().stale, 1u);
}

TEST_F(SupervisionTest, PingIsAnswered) {
  Begin(0);
  OnPers([] { call_ServiceTableMessage281D(); });
  EXPECT_EQ(Count(CALL_MSG_SUPERVISION_PONG), 1u);
  EXPECT_EQ(SeqToneFixture::Body(CALL_MSG_SUPERVISION_PONG), (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace supervision_test
