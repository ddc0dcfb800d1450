// The UILOW task: the start kinds from the restart letter and the codeplug,
// the order and bytes of the two start messages, and the message table.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/stack_watch.h"
#include "cp/core/cp_task_test_hooks.h"
#include "drivers/logical_inputs.h"
#include "mmi/low/uilow_task.h"
#include "serial_cmd/scp_commands.h"
#include "serial_cmd/scp_session.h"
#include "serial_cmd/scp_reports_test_hooks.h"
#include "serial_cmd/scp_session_test_hooks.h"
#include "platform/board/factory_image.h"
#include "storage/codeplug_db.h"
#include "storage/factory_codeplug.h"
#include "tests/doubles/cp/cp_task_taps.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/serial_cmd/scp_taps.h"
#include "tests/storage/codeplug_build.h"

namespace {

using Bytes = std::vector<uint8_t>;

class UilowTest : public tk::MachineTest {
 protected:
  void TearDown() override {
    UntapBoth();
    bootldr_PowerUpLetterSet(BOOTLDR_POWER_UP_LETTER);
    tk::MachineTest::TearDown();
  }

  // A first boot that builds the instances of `instances` (bit n: instance
  // n), a board reset with the flash kept, and a second boot with `letter`.
  static void BootWith(char letter, uint32_t instances) {
    board_FactoryImageWrite(FactoryImage{});
    bootldr_PowerUpLetterSet(BOOTLDR_POWER_UP_LETTER);  // not the last case's letter
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    for (uint8_t i = 0; i < 4; i++) {
      if ((instances >> i & 1) != 0) {
        ASSERT_EQ(BuildCodeplugInstance(i, fc_FactoryInstance(i)), 0u);
      }
    }
    tk::RunFor(500);
    tk::MachineReset();
    bootldr_PowerUpLetterSet(letter);
    TapBoth();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
    tk::RunFor(200);
  }
};

// Position of the first message with this id heard by the task, -1 when none.
int IndexOf(uint32_t task, uint16_t id) {
  const auto& all = HeardList();
  for (size_t i = 0; i < all.size(); i++)
    if (all[i].task == task && all[i].id == id) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST_F(UilowTest, StartKindFromLetterAndCodeplug) {
  struct Case {
    char letter;
    uint32_t instances;
    uint32_t kind, detail;
    bool validated;
  };
  const Case cases[] = {
      {'%', 0xF, 1, 0, false}, {'!', 0xF, 2, 11, false}, {'#', 0xF, 2, 0, false}, {'$', 0xF, 3, 0, false},
      {'^', 0xF, 5, 0, false}, {'A', 0xF, 0, 0, true},   {'A', 0xB, 2, 3, false}, {'%', 0xB, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("letter ") + c.letter + " instances " + std::to_string(c.instances));
    tk::MachineTest::TearDown();
    tk::MachineTest::SetUp();
    if (c.kind == 5) {
      // The engine restarts the radio on start kind 5.
      EXPECT_BOARD_RESET(BootWith(c.letter, c.instances), HAL_RESET_SOFTWARE);
    } else {
      BootWith(c.letter, c.instances);
    }
    const int ready = IndexOf(TASK_PERS, MSG_ID_UI_READY);
    const int start = IndexOf(TASK_UIMMI_ENGINE, MSG_ID_UI_START);
    ASSERT_GE(ready, 0);
    ASSERT_GT(start, ready);  // the PERS task hears of the UI before the engine starts it
    EXPECT_EQ(HeardOf(TASK_PERS, MSG_ID_UI_READY).size(), 1u);
    EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_UI_START).size(), 1u);
    const uint8_t node = sys_LocalNodeId();
    const uint8_t port = sys_LocalPortId();
    EXPECT_EQ(HeardList()[ready].body, (Bytes{node, port, node, port, 0, 0, 0, 3}));
    const Bytes want = {1, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(c.kind), 0, 0, 0, static_cast<uint8_t>(c.detail),
                        0, 1, 0, 0};
    EXPECT_EQ(HeardList()[start].body, want);
    // Strict reads stop the radio until the database is marked validated.
    if (c.validated) {
      EXPECT_EQ(db_ReadField(nullptr, IO_INPUT_SET_FIELD, 0, 0, 32, 0, 1), 2u);
    } else {
      EXPECT_FATAL(db_ReadField(nullptr, IO_INPUT_SET_FIELD, 0, 0, 32, 0, 1), IO_INPUT_SET_FIELD, 0);
    }
  }
}

TEST_F(UilowTest, PendingCrashRecordSendsNothing) {
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  TapBoth();
  for (const uint32_t pending : {1u, 0u}) {
    SCOPED_TRACE(pending);
    HeardList().clear();
    sys_CrashDump()->nesting = pending;
    RunOnTask(TASK_UILOW, [] { mmi_UilowTaskStart(); });
    tk::RunFor(50);
    EXPECT_EQ(IndexOf(TASK_PERS, MSG_ID_UI_READY) >= 0, pending == 0);
    EXPECT_EQ(IndexOf(TASK_UIMMI_ENGINE, MSG_ID_UI_START) >= 0, pending == 0);
  }
}

class UilowMessageTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    BootedTest::TearDown();
  }
};

TEST_F(UilowMessageTest, MessageTable) {
  struct Case {
    uint16_t id;
    uint32_t log;   // line logged with (id, 0), 0 none
    uint32_t task;  // the task that hears the id afterwards (SYS_TASK_COUNT: none)
    bool hub;       // given to the hub's pre-handler
  };
  const Case cases[] = {
      {0x8811, 0, SYS_TASK_COUNT, false},
      {0x7801, UILOW_LOG_UNKNOWN_ID, SYS_TASK_COUNT, false},
      {0x8BFF, UILOW_LOG_UNKNOWN_ID, SYS_TASK_COUNT, false},
      {0x0000, UILOW_LOG_UNKNOWN_CLASS, SYS_TASK_COUNT, false},
      {0x3000, UILOW_LOG_UNKNOWN_CLASS, SYS_TASK_COUNT, false},
      {0x1CC8, 0, TASK_CP, false},
      {0x1C55, 0, TASK_PERS, false},
      {0x2409, 0, SYS_TASK_COUNT, true},
  };
  std::vector<uint16_t> cp_heard;
  static std::vector<uint16_t>* cp = &cp_heard;
  cp_RouteTap([](uint16_t id, const char*) { cp->push_back(id); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    tk::ClearLogs();
    HeardList().clear();
    cp_heard.clear();
      scp_tap::Taps()->pers_messages.clear();
    SendBytes(TASK_UILOW, c.id, {1, 0, 1, 0, 0, 0, 0, 0});
    tk::RunFor(50);
    if (c.log != 0) {
      ASSERT_EQ(tk::LogCount(c.log), 1u);
      EXPECT_EQ(tk::Logs().back().aux1, c.id);
    }
    if (c.id == 0x8811) {
      // Answered by one event to the engine and nothing else.
      ASSERT_EQ(HeardList().size(), 1u);
      EXPECT_EQ(HeardList()[0].id, MSG_ID_UILOW_SYNC_DONE);
      EXPECT_EQ(HeardList()[0].task, TASK_UIMMI_ENGINE);
      EXPECT_TRUE(tk::Logs().empty());
    }
    EXPECT_EQ(IndexOf(TASK_PERS, c.id) >= 0, c.task == TASK_PERS);
    EXPECT_EQ(std::count(cp_heard.begin(), cp_heard.end(), c.id), c.task == TASK_CP ? 1 : 0);
    // The pre-handler passes 0x2409 to the serial command protocol's hook
    // (the PERS task's hub also shows that hook the ids it takes, such as
    // 0x1C55, so only the UILOW task's own 0x2400 class is counted).
    char hook[32];
    snprintf(hook, sizeof hook, "scp_OnPersMessage %04X", c.id);
    if ((c.id >> 10) == (0x2400 >> 10) || c.hub) {
      EXPECT_EQ(std::count(scp_tap::Taps()->pers_messages.begin(), scp_tap::Taps()->pers_messages.end(), hook), c.hub ? 1 : 0);
    }
  }
  cp_RouteTap(nullptr);
}

TEST_F(UilowMessageTest, StackWatchTickMeasuresAThread) {
  // Before the watch's own first step (8 s after the start) no thread is measured.
  const StackWatchEntry* table = nullptr;
  uint32_t count = 0;
  sys_StackWatchTable(&table, &count);
  ASSERT_NE(table, nullptr);
  ASSERT_GT(count, 0u);
  ASSERT_EQ(table[0].highest, 0u);
  SendBytes(TASK_UILOW, MSG_ID_STACK_WATCH, {0, 0, 0, 0});
  tk::RunFor(20);
  sys_StackWatchTable(&table, &count);
  EXPECT_GT(table[0].highest, 0u);
  EXPECT_TRUE(tk::Logs().empty());
}
