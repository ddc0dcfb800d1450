// Power-down, off and halt: the power key's hold and the two-key
// combination, mode 1's wait for both the minimum time and the UILOW task's
// confirmation, mode 12's power control, the halt's service boot request.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/reboot.h"
#include "mmi/low/uilow_task.h"
#include "platform/board/boot_loader.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/power_modes.h"
#include "mmi/ui_tasks.h"
#include "tests/doubles/mmi/engine_taps.h"
#include "tests/doubles/mmi/uilow_holds.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/core/boot_resets.h"

namespace power_modes_test {

using Bytes = std::vector<uint8_t>;

// The engine's mode switches with their times on the virtual clock.
std::vector<std::pair<uint32_t, uint64_t>>& Switches() {
  static std::vector<std::pair<uint32_t, uint64_t>> switches;
  return switches;
}

uint64_t NowMs() { return kern_Now() / KERN_COUNTS_PER_MS; }

class PowerModesTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    mmi_UilowTestHoldSync(true);
    TapBoth();
    Switches().clear();
    mmi_EngineModeTap([](uint32_t mode) { Switches().emplace_back(mode, NowMs()); });
  }
  void TearDown() override {
    mmi_EngineModeTap(nullptr);
    mmi_UilowTestHoldSync(false);
    UntapBoth();
    BootedTest::TearDown();
  }
  static void Engine(std::function<void()> fn) { RunOnTask(TASK_UIMMI_ENGINE, std::move(fn)); }
  // A fresh start: a power-down the PERS task was asked for switches the
  // radio off a little later, which the next case must not meet.
  static void Restart() {
    mmi_EngineModeTap(nullptr);
    UntapBoth();
    tk::MachineReset();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    LocalHeadOperating();
    mmi_UilowTestHoldSync(true);
    TapBoth();
    Switches().clear();
    mmi_EngineModeTap([](uint32_t mode) { Switches().emplace_back(mode, NowMs()); });
  }
  static void Key(uint32_t code, uint32_t action = 0) {
    static KeyEvent key;
    key = KeyEvent{code, action, 12, 0, 0};
    Engine([] { mmi_ModeEvent(key); });
  }
  // The configuration as normal operation's enter loads it, in a mode.
  static void Configure(uint32_t secondKey, uint32_t mode) {
    BuildChangedInstance(2, [secondKey](FcValue& v) {
      if (v.id == MMI_FIELD_SECOND_POWER_KEY) v.number = secondKey;
    });
    Engine([mode] {
      mmi_PowerModesInit();
      mmi_PowerKeyConfigLoad();
      mmi_EngineModeStore(mode);
    });
    Switches().clear();
  }
  static uint64_t SwitchTime(uint32_t mode) {
    for (const auto& [m, ms] : Switches())
      if (m == mode) return ms;
    return 0;
  }
};

// UILOW's confirmation before and after the 350 ms minimum, for a power-down
// of the key (the PERS task is asked) and one the PERS task ordered (not
// asked): mode 12 comes at the later of the two, with 0x1C69 to the UILOW
// task, which passes it on to the PERS task.
TEST_F(PowerModesTest, ModeOneWaitsForTheMinimumAndTheConfirmation) {
  struct Case {
    uint64_t confirmMs;
    bool fromPers;
  };
  for (const Case c : {Case{100, false}, Case{100, true}, Case{600, false}, Case{600, true}}) {
    SCOPED_TRACE(std::to_string(c.confirmMs) + (c.fromPers ? " PERS" : " key"));
    Restart();
    Engine([] { mmi_EngineModeStore(MMI_MODE_OPERATION); });
    HeardList().clear();
    Switches().clear();
    const uint64_t start = NowMs();
    if (c.fromPers) {
      Engine([] { mmi_PowerDownStart(); });
    } else {
      Engine([] {
        mmi_ModeRequestFlagSet(0);
        mmi_EngineModeSet(MMI_MODE_POWER_DOWN, false);
      });
    }
    EXPECT_EQ(mmi_UilowSyncHeard(), 1u);
    tk::RunTo((start + c.confirmMs) * KERN_COUNTS_PER_MS);
    EXPECT_EQ(mmi_EngineMode(), MMI_MODE_POWER_DOWN);
    RunOnTask(TASK_UILOW, [] { sys_SendEvent(TASK_UIMMI_ENGINE, MSG_ID_UILOW_SYNC_DONE, 0); });
    tk::RunFor(800);
    EXPECT_EQ(mmi_EngineMode(), MMI_MODE_OFF);
    const uint64_t off = SwitchTime(MMI_MODE_OFF);
    EXPECT_GE(off, start + std::max<uint64_t>(MMI_POWER_DOWN_MIN_MS, c.confirmMs));
    EXPECT_LE(off, start + std::max<uint64_t>(MMI_POWER_DOWN_MIN_MS, c.confirmMs) + 20);
    const auto requests = HeardOf(TASK_PERS, 0x1C66);
    EXPECT_EQ(requests.size(), c.fromPers ? 0u : 1u);
    if (!requests.empty()) {
      EXPECT_EQ(sys_GetBe32(requests[0].body.data() + 4), 1u);
    }
    const uint8_t n = sys_LocalNodeId();
    const uint8_t port = sys_LocalPortId();
    // The UILOW task passes the engine's 0x1C69 on to the PERS task (whose
    // own power-down may send one too).
    const auto golden = Bytes{n, port, n, port, 0, 0, 0, 0};
    const auto engineOff = [&golden] {
      size_t count = 0;
      for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_UILOW_OFF)) count += h.body == golden ? 1 : 0;
      return count;
    };
    const size_t sent = engineOff();
    EXPECT_GE(sent, 1u);
    // The second completion event finds the engine off.
    Engine([] { mmi_PowerDownComplete(); });
    tk::RunFor(20);
    EXPECT_EQ(engineOff(), sent);
  }
}

// The power key's hold by mode and two-key configuration: the release at
// 400 ms ends the hold only where normal operation serves it.
TEST_F(PowerModesTest, PowerKeyHoldTable) {
  struct Case {
    uint32_t mode;
    uint32_t secondKeyField;
    uint64_t releaseMs;  // 0: held
    uint32_t otherKey;   // pressed at 700 ms (0: none)
    bool poweredDown;
    int32_t state;
  };
  const std::vector<Case> cases = {
      {6, 0, 400, 0, false, MMI_PD_PLAIN},       {6, 0, 600, 0, true, MMI_PD_POWERING_DOWN},
      {6, 1, 600, 0, false, MMI_PD_TWO_KEYS},    {6, 1, 0, 18, true, MMI_PD_POWERING_DOWN},
      {6, 1, 0, 19, false, MMI_PD_ARMED},        {6, 2, 0, 19, true, MMI_PD_POWERING_DOWN},
      {6, 1, 400, 18, false, MMI_PD_TWO_KEYS},   {6, 3, 0, 0, true, MMI_PD_POWERING_DOWN},
      {4, 1, 0, 0, true, MMI_PD_POWERING_DOWN},  {7, 1, 0, 0, true, MMI_PD_POWERING_DOWN},
      {4, 0, 400, 0, true, MMI_PD_POWERING_DOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " field " + std::to_string(c.secondKeyField) + " release " +
                 std::to_string(c.releaseMs) + " key " + std::to_string(c.otherKey));
    Restart();
    Configure(c.secondKeyField, c.mode);
    const uint64_t start = NowMs();
    Key(27);
    if (c.releaseMs != 0) {
      tk::RunTo((start + c.releaseMs) * KERN_COUNTS_PER_MS);
      Key(26, 1);
    }
    tk::RunTo((start + 700) * KERN_COUNTS_PER_MS);
    if (c.otherKey != 0) Key(c.otherKey);
    tk::RunFor(50);
    EXPECT_EQ(SwitchTime(MMI_MODE_POWER_DOWN) != 0, c.poweredDown);
    EXPECT_EQ(mmi_PowerDownState(), c.state);
  }
}

// Mode 12 serves only the power control; the halt asks the boot loader for
// the service mode only when told to.
TEST_F(PowerModesTest, OffKeyAndHalt) {
  Engine([] { mmi_EngineModeStore(MMI_MODE_OFF); });
  Key(5);
  Key(25, 1);
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_OFF);
  EXPECT_BOARD_RESET(Key(25, 4), HAL_RESET_SOFTWARE);
}

TEST_F(PowerModesTest, RestartHaltRequestsTheServiceBootOnlyWhenAsked) {
  for (const uint32_t service : {0u, 1u}) {
    SCOPED_TRACE(service);
    ResetRebootPath();
    Engine([] { mmi_EngineModeStore(MMI_MODE_OPERATION); });
    Engine([service] { mmi_RestartHalt(service); });
    EXPECT_EQ(mmi_EngineMode(), MMI_MODE_HALT);
    EXPECT_EQ(sys_RebootModeMRequested(), service);
    tk::RunFor(50);
  }
}

}  // namespace power_modes_test
