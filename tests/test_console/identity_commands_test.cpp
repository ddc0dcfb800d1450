// Identity and console rate commands typed on the test console (port 0 of the
// UART model), through the real parser, the sidata dispatcher and the reply
// delivery; the call-status capture fed by PERS messages 0x0C37.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "core/heap.h"
#include "core/identity.h"
#include "core/msg.h"
#include "core/task.h"
#include "platform/board/nor_flash.h"
#include "test_console/identity_commands.h"
#include "tests/test_console/test_mode_console.h"

namespace {

class IdentityCommandsTest : public test_mode_console::TestModeConsole {
 protected:
  struct Report {
    uint32_t first, second, last;
    std::vector<uint8_t> short_digits, long_digits;
    uint8_t short_count, long_count;  // as sent, may exceed the digits given
  };
  // Posts a call-status report 0x0C37 to the PERS task.
  static void PostReport(const Report& r) {
    RunOnTask(TASK_PERS, [&r] {
      auto* m = static_cast<TaskMessage*>(sys_Malloc(72));
      std::memset(m, 0, 72);
      m->size = 72;
      m->id = 0x0C37;
      m->kind = MSG_KIND_HEAP_BUILT;
      auto* b = reinterpret_cast<uint8_t*>(m);
      sys_PutBe32(b + 16, r.first);
      sys_PutBe32(b + 20, r.second);
      sys_PutBe32(b + 68, r.last);
      std::memcpy(b + 28, r.short_digits.data(), r.short_digits.size());
      std::memcpy(b + 30, r.long_digits.data(), r.long_digits.size());
      b[56] = r.short_count;
      b[57] = r.long_count;
      sys_SendMessage(TASK_PERS, 0x0C37, m);
    });
    tk::RunFor(20);
  }
};

TEST_F(IdentityCommandsTest, FixedAnswersByTable) {
  sys_BootInfoNumberSet(4242);
  struct Case {
    const char* line;
    std::string answer;
  };
  const Case cases[] = {
      {"130", "P25\r-"},
      {"131", "0\r-"},
      {"132", "{C03}\r-"},
      {"93", " 4242\r-"},
      {"95", "No valid radio build date.\r-"},
      {"96", std::string(sys_InstanceName()) + "\r-"},
      {"133", std::string(sys_PlatformName()) + "\r-"},
      // Identifier 4B 52 51 00 00 00 00 01: words high to low, low byte first.
      {"134", "524B005100000100\r-"},
      {"130 1", "{C02}\r-"},
  };
  ASSERT_EQ(sys_FlashUniqueId(), NOR_DEFAULT_FACTORY_ID);
  for (const Case& c : cases) EXPECT_EQ(TypeLine(c.line), c.answer) << c.line;
  sys_BuildDateSet("15Dec2026");
  EXPECT_EQ(TypeLine("95"), "15Dec2026\r-");
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(IdentityCommandsTest, SerialNumberFallsBackToTheBootInformation) {
  sys_BootInfoNumberSet(777);
  const uint32_t expected = db_GetRadioSerialNumber();
  EXPECT_EQ(TypeLine("94"), " " + std::to_string(expected) + "\r-");
}

// The capture prints once, then five zeros; digits map to characters, counts
// beyond the room are cut (and logged), a long line is cut at 32 characters.
TEST_F(IdentityCommandsTest, CallStatusCaptureIsPrintedOnceAndCleared) {
  PostReport({7, 2, 1, {3, 16}, {0, 9, 10, 15, 16, 17}, 2, 6});
  EXPECT_EQ(TypeLine("503"), " 1 09AF-? 3- 2 7\r\r-");
  EXPECT_EQ(TypeLine("503"), " 0 0 0 0 0\r\r-");

  tk::ClearLogs();
  PostReport({4000000000u, 4000000000u, 4000000000u, {1, 2, 3}, std::vector<uint8_t>(13, 5), 200, 13});
  std::vector<std::pair<uint32_t, uint32_t>> cut_counts;
  for (const HalLogRecord& l : tk::Logs()) {
    if (l.line == CCTM_LOG_CALL_DIGITS) cut_counts.emplace_back(l.aux1, l.aux2);
  }
  EXPECT_EQ(cut_counts, (std::vector<std::pair<uint32_t, uint32_t>>{{200, 2}, {13, 12}}));
  const std::string cut = TypeLine("503");
  EXPECT_EQ(cut, " 4000000000 555555555555 12 4000\r\r-");
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

// 11 answers only after the port runs at the new rate, 500 ms later; a
// selector outside 0..3 is refused and leaves the rate alone.
TEST_F(IdentityCommandsTest, ConsoleRateAnswersAtTheNewRate) {
  const uint32_t before = board_SerialRate(console_port::kController);
  EXPECT_EQ(TypeLine("11 4"), "{C02}\r-");
  EXPECT_EQ(board_SerialRate(console_port::kController), before);

  EXPECT_EQ(TypeLine("11 1", 50), "");
  const uint32_t after = board_SerialRate(console_port::kController);
  EXPECT_NE(after, before);
  tk::RunFor(400);
  EXPECT_EQ(console_port::Take(), "") << "the prompt waits 500 ms after the change";
  tk::RunFor(150);
  EXPECT_EQ(console_port::Take(), "\r-");
  EXPECT_EQ(TypeLine("130"), "P25\r-") << "the console is free again";
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

}  // namespace
