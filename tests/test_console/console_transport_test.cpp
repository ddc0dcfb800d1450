// Console transport on the booted tasks: each reply becomes one output part,
// formatted by kind or as a status text, final parts end in CR and the
// prompt, and continuations make further parts in their owner's task.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cmd_value.h"
#include "core/console_reply.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/startup.h"
#include "core/task.h"
#include "platform/board/board.h"
#include "platform/testkit/testkit.h"
#include "test_console/console_transport.h"
#include "tests/core/boot_fixture.h"
#include "tests/core/heap_leak_fixture.h"

namespace {

using Parts = std::vector<std::string>;

Parts g_parts;
std::vector<uint32_t> g_part_contexts;

void Collect(const char* bytes, uint32_t length, void*) {
  g_parts.emplace_back(bytes, length);
  g_part_contexts.push_back(sys_CurrentContextId());
}

// Every reply and argument block is released.
class ConsoleTransportTest : public HeapLeakTest<BootedTest> {
 protected:
  void SetUp() override {
    HeapLeakTest::SetUp();
    tk::RunFor(300);  // past the last start-up steps, which still free heap blocks
    g_parts.clear();
    g_part_contexts.clear();
    cctm_SetOutputSink(Collect, nullptr);
    HeapMark();
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    HeapLeakTest::TearDown();
  }
};

// Runs fn in a task's own context, then lets the machine settle.
std::function<void()> g_in_task;
void RunInTaskCall(void*) { g_in_task(); }
void RunInTask(uint32_t task, std::function<void()> fn) {
  g_in_task = std::move(fn);
  sys_PostCallNoArgs(task, RunInTaskCall);
  tk::RunFor(50);
}

TEST_F(ConsoleTransportTest, ThreeLinesArriveAsThreePartsWithThePromptAfterTheLast) {
  static const char* const kLines[] = {"one", "two", "three"};
  RunInTask(TASK_CP, [] { cctm_PrintLines(9, kLines, 3); });
  EXPECT_EQ(g_parts, (Parts{"one\r", "two\r", "three\r\r> "}));
  for (uint32_t ctx : g_part_contexts) EXPECT_EQ(ctx, uint32_t{TASK_PERS});
}

// A continuation that records where it runs and stops after three parts.
struct CountingCursor {
  uint32_t made;
  uint32_t contexts[8];
};
CountingCursor g_counting;
void ContinueCounting(ConsoleReply* body, void* arg) {
  auto* c = static_cast<CountingCursor*>(arg);
  c->contexts[c->made] = sys_CurrentContextId();
  cctm_ValueInit(&body->value, sidata_FLAVOUR_INT_32U);
  cctm_UIntListAppend(&body->value, c->made);
  EXPECT_EQ(body->command_id, 0x77u);  // a fresh reply for the same command
  if (++c->made < 3) cctm_ReplySetContinuation(body, ContinueCounting, c);
}

TEST_F(ConsoleTransportTest, ContinuationRunsInTheTaskThatArmedIt) {
  g_counting = {};
  RunInTask(TASK_HAL, [] {
    ConsoleReplyMessage* m = cctm_ReplyCreate(0x77);
    cctm_TextSet(&m->body.value, "head");
    cctm_ReplySetContinuation(&m->body, ContinueCounting, &g_counting);
    cctm_ReplySend(m);
  });
  EXPECT_EQ(g_parts, (Parts{"head", "0", "1", "2\r> "}));
  ASSERT_EQ(g_counting.made, 3u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(g_counting.contexts[i], uint32_t{TASK_HAL});
}

TEST_F(ConsoleTransportTest, PartsAreFormattedByKindAndStatus) {
  struct Case {
    const char* name;
    uint32_t status;
    uint8_t final;
    std::function<void(CmdValue*)> fill;
    std::string want;
  };
  const Case cases[] = {
      {"none", 0, 1, [](CmdValue*) {}, "\r> "},
      {"invalid", 0, 1, [](CmdValue* v) { cctm_ValueInit(v, 0); }, "\r> "},
      {"ints", 0, 1,
       [](CmdValue* v) {
         cctm_ValueInit(v, 2);
         for (int32_t x : {0, -7, INT32_MIN}) cctm_IntListAppend(v, x);
       },
       "0 -7 -2147483648\r> "},
      {"uints", 0, 0,
       [](CmdValue* v) {
         cctm_ValueInit(v, 3);
         cctm_UIntListAppend(v, 4294967295u);
       },
       "4294967295"},
      {"bytes", 0, 1,
       [](CmdValue* v) {
         cctm_ValueInit(v, 4);
         for (uint8_t b : {0x00, 0x0F, 0xA5}) cctm_ByteListAppend(v, b);
       },
       "00 0F A5\r> "},
      {"text", 0, 1, [](CmdValue* v) { cctm_TextSet(v, "ok"); }, "ok\r> "},
      {"prefixed", 0, 1,
       [](CmdValue* v) {
         cctm_ValueInit(v, 6);
         cctm_PrefixedAppend(v, -3);
         cctm_PrefixedAppend(v, 4);
       },
       "65535 -3 4\r> "},
      {"pair", 0, 1,
       [](CmdValue* v) {
         cctm_ValueInit(v, 7);
         cctm_PairSetFirst(v, 2);
         cctm_PairSetText(v, "name", 4);
       },
       "2 -1 name\r> "},
      {"command line", 0, 1, [](CmdValue* v) { cctm_ValueFromCommandLine("  set\tvolume  7 ", v); },
       "set volume 7\r> "},
      {"pending", 1, 1, [](CmdValue* v) { cctm_TextSet(v, "hidden"); }, "\r> "},
      {"status 2", 2, 1, [](CmdValue* v) { cctm_TextSet(v, "hidden"); }, "{C01}\r> "},
      {"status 3", 3, 1, [](CmdValue*) {}, "{C02}\r> "},
      {"status 4", 4, 1, [](CmdValue*) {}, "{C03}\r> "},
      {"status 5", 5, 1, [](CmdValue*) {}, "{C04}\r> "},
      {"status 6", 6, 1, [](CmdValue*) {}, "{C05}\r> "},
      {"status 7", 7, 0, [](CmdValue*) {}, "{C06}"},
      {"status 8", 8, 1, [](CmdValue*) {}, "\r> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_parts.clear();
    ConsoleReplyMessage* m = cctm_ReplyCreate(1);
    m->body.status = c.status;
    m->body.final = c.final;
    c.fill(&m->body.value);
    cctm_ReplySend(m);  // the test body posts like any thread that is no task
    tk::RunFor(10);
    EXPECT_EQ(g_parts, Parts{c.want});
  }
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(ConsoleTransportTest, PrintedNumbersAndTextsCarryNoPrompt) {
  RunInTask(TASK_CP, [] {
    cctm_PrintNumber(3, -42);
    cctm_PrintText(3, "text");
  });
  EXPECT_EQ(g_parts, (Parts{"-42", "text"}));
}

// Regression: each printed line is one message to the PERS task, and a line
// that found the ring full stopped the radio in the kernel's send (link
// logging under heavy air traffic). Lines that find the ring short of the
// room kept for other senders are dropped and counted; the next line that
// gets through is preceded by the count.
TEST_F(ConsoleTransportTest, PrintFloodDropsLinesAndSaysHowMany) {
  constexpr size_t kLines = 200;  // far more replies than the PERS ring holds
  for (size_t i = 0; i < kLines; ++i) cctm_PrintText(3, ("line " + std::to_string(i)).c_str());
  tk::RunFor(50);
  const size_t through = g_parts.size();
  ASSERT_GT(through, 0u);
  ASSERT_LT(through, kLines);
  for (size_t i = 0; i < through; ++i) EXPECT_EQ(g_parts[i], "line " + std::to_string(i));
  g_parts.clear();
  cctm_PrintNumber(3, 7);
  tk::RunFor(10);
  EXPECT_EQ(g_parts, (Parts{"[" + std::to_string(kLines - through) + " console lines dropped]", "7"}));
  g_parts.clear();
  cctm_PrintNumber(3, 8);
  tk::RunFor(10);
  EXPECT_EQ(g_parts, Parts{"8"}) << "the count is said once";
}

// A handler reads its command's parameters and answers in the reply it is given.
void VolumeHandler(ConsoleCommand* command, ConsoleReply* reply) {
  static const char* const kKeywords[] = {"get", "set", nullptr};
  if (!cctm_ValueKindIs(&command->params, sidata_FLAVOUR_COMMAND_LINE) ||
      cctm_TokenMatch(&command->params, kKeywords) != 1 || cctm_TokenCount(&command->params) != 2) {
    reply->status = 2;
    return;
  }
  cctm_TextFormat(&reply->value, "volume=%s id=%u", cctm_TokenGet(&command->params, 1),
                  static_cast<unsigned>(reply->command_id));
}

TEST_F(ConsoleTransportTest, HandlerAnswersInAFreshReplyThatIsSentWhenItReturns) {
  static ConsoleCommand command;  // a kind-8 parameter must stay where it was split
  struct Case {
    const char* line;
    std::string want;
  };
  const Case cases[] = {{"set 7", "volume=7 id=310\r> "}, {"get", "{C01}\r> "}, {"set 1 2", "{C01}\r> "}};
  for (const Case& c : cases) {
    g_parts.clear();
    command.id = 310;
    cctm_ValueFromCommandLine(c.line, &command.params);
    RunInTask(TASK_PERS, [] { cctm_CommandRun(VolumeHandler, &command); });
    EXPECT_EQ(g_parts, Parts{c.want}) << c.line;
  }
}

TEST_F(ConsoleTransportTest, MissingContinuationStops) {
  ConsoleContinueCall call = {nullptr, nullptr, 0x55};
  EXPECT_FATAL(cctm_ReplyContinue(&call), 0x55u, 0u);
}

TEST_F(ConsoleTransportTest, ReplyOfTheWrongSizeIsReportedAndDropped) {
  sys_SendEvent(TASK_PERS, CCTM_MSG_REPLY, 1);  // a 12-byte message
  tk::RunFor(10);
  EXPECT_TRUE(g_parts.empty());
  EXPECT_EQ(tk::LogCount(CCTM_LOG_REPLY_SIZE), 1u);
}

}  // namespace
