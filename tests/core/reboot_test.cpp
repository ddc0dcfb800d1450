// Restart into the boot loader: the texts written for each request, what the
// boot loader hands back, and the pre-restart sequence on a running system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/boot_params.h"
#include "core/msg.h"
#include "core/reboot.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/us_callback.h"
#include "platform/board/board.h"
#include "platform/board/boot_loader.h"
#include "tests/core/boot_fixture.h"
#include "tests/core/boot_resets.h"

namespace {

std::vector<std::string> Received() {
  const BootLoaderRecord& r = bootldr_LastReceived();
  return std::vector<std::string>(r.texts, r.texts + r.count);
}

class RebootTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    ResetRebootPath();
  }
};

TEST_F(RebootTest, TextsForEachRequestAndWhatTheLoaderHandsBack) {
  struct Case {
    const char* name;
    void (*request)();
    char letter;
    uint32_t arg;
    std::vector<std::string> texts;
    char mode, restart, sub, image;
    uint32_t n_absent;
  };
  const Case cases[] = {
      {"plain", [] {}, 'n', 0, {"QxxxF", "nE-", "A", "L"}, 'n', 'L', '-', 'A', 1},
      {"mode m", [] {}, 'm', 0, {"QxxxF", "mE-", "U", "F"}, 'm', 'F', '-', 'A', 1},
      {"argument 1", [] {}, 'n', 1, {"QxxxF", "nE-", "A", "C-!"}, 'n', '!', '-', 'A', 1},
      {"argument 2", [] {}, 'n', 2, {"QxxxF", "nE~", "A", "C-#"}, 'n', '#', '~', 'A', 1},
      {"argument 3", [] {}, 'n', 3, {"QxxxF", "nE-", "A", "C-%"}, 'n', '%', '-', 'A', 1},
      {"argument 4", [] {}, 'n', 4, {"QxxxF", "nE-", "A", "C-$"}, 'n', '$', '-', 'A', 1},
      {"argument 5", [] {}, 'n', 5, {"QxxxF", "nE-", "A", "C-"}, 'n', '-', '-', 'A', 1},
      {"option N, image C",
       [] {
         sys_RebootRequestOptionN();
         sys_SetNextBootLetter('C');
       },
       'q', 0, {"QxxxF", "qN-", "C", "L"}, 'q', 'L', '-', 'C', 0},
  };
  for (const Case& c : cases) {
    ResetRebootPath();
    c.request();
    EXPECT_BOARD_RESET(sys_RebootToLoader(c.letter, c.arg), HAL_RESET_SOFTWARE);
    bootldr_Run(HAL_RESET_SOFTWARE);
    EXPECT_EQ(Received(), c.texts) << c.name;
    EXPECT_TRUE(bootldr_LastReceived().restart_list) << c.name;
    EXPECT_EQ(sys_BootParamsParse(), 1u) << c.name;
    EXPECT_EQ(sys_BootModeLetter(), c.mode) << c.name;
    EXPECT_EQ(sys_BootReasonChar(), c.restart) << c.name;
    EXPECT_EQ(sys_BootSubLetter(), c.sub) << c.name;
    EXPECT_EQ(sys_BootImageLetter(), c.image) << c.name;
    EXPECT_EQ(sys_BootNOptionAbsent(), c.n_absent) << c.name;
    EXPECT_EQ(sys_BootNotPowerUp(), 1u) << c.name;
  }
}

TEST_F(RebootTest, LoaderHandsOverNothingAfterAFatalOrWatchdogResetOrWithoutARestartList) {
  const uint32_t entries[] = {HAL_RESET_FATAL, HAL_RESET_WATCHDOG, HAL_RESET_SOFTWARE};
  for (uint32_t entry : entries) {
    bootldr_Run(BOOTLDR_POWER_UP);  // the area still holds the power-up texts
    bootldr_Run(entry);
    EXPECT_FALSE(bootldr_LastReceived().restart_list) << entry;
    EXPECT_EQ(sys_BootParamsParse(), 0u) << entry;
    EXPECT_EQ(sys_BootModeLetter(), 'H') << entry;
    EXPECT_EQ(sys_BootNotPowerUp(), 0u) << entry << ": client data is laid out anew";
  }
  bootldr_Run(BOOTLDR_POWER_UP);
  EXPECT_EQ(sys_BootParamsParse(), 1u);
  EXPECT_EQ(sys_BootModeLetter(), 'H');
}

TEST_F(RebootTest, TextsThatDoNotFitAreLeftOut) {
  sys_BootAreaClear();
  const std::string big(200, 'x');
  EXPECT_EQ(sys_BootAreaAddText(big.c_str()), 1u);
  EXPECT_EQ(sys_BootAreaAddText(big.c_str()), 1u);
  EXPECT_EQ(sys_BootAreaAddText(big.c_str()), 0u);  // would pass 0x400001FE
  const std::string rest(BOOT_AREA_WRITE_LAST - (BOOT_AREA_TEXTS + 2 * 201), 'y');
  EXPECT_EQ(sys_BootAreaAddText(rest.c_str()), 1u);  // ends exactly on 0x400001FE
  EXPECT_EQ(sys_BootAreaAddText(""), 0u);
  bootldr_Run(HAL_RESET_SOFTWARE);
  EXPECT_EQ(bootldr_LastReceived().count, 3u);

  sys_BootAreaClear();
  for (int i = 0; i < 12; i++) EXPECT_EQ(sys_BootAreaAddText("t"), i < 10 ? 1u : 0u) << i;
  bootldr_Run(HAL_RESET_SOFTWARE);
  EXPECT_EQ(bootldr_LastReceived().count, BOOT_AREA_MAX_ARGS);
}

// On a running system.
using RebootRunningTest = BootedTest;

TEST_F(RebootRunningTest, PreRestartStopsTheApplicationAndRebootWritesTheStoredRequest) {
  struct Case {
    const char* name;
    void (*request)();
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"argument 3", [] { sys_RebootSetArgument(3); }, {"QxxxF", "nE-", "A", "C-%"}},
      {"nothing stored", [] {}, {"QxxxF", "nE-", "A", "L"}},
      {"mode m", [] { sys_RebootRequestModeM(); }, {"QxxxF", "mE-", "U", "F"}},
      {"argument wins over mode m",
       [] {
         sys_RebootRequestModeM();
         sys_RebootSetArgument(1);
       },
       {"QxxxF", "nE-", "A", "C-!"}},
  };
  hal_Write32(BOARD_CACHE_CTRL, 0xF);
  ASSERT_EQ(sys_CallAfterUs(50'000, [] {}), 0u);
  ASSERT_NE(sys_TimerRunningCount(), 0u);
  sys_PreRestart();
  EXPECT_EQ(hal_Read32(BOARD_CACHE_CTRL), 0x3u) << "data cache off";
  for (uint32_t i = 0; i < SYS_TASK_COUNT; i++) {
    EXPECT_EQ(kern_ThreadState(sys_TaskControlBlock(i)->thread), KERN_THREAD_EXITED) << i;
  }
  EXPECT_EQ(sys_TimerRunningCount(), 0u);
  EXPECT_EQ(sys_TimerDeletedCount(), 0u);
  EXPECT_EQ(sys_UsCallbackDueHead(), US_CALLBACK_END);
  for (const Case& c : cases) {
    ResetRebootPath();
    c.request();
    EXPECT_BOARD_RESET(sys_Reboot(), HAL_RESET_SOFTWARE);
    bootldr_Run(HAL_RESET_SOFTWARE);
    EXPECT_EQ(Received(), c.texts) << c.name;
  }
}

// The pre-restart order (the pre-reset hook is the same body), and the
// message records are gone with the tasks that wrote them.
TEST_F(RebootRunningTest, PreResetHookRunsTheStepsInOrderAndForgetsTheMessageRecords) {
  uint32_t count = 0;
  const PreRestartStep* steps = sys_PreRestartSteps(&count);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; i++) names.emplace_back(steps[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"sys_TaskKillOthers", "sys_MsgHistoryReset", "sys_UsCallbacksReset",
                                             "sys_TimersShutdown", "dsp_LinkStop", "io_BoardPowerDown",
                                             "CachesOff"}));
  ASSERT_NE(sys_MsgHistoryAt(0), nullptr) << "the boot released messages";
  sys_PreResetHook();
  EXPECT_EQ(sys_MsgHistoryAt(0), nullptr);
  EXPECT_EQ(sys_TimerRunningCount(), 0u);
}

}  // namespace
