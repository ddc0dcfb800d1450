// Console command 596 on a booted machine, answers read from the console sink.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/client_data.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/client_data_console.h"
#include "core/cmd_value.h"
#include "core/task.h"
#include "tests/core/boot_fixture.h"
#include "tests/test_console/console_port.h"

namespace {

std::string g_out;

void CollectClientData(const char* bytes, uint32_t length, void*) { g_out.append(bytes, length); }

ConsoleCommand g_command;

void RunCommand(void*) { cctm_CommandRun(cctm_Cmd596, &g_command); }

class Cmd596Test : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    console_port::Attach();  // long dumps are paced against the port
    cctm_SetOutputSink(CollectClientData, nullptr);
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    BootedTest::TearDown();
  }
  // Runs "596 <line>" in the PERS task and returns everything printed.
  static std::string Run(const char* line) {
    g_out.clear();
    g_command.id = 596;
    cctm_ValueFromCommandLine(line, &g_command.params);
    sys_PostCallNoArgs(TASK_PERS, RunCommand);
    tk::RunFor(100);
    return g_out;
  }
};

TEST_F(Cmd596Test, AnswersByTable) {
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"hexdump", "Please specify a client\r-"},
      {"asciidump nobody", "No such client 'nobody'\r-"},
      {"hexdump all", "No such client 'all'\r-"},
      {"invalidate nobody", "No such client 'nobody'\r-"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.answer) << c.line;
  EXPECT_EQ(tk::LastFatal(), nullptr);
}

TEST_F(Cmd596Test, HelpListsTheRegions) {
  const std::string out = Run("");
  EXPECT_EQ(out.rfind("invalidate\tclientName|all - Reformat client or  on next boot.\rasciidump", 0), 0u) << out;
  EXPECT_NE(out.find("\r\rAvailable clients are...\reventJournal\r-"), std::string::npos) << out;
}

TEST_F(Cmd596Test, DumpsStreamTheWholeRegion) {
  uint32_t size = 0;
  uint32_t zeroed = 0;
  auto* data = static_cast<uint8_t*>(sys_ClientDataFind(SYS_EVENT_JOURNAL, &size, &zeroed));
  ASSERT_EQ(size, SYS_EVENT_JOURNAL_SIZE);
  const std::string head = "Client 'eventJournal' was zeroed on boot.";
  std::string hex = Run("hexdump eventJournal");
  ASSERT_EQ(hex.rfind(head, 0), 0u) << hex;
  ASSERT_EQ(hex.substr(hex.size() - 2), "\r-");
  hex = hex.substr(head.size(), hex.size() - head.size() - 2);
  ASSERT_EQ(hex.size(), 2 * size) << "a long dump arrives in several parts, none lost";
  char expect[3];
  snprintf(expect, sizeof expect, "%02x", data[5]);
  EXPECT_EQ(hex.substr(10, 2), expect);

  const std::string ascii = Run("asciidump eventJournal");
  EXPECT_EQ(ascii.size(), head.size() + size + 2);
}

TEST_F(Cmd596Test, InvalidateMarksRegionAndAllMarksWipe) {
  EXPECT_EQ(Run("invalidate eventJournal"),
            "Client 'eventJournal' has been invalidated, will be zeroed on next boot.\r-");
  EXPECT_EQ(Run("invalidate all"), "Marked all client data for wipe at next boot\r-");
}

}  // namespace
