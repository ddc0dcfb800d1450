// The diagnostic command 204 and the console reports typed and posted on a
// booted radio in test mode.
#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <string>

#include "core/bitfield.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "storage/flash_fs.h"
#include "storage/flash_fs_test_hooks.h"
#include "test_console/diagnostic_commands.h"
#include "tests/test_console/test_mode_console.h"

namespace diagnostic_commands_test {

class DiagnosticCommands : public test_mode_console::TestModeConsole {
 protected:
  static void Post(uint16_t id, uint32_t size, const std::function<void(uint8_t*)>& fill) {
    RunOnTask(TASK_PERS, [&] {
      auto* b = static_cast<uint8_t*>(sys_Malloc(size));
      std::memset(b, 0, size);
      auto* m = reinterpret_cast<TaskMessage*>(b);
      *m = {static_cast<uint16_t>(size), id, MSG_KIND_HEAP_BUILT};
      fill(b);
      sys_SendMessage(TASK_PERS, id, m);
    });
    tk::RunFor(50);
  }
};

TEST_F(DiagnosticCommands, OptionsHelpAndParts) {
  const std::string help = std::string(
      "\r204 args...\r6 - Dump assert event journal\r7 - Index out of bounds\r"
      "8 - Enter infinite loop to test watchdog\r9 - Block interrupts and loop to test hardware watchdog\r"
      "10 - Load at watchpoint\r13 - Store at watchpoint\r14 - Force a data access exception\r"
      "15 - Invoke error report\r16 - Generate many event journal events\r"
      "17 - Generate a single sampling profile point\r18 - Generate a profile point into isrProfHash\r"
      "19 - Dump sampling profile as JSON\r20 - Reformat Generic Sampling Table\r21 - Sampling all threads\r"
      "22 - Reformat Threads Sampling Table\r23 - Dump Siggen-Free Sampling Profile as Json\r"
      "24 - Test reading from NULL\r25 - Test writing to NULL\r50 - Dump logging File\r51 - Delete logging File\r");
  ASSERT_EQ(help.size(), CCTM_DIAG_HELP_LENGTH);
  EXPECT_EQ(TypeLine("204 11", 500), help + "-");
  EXPECT_EQ(TypeLine("204 52", 500), help + "-");
  for (const char* line : {"204 10", "204 13", "204 17", "204 23", "204 50"}) {
    EXPECT_EQ(TypeLine(line), kTmPrompt) << line;
  }
  EXPECT_EQ(TypeLine("204", 300), "\"No error dump found\"\r-");
  const std::string journal = TypeLine("204 6", 2000);
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal.front(), '[');
  EXPECT_EQ(journal.substr(journal.size() - 3), "]\r-");
  const std::string timing = TypeLine("204 16", 500);
  EXPECT_EQ(timing.rfind("Start Tick Count(us): ", 0), 0u) << timing;
  EXPECT_NE(timing.find("\rStop Tick Count(us): "), std::string::npos) << timing;
  EXPECT_NE(timing.find("Average Time per Assert log(us): "), std::string::npos) << timing;
  EXPECT_TRUE(tk::Logged(CCTM_LOG_DIAG_TIMING_EVEN));
}

TEST_F(DiagnosticCommands, EventLogFileErase) {
  EXPECT_EQ(TypeLine("204 51", 500), "erase failed\r-") << "no such file";
  fs_TestFailNext(FS_KIND_DELETE, FS_NOT_MOUNTED);
  EXPECT_EQ(TypeLine("204 51"), "ERASE FAIL\r-");
}

TEST_F(DiagnosticCommands, Reports) {
  Post(0x1CF1, CCTM_SYSERR_SIZE, [](uint8_t*) {});
  EXPECT_EQ(console_port::Take(), "CH: No System Errors Dumped\r\r-");
  Post(0x1CF1, CCTM_SYSERR_SIZE, [](uint8_t* b) {
    sys_PutBe32(b + 12, 0xDEAD0001);
    std::memcpy(b + 16, "cp_task.cpp", 11);
    sys_PutBe32(b + 48, 7);
    sys_PutBe32(b + 52, 0x100);
    sys_PutBe16(b + 56, 321);
    b[58] = 6;
    std::memset(b + 60, 'T', 16);  // a full field has no terminator
  });
  EXPECT_EQ(console_port::Take(),
            "CH: System Error Dump\rSystem Error:  0xDEAD0001\r - in File:    cp_task.cpp\r - in Line:    321\r"
            " - aux. Info:  0x00000007 0x00000100\rActiveTask Id: 6 TTTTTTTTTTTTTTTT\r\r-");
  Post(0x1D4D, 168, [](uint8_t* b) {
    b[12] = 0;
    std::memcpy(b + 16, "part one", 8);
  });
  EXPECT_EQ(console_port::Take(), "part one") << "no prompt; the empty tail prints nothing";
  Post(0x1D4D, 168, [](uint8_t* b) {
    b[12] = 1;
    std::memset(b + 16, 'x', 152);  // no terminator within the message
  });
  EXPECT_EQ(console_port::Take(), std::string(151, 'x') + "\r-");
  Post(0x1CF3, 20, [](uint8_t* b) { sys_PutBe32(b + 12, 0x12A); });
  EXPECT_EQ(console_port::Take(), " 42\r-");
  Post(0x1CF3, 16, [](uint8_t*) {});
  EXPECT_EQ(console_port::Take(), "");
  EXPECT_TRUE(tk::Logged(CCTM_LOG_DIAG_REPORT_SIZE));
}

}  // namespace diagnostic_commands_test

namespace diagnostic_commands_test {

// Each fault injection ends the run the way the target ends it: the crash
// record of a data-access trap or of the fatal routine, the task watchdog
// (the looping PERS starves the tasks below it,
// so the first of them probed is the one reported) or the hardware watchdog (interrupts masked).
TEST_F(DiagnosticCommands, FaultInjectionsStopTheRadio) {
  constexpr uint32_t kAnyTask = 0xFFFFFFFF;
  struct Case {
    const char* line;
    uint32_t reason, info1, info2;
    uint64_t ms;
  } const cases[] = {
      {"204 7", HAL_RESET_FATAL, CCTM_DATA_ACCESS_TRAP, 0, 100},
      {"204 14", HAL_RESET_FATAL, CCTM_DATA_ACCESS_TRAP, 0, 100},
      {"204 24", HAL_RESET_FATAL, CCTM_DATA_ACCESS_TRAP, 0, 100},
      {"204 25", HAL_RESET_FATAL, CCTM_DATA_ACCESS_TRAP, 0, 100},
      {"204 15", HAL_RESET_FATAL, 62, 15, 100},
      {"204 8", HAL_RESET_FATAL, kAnyTask, 0, 120'000},
      {"204 9", HAL_RESET_WATCHDOG, 0, 0, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TearDown();
    SetUp();
    bool stopped = false;
    try {
      TypeLine(c.line, c.ms);
    } catch (const tk::FatalStop& s) {
      stopped = true;
      EXPECT_EQ(s.reason, c.reason) << s.what();
      if (c.info1 != kAnyTask) {
        EXPECT_EQ(s.info1, c.info1) << s.what();
      }
      EXPECT_EQ(s.info2, c.info2) << s.what();
    }
    EXPECT_TRUE(stopped);
  }
}

}  // namespace diagnostic_commands_test
