// The over-the-air event log on the booted radio's volume: levels, the line
// layout, the level file, and lines written by two tasks at once.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/bitfield.h"
#include "core/task.h"
#include "otap/otap_file_ops.h"
#include "otap/otap_log.h"
#include "otap/otap_pdu.h"
#include "platform/testkit/testkit.h"
#include "storage/flash_fs.h"
#include "tests/core/boot_fixture.h"
#include "tests/otap/fs_write_kit.h"
#include "tests/otap/otap_log_kit.h"

namespace {

using Bytes = std::vector<uint8_t>;
using otap_test::LogBytes;
using otap_test::LogTexts;
using otap_test::StartLog;

// A REGISTER_COMMAND of entity 0x123456 as the radio sends it.
PduBuffer* RegisterCommand() {
  const uint8_t b[] = {0x81, 0x01, 0x05, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x00};
  return otap_PduBufferFromBytes(b, sizeof b);
}

void LogSome() {
  RunOnTask(TASK_FS_CLIENT, [] {
    otap_Log(0, "verbose %d", 0);
    otap_Log(1, "normal %d", 1);
    otap_Log(2, "critical %d", 2);
    PduBuffer* p = RegisterCommand();
    otap_LogPdu(0, "Tx:", p);
    otap_PduBufferFree(p);
  });
}

using OtapLogTest = BootedTest;

TEST_F(OtapLogTest, LevelsFilterLines) {
  const struct {
    uint32_t level;
    std::vector<std::string> lines;
  } cases[] = {
      {3, {}},
      {2, {"Start logging [critical events only]", "critical 2", "Stop logging"}},
      {1, {"Start logging [normal and critical events]", "normal 1", "critical 2", "Stop logging"}},
      {0,
       {"Start logging [all events]", "verbose 0", "normal 1", "critical 2",
        "Tx: OTAP_REGISTER_COMMAND Ns=5 T=000000 R 0 s", "Stop logging"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    RunOnTask(TASK_FS_CLIENT, [] { otap_FileDeleteSync("ru/l/system"); });
    StartLog(c.level);
    EXPECT_TRUE(otap_LogIsOpen());
    EXPECT_EQ(otap_LogLevelGet(), c.level);
    LogSome();
    RunOnTask(TASK_FS_CLIENT, [] { otap_LogStop(); });
    EXPECT_FALSE(otap_LogIsOpen());
    EXPECT_EQ(LogTexts(), c.lines);
  }
  // Closed: nothing is written.
  LogSome();
  EXPECT_EQ(LogTexts().size(), 6u);
}

TEST_F(OtapLogTest, LineLayoutAndCut) {
  StartLog(0);
  const std::string long_text(200, 'x');
  RunOnTask(TASK_FS_CLIENT, [&long_text] {
    otap_Log(0, "%s", long_text.c_str());
    otap_Log(0, "short");
  });
  const Bytes b = LogBytes();
  ASSERT_EQ(b.size(), 3 * OTAP_LOG_LINE_SIZE);
  // The cut line: 125 characters, NUL, LF.
  const uint8_t* cut = &b[OTAP_LOG_LINE_SIZE];
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut)), std::string(125, 'x'));
  EXPECT_EQ(cut[125], 0);
  EXPECT_EQ(cut[126], '\n');
  // A short line: its text, NUL, zero bytes, LF at 126.
  Bytes want(OTAP_LOG_LINE_SIZE, 0);
  std::memcpy(want.data(), "short", 5);
  want[126] = '\n';
  EXPECT_EQ(Bytes(b.begin() + 2 * OTAP_LOG_LINE_SIZE, b.end()), want);
  // A prefix of more than 127 characters writes nothing and is logged.
  RunOnTask(TASK_FS_CLIENT, [] {
    PduBuffer* p = RegisterCommand();
    otap_LogPdu(0, std::string(128, 'p').c_str(), p);
    otap_LogPdu(0, std::string(127, 'p').c_str(), p);  // the description gets 1 byte: none
    otap_PduBufferFree(p);
  });
  EXPECT_TRUE(tk::Logged(OTAP_LOG_EVENT_LINE));
  const std::vector<std::string> lines = LogTexts();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], std::string(125, 'p'));
}

TEST_F(OtapLogTest, LevelFile) {
  const struct {
    const char* what;
    std::optional<Bytes> file;
    uint32_t level;
  } cases[] = {
      {"missing", std::nullopt, 3}, {"5 bytes", Bytes{0, 0, 0, 1, 0}, 3}, {"value 7", Bytes{0, 0, 0, 7}, 3},
      {"value 1", Bytes{0, 0, 0, 1}, 1}, {"value 0", Bytes{0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunOnTask(TASK_FS_CLIENT, [] { otap_FileDeleteSync("ru/l/level"); });
    if (c.file) otap_test::WriteFile("ru/l/level", *c.file);
    EXPECT_EQ(otap_LogLevelGet(), c.level);
  }
  // Setting the level over a 5-byte file leaves the 4-byte word.
  otap_test::WriteFile("ru/l/level", Bytes{0, 0, 0, 1, 0});
  RunOnTask(TASK_FS_CLIENT, [] { otap_LogLevelSet(2); });
  EXPECT_EQ(otap_LogLevelGet(), 2u);
  // The open log's level follows a set at once.
  StartLog(1);
  RunOnTask(TASK_FS_CLIENT, [] {
    otap_LogLevelSet(0);
    otap_Log(0, "now verbose");
  });
  EXPECT_EQ(otap_LogLevelGet(), 0u);
  EXPECT_EQ(LogTexts().back(), "now verbose");
}

TEST_F(OtapLogTest, TwoTasksGiveWholeLines) {
  StartLog(0);
  static uint32_t finished;
  finished = 0;
  for (uint32_t task : {TASK_FS_CLIENT, TASK_PERS}) {
    sys_PostCallNoArgs(task, [](void*) {
      const bool pers = sys_CurrentContextId() == TASK_PERS;
      for (int i = 0; i < 20; i++) otap_Log(1, "%s line %02d %s", pers ? "pers" : "fs_client", i, std::string(60, pers ? 'P' : 'F').c_str());
      finished++;
    });
  }
  ASSERT_EQ(tk::RunUntil([] { return finished == 2; }, 60'000), KERN_RUN_CONDITION);
  const std::vector<std::string> lines = LogTexts();
  ASSERT_EQ(lines.size(), 41u);
  int pers = 0;
  int fs = 0;
  for (size_t i = 1; i < lines.size(); i++) {
    const std::string& l = lines[i];
    if (l.rfind("pers line ", 0) == 0) {
      EXPECT_EQ(l, "pers line " + std::string(l.substr(10, 2)) + " " + std::string(60, 'P'));
      EXPECT_EQ(std::stoi(l.substr(10, 2)), pers++);
    } else {
      EXPECT_EQ(l, "fs_client line " + std::string(l.substr(15, 2)) + " " + std::string(60, 'F'));
      EXPECT_EQ(std::stoi(l.substr(15, 2)), fs++);
    }
  }
  EXPECT_EQ(pers, 20);
  EXPECT_EQ(fs, 20);
  // The two writers did wait for each other's appends: their lines mix.
  EXPECT_NE(lines[1].substr(0, 4), lines[20].substr(0, 4));
}

TEST_F(OtapLogTest, LoggingOnTheFileSystemTaskIsFatal) {
  StartLog(0);
  EXPECT_FATAL(RunOnTask(TASK_FILESYSTEM, [] { otap_Log(2, "never"); }), TASK_FILESYSTEM, 0);
}

}  // namespace
