// Log and storage commands typed on the test console: the event-log
// sub-commands, the crash dump deletion and printout, the persistent
// variable erase and the stack measurement lines.
#include <gtest/gtest.h>

#include <string>

#include "core/fatal.h"
#include "drivers/structured_log.h"
#include "storage/flash_fs.h"
#include "storage/flash_fs_test_hooks.h"
#include "storage/nv_store.h"
#include "test_console/log_storage_commands.h"
#include "tests/test_console/test_mode_console.h"

namespace log_storage_commands_test {

class LogStorageCommands : public test_mode_console::TestModeConsole {
 protected:
  // Saves a crash dump text as the FS_CLIENT task does (it blocks until written).
  static bool SaveDump(const std::string& text) {
    static std::string t;
    static bool ok;
    t = text;
    ok = false;
    static KernThreadObj obj;
    KernThread* th = kern_ThreadCreate(
        &obj, 11, [](uintptr_t) { ok = fs_DumpFileSave(t.c_str(), static_cast<uint32_t>(t.size())); }, 0, "dump",
        nullptr, 0);
    kern_ThreadResume(th);
    return tk::RunUntil([th] { return kern_ThreadState(th) == KERN_THREAD_EXITED; }, 60'000) == KERN_RUN_CONDITION &&
           ok;
  }
};

TEST_F(LogStorageCommands, EventLogSubCommands) {
  struct Case {
    const char* line;
    std::string out;
  } const cases[] = {
      {"595",
       "SysMan Event Logging Commands:\r   autostarton  autostartoff  status  setclientautostart  ls  rm  cat\r-"},
      {"595 autostartoff", "Logging is now Disabled\r-"},
      {"595 setclientautostart 9 E", "Invalid Client ID\r\r-"},
      {"595 setclientautostart 7 X", "Invalid param X\r\r-"},
      {"595 setclientautostart 7", "Missing parameters\r\r-"},
      {"595 setclientautostart 7 E", "Enabled DIAGNOSTICS Client\r\r-"},
      {"595 setclientautostart 3 D", "Disabled TEST Client\r\r-"},
      {"595 rm abc", kTmBad},
      {"595 cat", kTmBad},
      {"595 Status", kTmBad},
      {"595 autostarton", "Logging is now Enabled (in user mode only)\r-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TypeLine(c.line), c.out);
  }
  EXPECT_EQ(log_SmlogGlobalEnabled(), 1);
  EXPECT_EQ(log_SmlogIsLogEnabled(7), 1);
  EXPECT_EQ(log_SmlogIsLogEnabled(3), 0);
  std::string want = "Log Engine Auto-Start: Enabled\r";
  for (const auto& [id, name] : std::vector<std::pair<uint32_t, std::string>>{
           {7, "DIAGNOSTICS"}, {5, "KEY_PRESS"}, {6, "LOCATION"}, {0, "P25_TRUNK_QOS"}, {4, "PACKET_DATA"}, {3, "TEST"}}) {
    want += " " + std::to_string(id) + "\t" + (log_SmlogIsLogEnabled(id) ? "E" : "D") + "\t" + name + "\r";
  }
  EXPECT_EQ(TypeLine("595 status"), want + "End of list\r-");
}

// 203: the dump is deleted before it is printed; a refused deletion answers
// status 4; a 340-character dump prints in two parts, the second empty.
TEST_F(LogStorageCommands, CrashDumpDeleteAndPrint) {
  ASSERT_TRUE(SaveDump("{\"x\":1}"));
  EXPECT_EQ(TypeLine("203 0", 500), "\"No error dump found\"\r-");
  EXPECT_EQ(TypeLine("203 1"), kTmPrompt);
  EXPECT_EQ(TypeLine("203"), kTmBad);
  fs_TestFailNext(FS_KIND_DELETE, FS_NOT_MOUNTED);
  EXPECT_EQ(TypeLine("203 2"), kTmRefused);
  EXPECT_EQ(tk::LastFatal(), nullptr);

  const std::string dump(CCTM_DUMP_PART, 'd');
  ASSERT_TRUE(SaveDump(dump));
  static std::vector<std::string> parts;
  parts.clear();
  RunOnTask(TASK_PERS, [] {
    static ConsoleReply body;
    cctm_ReplyInit(&body, 61);
    cctm_DumpPartFill(&body, 0);
    parts.push_back(cctm_TextGet(&body.value));
    ASSERT_NE(body.continuation, nullptr);
    cctm_ReplyInit(&body, 61);
    cctm_DumpPartFill(&body, CCTM_DUMP_PART);
    parts.push_back(cctm_TextGet(&body.value));
    EXPECT_EQ(body.continuation, nullptr);
  });
  EXPECT_EQ(parts, (std::vector<std::string>{dump, ""}));
}

// 205: "Erasing" at once, "Erase done" after the commit, the variables
// without the keep mark back at their defaults; refused without the store.
TEST_F(LogStorageCommands, PersistentVariableErase) {
  EXPECT_EQ(TypeLine("595 autostarton"), "Logging is now Enabled (in user mode only)\r-");
  uint8_t def = 0xEE;
  EXPECT_EQ(TypeLine("205", 0), "Erasing\r");
  tk::RunFor(2000);
  EXPECT_EQ(console_port::Take(), "Erase done\r-");
  (void)nv_Read(NV_SMLOG_GLOBAL, &def, 1);
  EXPECT_EQ(log_SmlogGlobalEnabled(), def);
  nv_TestRefuseSessions(true);
  EXPECT_EQ(TypeLine("205"), kTmRefused);
  nv_TestRefuseSessions(false);
}

TEST_F(LogStorageCommands, StackMeasurementLines) {
  EXPECT_EQ(TypeLine("206"), "Stack/Heap Measurement Statistics aren't compiled in.\r\r-");
  static StackMeasureRecord table[] = {
      {0, 100, 1, "idle"}, {50, 100, 12, "persistent_task"}, {4096, 4096, 3, nullptr}, {7, 0, 4, "z"}};
  cctm_StackTableSet(table, 4);
  EXPECT_EQ(TypeLine("206"),
            "Id: 1, 00000 / 00100 bytes (00%) idle\r"
            "Id: 12, 00050 / 00100 bytes (50%) persistent\r"
            "Id: 3, 04096 / 04096 bytes (100%) ----\r"
            "Id: 4, 00007 / 00000 bytes (00%) z\r\r-");
  EXPECT_EQ(TypeLine("207").substr(0, 38), "Id: 1, 00000 / 00100 bytes (00%) idle\r");
  EXPECT_EQ(table[1].used, 0u);
  cctm_StackTableSet(nullptr, 0);
  EXPECT_EQ(TypeLine("208"), "Command Not Implemented; Parameters: <none>\r-");
}

}  // namespace log_storage_commands_test
