// The crash dump service against a prepared crash dump file: chunks and
// their timing, the text replies, the erase and the test commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/upcalls.h"
#include "mmi/engine/dump_service.h"
#include "pers/core/pers_startup.h"
#include "tests/mmi/mmi_fixture.h"

namespace {

struct Chunk {
  uint8_t node, port, last;
  std::string text;
  uint64_t ms;
};

class DumpServiceTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    LocalHeadOperating();
    mmi_DumpTestReset();
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    mmi_DumpTestReset();
    BootedTest::TearDown();
  }

  static void SaveDump(size_t length) {
    static std::string text;
    text.clear();
    for (size_t i = 0; i < length; i++) text += static_cast<char>('a' + i % 26);
    RunOnTask(TASK_PERS, [] { ASSERT_TRUE(fs_DumpFileSave(text.data(), static_cast<uint32_t>(text.size()))); });
  }
  // 0x1CF0 from node 5 port 6 to the requester (node, port).
  static void Command(uint32_t command, uint8_t node = 1, uint8_t port = 2) {  // requester (node, port)
    SendBytes(
        TASK_UIMMI_ENGINE, MSG_ID_DUMP_COMMAND,
        {5, 6, node, port, uint8_t(command >> 24), uint8_t(command >> 16), uint8_t(command >> 8), uint8_t(command)});
  }
  static std::vector<Chunk> Chunks() {
    std::vector<Chunk> out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_DUMP_REPLY)) {
      EXPECT_EQ(h.body.size(), DUMP_REPLY_SIZE - 8);
      const uint8_t* b = h.body.data();
      EXPECT_EQ(b[2], sys_LocalNodeId());
      EXPECT_EQ(b[3], 0);
      const uint16_t length = sys_GetBe16(b + 6);
      EXPECT_LT(length, DUMP_TEXT_MAX);
      EXPECT_EQ(b[8 + length], 0) << "terminator";
      out.push_back({b[0], b[1], b[4], std::string(reinterpret_cast<const char*>(b + 8), length), h.ms});
    }
    return out;
  }
  // The one text reply heard, to the requester (node, port).
  static void ExpectOneReply(uint8_t node, uint8_t port, const std::string& text) {
    const std::vector<Chunk> got = Chunks();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].node, node);
    EXPECT_EQ(got[0].port, port);
    EXPECT_EQ(got[0].last, 1);
    EXPECT_EQ(got[0].text, text);
  }
};

std::string Pattern(size_t from, size_t n) {
  std::string s;
  for (size_t i = from; i < from + n; i++) s += static_cast<char>('a' + i % 26);
  return s;
}

}  // namespace

TEST_F(DumpServiceTest, ChunksOfTheStoredFile) {
  struct Case {
    size_t length;
    std::vector<std::pair<size_t, uint8_t>> chunks;  // (bytes, last)
  };
  const Case cases[] = {
      {149, {{149, 1}}},
      {150, {{150, 0}, {0, 1}}},
      {300, {{150, 0}, {150, 0}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SaveDump(c.length);
    HeardList().clear();
    Command(0);
    tk::RunFor(1'000);
    const std::vector<Chunk> got = Chunks();
    ASSERT_EQ(got.size(), c.chunks.size());
    size_t at = 0;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].node, 1);
      EXPECT_EQ(got[i].port, 2);
      EXPECT_EQ(got[i].last, c.chunks[i].second);
      EXPECT_EQ(got[i].text, Pattern(at, c.chunks[i].first));
      at += c.chunks[i].first;
      if (i > 0) {
        EXPECT_NEAR(static_cast<double>(got[i].ms - got[i - 1].ms), DUMP_INTERVAL_MS, 10.0);
      }
    }
  }
}

TEST_F(DumpServiceTest, AStartDuringATransferStartsAgainForTheNewRequester) {
  SaveDump(300);
  Command(0, 1, 2);
  tk::RunFor(50);
  Command(0, 7, 8);
  tk::RunFor(1'000);
  const std::vector<Chunk> got = Chunks();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].port, 2);
  for (size_t i = 1; i < got.size(); i++) {
    EXPECT_EQ(got[i].node, 7);
    EXPECT_EQ(got[i].port, 8);
  }
  EXPECT_EQ(got[1].text, Pattern(0, 150));
  EXPECT_EQ(got[3].last, 1);
}

TEST_F(DumpServiceTest, TextReplies) {
  const std::vector<std::pair<uint32_t, std::string>> cases = {{2, "Unimplemented"},
                                                               {3, "Unimplemented"},
                                                               {4, "Unimplemented"},
                                                               {9, "Invalid parameter."},
                                                               {0x100, "Invalid parameter."}};
  for (const auto& [command, text] : cases) {
    SCOPED_TRACE(command);
    HeardList().clear();
    Command(command, 3, 4);
    tk::RunFor(50);
    ExpectOneReply(3, 4, text);
  }
}

TEST_F(DumpServiceTest, EraseHoldsTheChunksUntilDone) {
  SaveDump(100);
  tk::ClearLogs();
  // The start right behind the erase: its chunk waits for the erase, so it
  // finds no file.
  Command(1);
  Command(0);
  tk::RunFor(2'000);
  EXPECT_FALSE(mmi_DumpEraseBusy());
  const std::vector<Chunk> got = Chunks();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "\"No error dump found\"");
  EXPECT_EQ(log_CountEntries(), 0);  // the fault log was formatted
}

TEST_F(DumpServiceTest, TestCommands) {
  tk::ClearLogs();
  Command(7);
  tk::RunFor(50);
  EXPECT_EQ(tk::LogCount(DUMP_LOG_TEST_RECORD), 1u);
  EXPECT_TRUE(Chunks().empty());
}

// Commands 5 and 6 stop the radio only on the bench (test or service mode);
// from any other mode a peer's request is refused, answered and logged.
TEST_F(DumpServiceTest, StopCommandsRefusedOutsideTheBenchModes) {
  const uint32_t saved = pers_GetMode();
  for (const uint32_t mode : {PERS_MODE_STARTUP, PERS_MODE_RADIO, PERS_MODE_RADIO_LOCATION, PERS_MODE_KEYFILL}) {
    for (const uint32_t command : {5u, 6u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " command " << command);
      pers_ModeTestSet(mode);
      tk::ClearLogs();
      HeardList().clear();
      Command(command, 3, 4);
      tk::RunFor(50);
      ExpectOneReply(3, 4, "Refused outside service mode.");
      ASSERT_EQ(tk::LogCount(DUMP_LOG_STOP_REFUSED), 1u);
      for (const HalLogRecord& r : tk::Logs()) {
        if (r.line != DUMP_LOG_STOP_REFUSED) continue;
        EXPECT_EQ(r.aux1, command);
        EXPECT_EQ(r.aux2, 0x0304u);  // the requester's node and port
      }
    }
  }
  pers_ModeTestSet(saved);
}

// In test and service mode they stop: one machine per case, as a stop ends it.
class DumpStopTest : public DumpServiceTest, public testing::WithParamInterface<std::pair<uint32_t, uint32_t>> {};

TEST_P(DumpStopTest, StopsInTheBenchModes) {
  const auto [mode, command] = GetParam();
  pers_ModeTestSet(mode);
  Command(command);
  if (command == 5) {
    EXPECT_FATAL(tk::RunFor(50), DUMP_TRAP_TYPE, 0u);
    EXPECT_EQ(sys_CrashDump()->type, SYS_CRASH_TRAP);
  } else {
    EXPECT_FATAL(tk::RunFor(50), DUMP_STOP_INFO, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(ModesAndCommands, DumpStopTest,
                         testing::Values(std::pair<uint32_t, uint32_t>{PERS_MODE_TEST, 5},
                                         std::pair<uint32_t, uint32_t>{PERS_MODE_TEST, 6},
                                         std::pair<uint32_t, uint32_t>{PERS_MODE_SERVICE, 5},
                                         std::pair<uint32_t, uint32_t>{PERS_MODE_SERVICE, 6}),
                         [](const testing::TestParamInfo<std::pair<uint32_t, uint32_t>>& info) {
                           return std::string(info.param.first == PERS_MODE_TEST ? "Test" : "Service") + "Command" +
                                  std::to_string(info.param.second);
                         });
