// Access code entry (mode 5) and the user lock: the digit answers, the
// failure count and lock-out across a restart, a code whose digits cannot be
// read, and the way from the end of the start session to normal operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mmi/engine/access_code.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/low/event_records.h"
#include "storage/nv_store.h"
#include "tests/mmi/engine_state_fixture.h"
#include "ui/framework/screens.h"

namespace access_code_test {

using Bytes = std::vector<uint8_t>;
using DigitAnswers = std::vector<uint32_t>;

constexpr uint8_t kCode[] = {1, 2, 3};  // keys 2, 3, 4

class AccessCodeTest : public EngineStateTest {
 protected:
  AccessCodeTest() : EngineStateTest({MMI_NV_LOCKED_OUT, MMI_NV_FAILURES}) {}
  void SetUp() override {
    EngineStateTest::SetUp();
    Start(3);
  }
  // The running radio in mode 4 with the access code of kCode and maximum.
  static void Start(uint8_t maximum) {
    BuildChangedInstance(2, [maximum](FcValue& v) {
      if (v.id == MMI_FIELD_ACCESS_CODE_ON) v.number = 1;
      if (v.id == MMI_FIELD_ACCESS_MAX_FAILURES) v.number = maximum;
      if (v.id == MMI_FIELD_ACCESS_CODE) {
        v.text = nullptr;
        v.bytes = kCode;
        v.length = sizeof kCode;
      }
    });
    LocalHeadOperating();
    // Running, with the start-up report's display option set.
    RunOnTask(TASK_UIMMI_ENGINE, [] {
      mmi_StartupModesTestSet(2, false);
      mmi_DisplayOptionSet(1);
    });
    Tap();
  }
  static void Enter() {
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_EngineModeSet(MMI_MODE_ACCESS_CODE, false); });
    tk::RunFor(50);
  }
  static DigitAnswers Digits(const std::vector<uint32_t>& keys) {
    DigitAnswers out;
    for (const uint32_t key : keys) RunOnTask(TASK_UIMMI_ENGINE, [&out, key] { out.push_back(mmi_AccessCodeDigit(key)); });
    tk::RunFor(20);
    return out;
  }
  static uint8_t Nv(uint16_t index) {
    uint8_t v = 0;
    RunOnTask(TASK_UIMMI_ENGINE, [&v, index] { (void)nv_Read(index, &v, 1); });
    return v;
  }
};

// The answers: digits taken with a click, the correct code, wrong codes with
// the count in NV 94, the lock-out on the third and every digit after it.
TEST_F(AccessCodeTest, AnswersAndTheFailureCount) {
  Enter();
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_ACCESS_CODE);
  EXPECT_TRUE(Contains(Raised(), MMI_INDICATION_LOCK));
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_CODE_ENTRY_OPEN).size(), 1u);
  EXPECT_EQ(Digits({2, 3}), (DigitAnswers{0, 0}));
  EXPECT_TRUE(Contains(Raised(), MMI_INDICATION_CLICK));
  EXPECT_EQ(Digits({5}), DigitAnswers{3});
  EXPECT_EQ(Nv(MMI_NV_FAILURES), 1u);
  EXPECT_TRUE(Contains(Raised(), MMI_INDICATION_WRONG_CODE));
  EXPECT_TRUE(Contains(Posted(), 57u)) << "the wrong-code popup";
  EXPECT_EQ(Digits({2, 3, 3}), (DigitAnswers{0, 0, 3}));
  EXPECT_EQ(Nv(MMI_NV_FAILURES), 2u);
  // A correct code after two wrong ones clears the count.
  EXPECT_EQ(Digits({2, 3, 4}), (DigitAnswers{0, 0, 2}));
  EXPECT_EQ(Nv(MMI_NV_FAILURES), 0u);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_AccessCodeReset(); });
  EXPECT_EQ(Digits({1, 1, 1, 1, 1, 1, 1, 1, 1}), (DigitAnswers{0, 0, 3, 0, 0, 3, 0, 0, 6}));
  EXPECT_EQ(Nv(MMI_NV_LOCKED_OUT), 1u);
  EXPECT_TRUE(Contains(Posted(), MMI_TEXT_LOCKED_OUT));
  Raised().clear();
  EXPECT_EQ(Digits({2, 3, 4}), (DigitAnswers{6, 6, 6}));
  EXPECT_TRUE(Contains(Raised(), MMI_INDICATION_LOCKED_OUT));
}

TEST_F(AccessCodeTest, MaximumZeroNeverLocksOut) {
  Start(0);
  Enter();
  for (int i = 0; i < 5; i++) EXPECT_EQ(Digits({9, 9, 9}), (DigitAnswers{0, 0, 3}));
  EXPECT_EQ(Nv(MMI_NV_LOCKED_OUT), 0u);
  EXPECT_EQ(Nv(MMI_NV_FAILURES), 0u);
}

// A code whose digits could not be read: no digit is stored past the code's
// length and every attempt is a wrong code, until the maximum locks out.
TEST_F(AccessCodeTest, UnreadableCodeIsWrongAndNeverOverflows) {
  Enter();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_AccessCodeTestLoad(kCode, 4, 0); });
  EXPECT_EQ(Digits({2, 3, 4, 5, 2, 3, 4, 5, 2, 3, 4, 5}), (DigitAnswers{3, 3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}));
  EXPECT_EQ(Nv(MMI_NV_LOCKED_OUT), 1u);
}

// The lock-out survives a restart: the next mode 5 shows the locked-out
// popup at once and answers 6 to every digit; no entry screen opens.
TEST_F(AccessCodeTest, LockOutSurvivesARestart) {
  Enter();
  EXPECT_EQ(Digits({1, 1, 1, 1, 1, 1}), (DigitAnswers{0, 0, 3, 0, 0, 3}));
  EXPECT_EQ(Nv(MMI_NV_FAILURES), 2u);
  EXPECT_EQ(Digits({1, 1, 1}), (DigitAnswers{0, 0, 6}));
  tk::RunFor(500);
  Untap();
  tk::MachineReset();
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  EXPECT_EQ(Nv(MMI_NV_LOCKED_OUT), 1u);
  EXPECT_EQ(Nv(MMI_NV_FAILURES), 3u);
  LocalHeadOperating();
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_StartupModesTestSet(2, false);
    mmi_DisplayOptionSet(1);
  });
  Tap();
  Enter();
  EXPECT_TRUE(Contains(Posted(), MMI_TEXT_LOCKED_OUT));
  EXPECT_TRUE(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_CODE_ENTRY_OPEN).empty());
  EXPECT_EQ(Digits({2, 3, 4}), (DigitAnswers{6, 6, 6}));
}

// Without a code mode 5 goes on to mode 6 at once, without indication 7.
TEST_F(AccessCodeTest, NoCodeGoesStraightToOperation) {
  BuildChangedInstance(2, [](FcValue&) {});
  LocalHeadOperating();
  Tap();
  Enter();
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_OPERATION);
  EXPECT_FALSE(Contains(Raised(), MMI_INDICATION_LOCK));
}

// The start session's end in mode 4 asks for the code; the correct code
// and the release report (0x1C0A with 1) lead on, and the PERS task's
// answer 0x1C0B kind 1 value 2 takes the radio to normal operation. Wrong
// codes answer 3 and, at the maximum, 6.
TEST_F(AccessCodeTest, FromTheStartSessionToNormalOperation) {
  RunOnTask(TASK_UIMMI_ENGINE, [] { sys_SendEvent(TASK_UIMMI_ENGINE, 0x8026, 0); });
  tk::RunFor(50);
  ASSERT_EQ(mmi_EngineMode(), MMI_MODE_ACCESS_CODE);
  EXPECT_EQ(Digits({2, 3, 9}), (DigitAnswers{0, 0, 3}));
  EXPECT_EQ(Digits({2, 3, 4}), (DigitAnswers{0, 0, 2}));
  HeardList().clear();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_LockInput(7); });
  tk::RunFor(50);
  const uint8_t n = sys_LocalNodeId();
  const auto reports = HeardOf(TASK_PERS, MSG_ID_USER_LOCK);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].body, (Bytes{n, 0, n, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_ACCESS_CODE);
  // The home screen below the entry takes the PERS task's answer.
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    if (!ui_IsUp()) ui_Start(UI_START_NORMAL);
  });
  SendBytes(TASK_UIMMI_ENGINE, 0x1C0B, {n, 0, n, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2});
  tk::RunFor(50);
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_OPERATION);
  EXPECT_TRUE(Contains(Raised(), MMI_INDICATION_UNLOCK));
}

TEST_F(AccessCodeTest, WrongCodesFromTheStartSessionLockOut) {
  RunOnTask(TASK_UIMMI_ENGINE, [] { sys_SendEvent(TASK_UIMMI_ENGINE, 0x8026, 0); });
  tk::RunFor(50);
  ASSERT_EQ(mmi_EngineMode(), MMI_MODE_ACCESS_CODE);
  EXPECT_EQ(Digits({5, 5, 5, 5, 5, 5, 5, 5, 5, 5}), (DigitAnswers{0, 0, 3, 0, 0, 3, 0, 0, 6, 6}));
}

// The user lock machine's reasons and its release report.
TEST_F(AccessCodeTest, UserLockMachine) {
  const auto reports = [](std::vector<uint32_t> inputs) {
    HeardList().clear();
    RunOnTask(TASK_UIMMI_ENGINE, [&inputs] {
      for (const uint32_t i : inputs) mmi_LockInput(i);
    });
    tk::RunFor(20);
    std::vector<uint32_t> out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_USER_LOCK)) out.push_back(sys_GetBe32(h.body.data() + 8));
    return out;
  };
  // Locked at start: reasons are ignored; a release reports released.
  EXPECT_EQ(reports({1, 3, 7}), std::vector<uint32_t>{1});
  EXPECT_EQ(mmi_UserLockState(), 0);
  // Two reasons: the release comes with the second one cleared.
  EXPECT_EQ(reports({1, 3, 2}), (std::vector<uint32_t>{2, 2}));
  EXPECT_EQ(reports({7}), std::vector<uint32_t>{});
  EXPECT_EQ(reports({5}), std::vector<uint32_t>{1});
  // Input 4 releases only when the last report was not "locked".
  EXPECT_EQ(reports({0, 4}), std::vector<uint32_t>{2});
  EXPECT_EQ(mmi_UserLockState(), 1);
}

}  // namespace access_code_test
