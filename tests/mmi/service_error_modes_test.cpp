// Service modes 7, 8 and 9 (indications, mode 7's key forwarding), the
// remote-controlled mode 13's entry and message table, and the error
// display mode 11 (shown once, its texts, the other way in).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "core/fatal.h"
#include "core/startup.h"
#include "core/upcalls.h"
#include "drivers/accessory_keys.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/engine_modes_test_hooks.h"
#include "mmi/engine/error_mode.h"
#include "mmi/engine/lamps.h"
#include "mmi/engine/output_route.h"
#include "mmi/engine/service_modes.h"
#include "mmi/low/event_records.h"
#include "platform/board/boot_loader.h"
#include "platform/board/factory_image.h"
#include "platform/testkit/display_glass.h"
#include "tests/mmi/engine_state_fixture.h"
#include "ui/dialogs/popups.h"
#include "ui/framework/screens.h"

namespace service_error_modes_test {

using Strings = std::vector<std::string>;

class ServiceErrorModesTest : public EngineStateTest {
 protected:
  ServiceErrorModesTest() : EngineStateTest({}) {}
  static void Mode(uint32_t mode) {
    RunOnTask(TASK_UIMMI_ENGINE, [mode] { mmi_EngineModeSet(mode, false); });
    tk::RunFor(20);
  }
  static void Key(uint32_t code) {
    static KeyEvent key;
    key = KeyEvent{code, 0, 12, 0, 0};
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ModeEvent(key); });
    tk::RunFor(20);
  }
  static void Forwarding(uint32_t word) {
    const uint8_t n = sys_LocalNodeId();
    SendBytes(TASK_UIMMI_ENGINE, 0x1D1F, {n, 0, n, 0, 0, 0, 0, static_cast<uint8_t>(word)});
    tk::RunFor(20);
  }
};

// Each service mode raises its indication on entry; 8 and 9 switch theirs
// off on leaving, mode 7's leave raises 0x11 again with argument 1.
TEST_F(ServiceErrorModesTest, ServiceModeIndications) {
  struct Case {
    uint32_t mode;
    Strings enter;
    Strings leave;
  };
  const std::vector<Case> cases = {
      {MMI_MODE_SERVICE_A, {"ind 1 17 0"}, {"ind 1 17 1"}},
      {MMI_MODE_SERVICE_B, {"ind 1 15 0"}, {"ind 0 15 0"}},
      {MMI_MODE_SERVICE_C, {"ind 1 16 0"}, {"ind 0 16 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_EngineModeStore(MMI_MODE_START_OPERATION); });
    IndicationEvents().clear();
    Mode(c.mode);
    EXPECT_EQ(IndicationEvents(), c.enter);
    IndicationEvents().clear();
    Mode(MMI_MODE_START_OPERATION);
    ASSERT_FALSE(IndicationEvents().empty());
    EXPECT_EQ(IndicationEvents().front(), c.leave.front());
    // A run enters one service mode: the next case starts its screens anew.
    OnEngine([] { ui_Stop(0); });
  }
}

// Mode 7: between 0x1D1F word 0 and word 1 every key is only reported to
// the PERS task; otherwise the shared handler gives reject feedback.
TEST_F(ServiceErrorModesTest, ServiceModeAForwardsKeysBetweenItsControls) {
  Mode(MMI_MODE_SERVICE_A);
  Forwarding(0);
  EXPECT_TRUE(mmi_ServiceAForwarding());
  HeardList().clear();
  IndicationEvents().clear();
  Key(5);
  const auto reports = HeardOf(TASK_PERS, MSG_ID_KEY_PRESS_REPORT);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(sys_GetBe32(reports[0].body.data() + 4), 0u);   // action
  EXPECT_EQ(sys_GetBe32(reports[0].body.data() + 8), 15u);  // report number
  EXPECT_EQ(IndicationEvents(), Strings{});
  Forwarding(1);
  EXPECT_FALSE(mmi_ServiceAForwarding());
  HeardList().clear();
  Key(5);
  EXPECT_TRUE(HeardOf(TASK_PERS, MSG_ID_KEY_PRESS_REPORT).empty());
  EXPECT_EQ(IndicationEvents(), Strings{"ind 1 6 0"});
  // Another word goes to the shared handler and changes nothing.
  Forwarding(2);
  EXPECT_FALSE(mmi_ServiceAForwarding());
}

// Mode 13: its entry's steps and call-back, and its own message table
// (a short message is ignored; everything outside the table too).
TEST_F(ServiceErrorModesTest, RemoteModeEntryAndMessages) {
  std::vector<std::string> calls;
  Mode(MMI_MODE_REMOTE);
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_REMOTE);
  const AccessoryFn fn = io_AccessoryCallback();
  ASSERT_NE(fn, nullptr);
  const uint8_t n = sys_LocalNodeId();
  const uint8_t port = sys_LocalPortId();
  HeardList().clear();
  RunOnTask(TASK_UIMMI_ENGINE, [fn] { fn(); });
  tk::RunFor(20);
  const auto notices = HeardOf(TASK_PERS, MSG_ID_REMOTE_ACCESSORY);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].body, (std::vector<uint8_t>{n, port, n, port}));
  struct Row {
    const char* name;
    uint16_t id;
    std::vector<uint8_t> body;  // from offset 8
    Strings calls;
  };
  const std::vector<Row> rows = {
      {"light and status", 0x1C05, {n, 0, n, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 9}, {}},
      {"light short", 0x1C05, {n, 0, n, 0, 0, 3, 0, 2}, {}},
      {"status event", 0x1CC7, {n, 0, n, 0, 0, 0, 0, 4}, {}},
      {"status on", 0x1CC6, {n, 0, n, 0, 0, 0, 0, 0, 1}, {}},
      {"status off", 0x1CC6, {n, 0, n, 0, 0, 0, 0, 0, 0}, {}},
      {"status other word", 0x1CC6, {n, 0, n, 0, 0, 0, 0, 1, 0}, {}},
      {"indicator", 0x1CCA, {n, 0, n, 0, 0, 0, 0, 0, 5}, {}},
      {"DIO output (the supervision's own step, not recorded)", 0x1C9D, {n, 0, n, 0, 0, 0, 0, 20, 1}, {}},
      {"outside the table", 0x1C0C, {n, 0, n, 0, 0, 0, 0, 1}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    calls.clear();
    SendBytes(TASK_UIMMI_ENGINE, r.id, r.body);
    tk::RunFor(20);
    Strings made;
    for (const std::string& c : calls)
      if (c.rfind("mmi_Remote", 0) == 0 || c.rfind("mmi_Post", 0) == 0 || c.rfind("mmi_Dio", 0) == 0 ||
          c.rfind("mmi_OnNotify", 0) == 0)
        made.push_back(c);
    EXPECT_EQ(made, r.calls);
  }
  // A status event is the output route's mode (0..2; others change nothing).
  for (const auto& [id, body, want] : std::vector<std::tuple<uint16_t, std::vector<uint8_t>, uint32_t>>{
           {0x1C05, {n, 0, n, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2}, 2},
           {0x1CC7, {n, 0, n, 0, 0, 0, 0, 1}, 1},
           {0x1CC7, {n, 0, n, 0, 0, 0, 0, 9}, 1}}) {
    SendBytes(TASK_UIMMI_ENGINE, id, body);
    tk::RunFor(20);
    EXPECT_EQ(mmi_RouteModeLast(), want) << id;
  }
  // The lamp query of a linked unit is answered by the lamps here too.
  HeardList().clear();
  SendBytes(TASK_UIMMI_ENGINE, MSG_ID_LAMP_QUERY, {n, 0, n, 0});
  tk::RunFor(20);
  EXPECT_EQ(HeardOf(TASK_PERS, MSG_ID_LAMP_REPORT).size(), 1u);
  tk::ClearLogs();
  SendBytes(TASK_UIMMI_ENGINE, 0x1D01, {n, 0, n, 0});
  tk::RunFor(20);
  EXPECT_EQ(tk::LogCount(MMI_LOG_REMOTE_1D01), 1u);
  SendBytes(TASK_UIMMI_ENGINE, 0x1C01, {n, 0, n, 0});
  tk::RunFor(20);
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_OFF);
}

// The error is shown once: a second call keeps the first error and only
// refreshes. Its screen shows a code's own text, or text 125 with the
// variant and the code.
TEST_F(ServiceErrorModesTest, ErrorShownOnceWithItsText) {
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ErrorShow(MMI_ERROR_DUPLICATE_MAC); });
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_ERROR);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ErrorShow(0x03060001); });
  EXPECT_EQ(mmi_ErrorId(), MMI_ERROR_DUPLICATE_MAC);
  EXPECT_EQ(mmi_ErrorNumber(), io_GetPlatformVariant());
  char text[40];
  struct Case {
    uint32_t code;
    bool has;
    const char* text;
  };
  for (const Case& c : {Case{MMI_ERROR_DUPLICATE_MAC, true, "Duplicate MAC addresses"},
                        Case{MMI_ERROR_FIRMWARE_MISMATCH, true, "FW mismatch. Pwr off/reload."},
                        Case{0x03060001, false, ""}}) {
    SCOPED_TRACE(c.code);
    text[0] = '\0';
    bool has = false;
    RunOnTask(TASK_UIMMI_ENGINE, [&] { has = mmi_ErrorText(c.code, text, sizeof text); });
    EXPECT_EQ(has, c.has);
    if (c.has) {
      EXPECT_STREQ(text, c.text);
    }
  }
  const DialogRecord* d = ui_GetDialogRecord(ui_BaseScreen());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->screen.value, MMI_ERROR_DUPLICATE_MAC);
  // Another code: text 125 and "<variant>:<code>".
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_BaseScreenOpen143(0x03060001); });
  d = ui_GetDialogRecord(ui_BaseScreen());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->lines[0], "Error");
  EXPECT_EQ(std::string(d->lines[2]), std::to_string(io_GetPlatformVariant()) + ":3060001");
}

TEST_F(ServiceErrorModesTest, ErrorModeByAnotherPathRestarts) {
  EXPECT_BOARD_RESET(RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_EngineModeSet(MMI_MODE_ERROR, false); }),
                     HAL_RESET_SOFTWARE);
}

// The crash path of a start whose codeplug asks for the error screen
// (instance 1's 0x12200 = 0): the screen is drawn and sent from the
// start-up thread, the tasks never released, before the shutdown loop.
class ErrorScreenCrashPathTest : public tk::MachineTest {};

TEST_F(ErrorScreenCrashPathTest, ShowsTheErrorAndItsNumber) {
  board_FactoryImageWrite(FactoryImage{});
  BootFirmware(BOOTLDR_POWER_UP);
  ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  for (uint8_t i = 0; i < 4; i++) {
    if (i == 1) {
      BuildChangedInstance(1, [](FcValue& v) {
        if (v.id == 0x12200) v.number = 0;
      });
    } else {
      ASSERT_EQ(BuildCodeplugInstance(i, fc_FactoryInstance(i)), 0u);
    }
  }
  tk::RunFor(500);
  tk::MachineReset();
  // What a fatal stop leaves: a pending record, the marker set.
  *static_cast<uint8_t*>(hal_BootAddr(HAL_WARM_MARKER)) = 1;
  sys_CrashDump()->nesting = 1;
  sys_CrashDump()->pc = 0x1234;
  BootFirmware(HAL_RESET_FATAL);
  ASSERT_EQ(tk::RunUntil([] { return sys_StartupCrashPath() != 0; }, 10'000), KERN_RUN_CONDITION);
  EXPECT_EQ(sys_TasksReleased(), 0u);
  EXPECT_EQ(mmi_EngineMode(), MMI_MODE_ERROR);
  // The base screen is the error screen of the record's code: text 125 and
  // "<variant>:<code in hex>", and the glass shows it (not blank).
  const DialogRecord* d = ui_GetDialogRecord(ui_BaseScreen());
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->lines[0], "Error");
  char number[24];
  std::snprintf(number, sizeof number, "%u:%x", io_GetPlatformVariant(), mmi_ErrorId());
  EXPECT_STREQ(d->lines[2], number);
  const std::vector<std::string> rows = tk::DisplayRows();
  ASSERT_EQ(rows.size(), 64u);
  const std::string blank = "|" + std::string(128, '.') + "|";
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&blank](const std::string& r) { return r != blank; }));
}

}  // namespace service_error_modes_test
