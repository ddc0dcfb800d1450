// Console transport and replies on the booted tasks, with the console on
// port 0 of the UART model: what a terminal sees for the bytes it sends,
// the reply texts by kind and status, the pump's pacing of long replies
// against the port's transmit space, and the reply and admission hooks.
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
#include "core/power_down.h"
#include "core/reboot.h"
#include "core/startup.h"
#include "core/task.h"
#include "drivers/uart.h"
#include "platform/board/board.h"
#include "platform/board/serial_block.h"
#include "platform/testkit/testkit.h"
#include "p25/diag/test_commands.h"
#include "test_console/client_data_console.h"
#include "test_console/command_tables.h"
#include "test_console/console_dispatch.h"
#include "test_console/console_transport_test_hooks.h"
#include "test_console/console_transport.h"
#include "test_console/sidata_table.h"
#include "test_console/test_mode_table.h"
#include "tests/core/boot_fixture.h"
#include "tests/core/heap_leak_fixture.h"
#include "tests/test_console/console_port.h"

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
    console_port::Attach();
    g_parts.clear();
    g_part_contexts.clear();
    cctm_SetOutputSink(Collect, nullptr);
    tk::ClearLogs();
    HeapMark();
  }
  void TearDown() override {
    cctm_SetOutputSink(nullptr, nullptr);
    board_SerialSetInstant(true);
    HeapLeakTest::TearDown();
  }
};

// Runs fn in a task's own context, then lets the machine settle.
std::function<void()> g_in_task;
void RunInTaskCall(void*) { g_in_task(); }
void RunInTask(uint32_t task, std::function<void()> fn, uint64_t ms = 50) {
  g_in_task = std::move(fn);
  sys_PostCallNoArgs(task, RunInTaskCall);
  tk::RunFor(ms);
}

// ---- Line assembly on the port ---------------------------------------------------------

TEST_F(ConsoleTransportTest, AttachPromptsAndSetsTheBootLetterOfItsPort) {
  struct Case {
    uint8_t port;
    char letter;
  };
  io_PortPostEvent(0);  // back to the default owner, to be given again below
  tk::RunFor(20);
  EXPECT_EQ(cctm_ConsolePortGet(), nullptr);
  for (const Case& c : {Case{1, 'B'}, Case{2, 'C'}, Case{0, 'A'}}) {
    SCOPED_TRACE(c.port);
    io_PortPostAssign(c.port, IO_PORT_OWNER_CONSOLE, &cctm_PortOps);
    tk::RunFor(20);
    EXPECT_EQ(sys_NextBootLetter(), c.letter);
    EXPECT_EQ(cctm_ConsoleRecordForTest()->port, c.port);
    EXPECT_EQ(cctm_ConsoleRecordForTest()->line_state, uint32_t{CCTM_LINE_ACCEPTING});
    if (c.port != 0) {
      io_PortPostEvent(c.port);  // released: its device closed, the console detached
      tk::RunFor(20);
      EXPECT_EQ(cctm_ConsolePortGet(), nullptr);
      EXPECT_EQ(cctm_ConsoleRecordForTest()->port, CCTM_PORT_NONE);
    }
  }
  EXPECT_EQ(console_port::Take(), "\r-") << "port 0's line sees its own attach";
  HeapMark();  // UART channels 1 and 2 keep what their first open allocated
}

TEST_F(ConsoleTransportTest, ChunksBecomeLinesAndAnswers) {
  const std::string k360(360, 'a');
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // each typed on its own, 50 ms apart
    std::string want;                 // all the port received
    uint32_t state;                   // the line state afterwards
  };
  path_PowerEventDisable(1);  // the caret case would restart the radio
  const Case cases[] = {
      {"CR alone", {"\r"}, "\r-", CCTM_LINE_ACCEPTING},
      {"backspace on an empty line", {"\b\b820\r"}, "Command Not Implemented; Parameters: <none>\r-",
       CCTM_LINE_ACCEPTING},
      {"backspace removes the last character", {"8200\b 5\r"}, "Command Not Implemented; Parameters: 5 \r-",
       CCTM_LINE_ACCEPTING},
      {"line in pieces", {"82", "0 7", "\r"}, "Command Not Implemented; Parameters: 7 \r-", CCTM_LINE_ACCEPTING},
      {"360 characters are a line", {k360 + "\r"}, "{C01}\r-", CCTM_LINE_ACCEPTING},
      {"361st byte, CR in the same chunk", {k360 + "a\r"}, "", CCTM_LINE_OVERFLOW},
      {"361st byte is a backspace", {k360 + "\b\r"}, "", CCTM_LINE_OVERFLOW},
      {"overflow ends at a later CR", {k360 + "a\r", "xyz", "\r"}, "{C03}\r-", CCTM_LINE_ACCEPTING},
      {"only the first line of a chunk", {"820\r20\r"}, "Command Not Implemented; Parameters: <none>\r-",
       CCTM_LINE_ACCEPTING},
      {"unknown line", {"abc\r"}, "{C01}\r-", CCTM_LINE_ACCEPTING},
      {"parameters not accepted", {"33 1 2 3\r"}, "{C02}\r-", CCTM_LINE_ACCEPTING},
      {"caret is a character of the line", {"^\r"}, "{C01}\r-", CCTM_LINE_ACCEPTING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& chunk : c.chunks) console_port::Type(chunk);
    EXPECT_EQ(console_port::Take(), c.want);
    EXPECT_EQ(cctm_ConsoleRecordForTest()->line_state, c.state);
    if (c.state == CCTM_LINE_OVERFLOW) {
      console_port::Type("\r");
      EXPECT_EQ(console_port::Take(), "{C03}\r-");
    }
  }
}

// Bytes read while a command is served are dropped: the admission hook runs
// inside the dispatch of a parsed line, while the line is busy.
uint32_t g_busy_result;
uint32_t g_busy_state;
bool AssembleWhileBusy(uint32_t) {
  ConsoleCommand command;
  uint32_t status = 0;
  g_busy_result = cctm_LineAssemble(4, "21\r\r", &command, &status);
  g_busy_state = cctm_ConsoleRecordForTest()->line_state;
  return true;
}

TEST_F(ConsoleTransportTest, BytesWhileBusyAreDropped) {
  RunInTask(TASK_PERS, [] { cctm_SetAdmissionHook(AssembleWhileBusy); });
  console_port::Type("820\r");
  EXPECT_EQ(g_busy_result, uint32_t{CCTM_ASSEMBLE_NOTHING});
  EXPECT_EQ(g_busy_state, uint32_t{CCTM_LINE_BUSY});
  EXPECT_EQ(console_port::Take(), "Command Not Implemented; Parameters: <none>\r-");
  console_port::Type("\r");
  EXPECT_EQ(console_port::Take(), "\r-") << "nothing of 21 was kept";
}

// A caret asks for the one-time power event even among the bytes after a
// line's CR, which line assembly discards.
TEST_F(ConsoleTransportTest, CaretAsksForThePowerEventEvenInDiscardedBytes) {
  path_PowerDownTestReset();
  console_port::Type("820\r^", 5);
  EXPECT_EQ(path_PowerEventSent(), 1u);
  HeapMark();  // the power-down that follows holds its blocks
}

// ---- Replies -----------------------------------------------------------------------------

TEST_F(ConsoleTransportTest, ThreeLinesArriveAsThreePartsWithThePromptAfterTheLast) {
  static const char* const kLines[] = {"one", "two", "three"};
  RunInTask(TASK_CP, [] { cctm_PrintLines(9, kLines, 3); });
  EXPECT_EQ(g_parts, (Parts{"one\r", "two\r", "three\r-"}));
  for (uint32_t ctx : g_part_contexts) EXPECT_EQ(ctx, uint32_t{TASK_PERS});
  EXPECT_EQ(console_port::Take(), "one\rtwo\rthree\r-");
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
  EXPECT_EQ(g_parts, (Parts{"head", " 0\r", " 1\r", " 2\r-"}));
  ASSERT_EQ(g_counting.made, 3u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(g_counting.contexts[i], uint32_t{TASK_HAL});
}

TEST_F(ConsoleTransportTest, RepliesAreFormattedByKindAndStatus) {
  struct Case {
    const char* name;
    uint32_t status;
    uint8_t final;
    std::function<void(CmdValue*)> fill;
    std::string want;
  };
  const auto ints = [](std::initializer_list<int32_t> list) {
    return [xs = std::vector<int32_t>(list)](CmdValue* v) {
      cctm_ValueInit(v, sidata_FLAVOUR_INT_32S);
      for (int32_t x : xs) cctm_IntListAppend(v, x);
    };
  };
  const auto bytes = [](std::initializer_list<uint8_t> list) {
    return [xs = std::vector<uint8_t>(list)](CmdValue* v) {
      cctm_ValueInit(v, sidata_FLAVOUR_INT_8U);
      for (uint8_t x : xs) cctm_ByteListAppend(v, x);
    };
  };
  const auto text = [](const char* t) { return [t](CmdValue* v) { cctm_TextSet(v, t); }; };
  const auto none = [](CmdValue*) {};
  const Case cases[] = {
      {"none", 0, 1, none, "\r-"},
      {"none, not final", 0, 0, none, ""},
      {"ints", 0, 1, ints({3, -4}), " 3\r -4\r-"},
      {"ints at the ends", 0, 1, ints({0, -7, INT32_MIN}), " 0\r -7\r -2147483648\r-"},
      {"ints, not final", 0, 0, ints({0, INT32_MIN}), " 0\r -2147483648\r"},
      {"uints", 0, 1,
       [](CmdValue* v) {
         cctm_ValueInit(v, sidata_FLAVOUR_INT_32U);
         cctm_UIntListAppend(v, 4294967295u);
       },
       " 4294967295\r-"},
      {"uint, not final", 0, 0,
       [](CmdValue* v) {
         cctm_ValueInit(v, sidata_FLAVOUR_INT_32U);
         cctm_UIntListAppend(v, 4294967295u);
       },
       " 4294967295\r"},
      {"uints, not final", 0, 0, [](CmdValue* v) { cctm_ValueInit(v, sidata_FLAVOUR_INT_32U); }, ""},
      {"bytes", 0, 1, bytes({0x0A, 0xFF}), "0AFF\r-"},
      {"bytes, not final", 0, 0, bytes({0x00, 0x0F, 0xA5}), "000FA5\r"},
      {"text", 0, 1, text("ok"), "ok\r-"},
      {"text with line ends", 0, 1, text("a\r\nb\nc"), "a\rb\rc\r-"},
      {"text ending in CR", 0, 1, text("ok\r"), "ok\r-"},
      {"text ending in LF, not final", 0, 0, text("x\n"), "x\r"},
      {"text, not final", 0, 0, text("text"), "text\r"},
      {"empty text", 0, 1, text(""), "\r-"},
      {"status 2", 2, 1, text("hidden"), "{C01}\r-"},
      {"status 3", 3, 1, none, "{C02}\r-"},
      {"status 4", 4, 1, none, "{C03}\r-"},
      {"status 5", 5, 1, none, "{C04}\r-"},
      {"status 6", 6, 1, none, "{C05}\r-"},
      {"status 7, not final", 7, 0, ints({1}), "{C06}\r-"},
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
    EXPECT_EQ(g_parts, c.want.empty() ? Parts{} : Parts{c.want});
    EXPECT_EQ(console_port::Take(), c.want);
  }
  EXPECT_TRUE(tk::Logs().empty());
}

// Only the firmware's own handlers make replies: a reply that breaks the
// handler contract stops the radio.
TEST_F(ConsoleTransportTest, RepliesOutsideTheContractStop) {
  struct Case {
    const char* name;
    uint32_t status;
    std::function<void(CmdValue*)> fill;
    uint32_t info1;
    uint32_t info2;
  };
  const Case cases[] = {
      {"invalid", 0, [](CmdValue* v) { cctm_ValueInit(v, 0); }, 0, 0x31},
      {"prefixed", 0,
       [](CmdValue* v) {
         cctm_ValueInit(v, 6);
         cctm_PrefixedAppend(v, -3);
       },
       6, 0x31},
      {"pair", 0,
       [](CmdValue* v) {
         cctm_ValueInit(v, 7);
         cctm_PairSetText(v, "name", 4);
       },
       7, 0x31},
      {"command line", 0, [](CmdValue* v) { cctm_ValueFromCommandLine("  set\tvolume  7 ", v); }, 8, 0x31},
      {"pending", 1, [](CmdValue* v) { cctm_TextSet(v, "hidden"); }, 1, 0x31},
      {"status 8", 8, [](CmdValue*) {}, 8, 0x31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleReplyMessage m{};
    m.head = {sizeof m, CCTM_MSG_REPLY, MSG_KIND_PLAIN};
    cctm_ReplyInit(&m.body, 0x31);
    m.body.status = c.status;
    c.fill(&m.body.value);
    EXPECT_FATAL(cctm_ReplyDeliver(&m.head), c.info1, c.info2);
  }
}

TEST_F(ConsoleTransportTest, PrintedNumbersAndTextsCarryNoPrompt) {
  RunInTask(TASK_CP, [] {
    cctm_PrintNumber(3, -42);
    cctm_PrintText(3, "text");
  });
  EXPECT_EQ(g_parts, (Parts{" -42\r", "text\r"}));
}

// Regression: each printed line is one message to the PERS task, and a line
// that found the ring full stopped the radio in the kernel's send (link
// logging under heavy air traffic). Lines that find the ring short of the
// room kept for other senders are dropped and counted; the next line that
// gets through is preceded by the count.
TEST_F(ConsoleTransportTest, PrintFloodDropsLinesAndSaysHowMany) {
  cctm_ConsoleDetach();  // the sink alone: the port would cut the flood too
  constexpr size_t kLines = 200;  // far more replies than the PERS ring holds
  for (size_t i = 0; i < kLines; ++i) cctm_PrintText(3, ("line " + std::to_string(i)).c_str());
  tk::RunFor(50);
  const size_t through = g_parts.size();
  ASSERT_GT(through, 0u);
  ASSERT_LT(through, kLines);
  for (size_t i = 0; i < through; ++i) EXPECT_EQ(g_parts[i], "line " + std::to_string(i) + "\r");
  g_parts.clear();
  cctm_PrintNumber(3, 7);
  tk::RunFor(10);
  EXPECT_EQ(g_parts, (Parts{"[" + std::to_string(kLines - through) + " console lines dropped]\r", " 7\r"}));
  g_parts.clear();
  cctm_PrintNumber(3, 8);
  tk::RunFor(10);
  EXPECT_EQ(g_parts, Parts{" 8\r"}) << "the count is said once";
}

// Regression: unsolicited output larger than the port's free transmit space
// was to be written whole or stop the radio. It is cut to what fits; the
// bytes dropped are counted and the cut text is logged once.
std::string g_cut_fill;
uint16_t g_cut_space;
TEST_F(ConsoleTransportTest, TextLargerThanTheFreeSpaceIsCutAndCounted) {
  tk::RunFor(3000);  // the start's last blocks are freed within the run below
  HeapMark();
  board_SerialSetInstant(false);
  RunInTask(TASK_PERS, [] {
    IoDevice* d = cctm_ConsolePortGet();
    g_cut_fill.assign(io_DevGetTxSpace(d), 'f');
    cctm_ConsoleWrite(g_cut_fill.data(), static_cast<uint16_t>(g_cut_fill.size()));
    g_cut_space = io_DevGetTxSpace(d);
    const std::string text(g_cut_space + 150u, 'x');
    cctm_ConsoleWrite(text.data(), static_cast<uint16_t>(text.size()));
  }, 1);
  EXPECT_EQ(cctm_ConsoleDroppedForTest(), 150u);
  EXPECT_EQ(tk::LogCount(CCTM_LOG_WRITE_CUT), 1u);
  tk::RunFor(3000);
  EXPECT_EQ(console_port::Take(), g_cut_fill + std::string(g_cut_space, 'x'));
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
  const Case cases[] = {{"set 7", "volume=7 id=310\r-"}, {"get", "{C01}\r-"}, {"set 1 2", "{C01}\r-"}};
  for (const Case& c : cases) {
    g_parts.clear();
    command.id = 310;
    cctm_ValueFromCommandLine(c.line, &command.params);
    RunInTask(TASK_PERS, [] { cctm_CommandRun(VolumeHandler, &command); });
    EXPECT_EQ(g_parts, Parts{c.want}) << c.line;
  }
}

// "Command Not Implemented" lists integer parameters, negatives by their
// magnitude, and is cut at the 340 characters a text holds.
TEST_F(ConsoleTransportTest, ParameterPrintListsIntegersAndIsCut) {
  static ConsoleCommand command;
  struct Case {
    std::vector<int32_t> ints;
    std::string want;
  };
  const std::string head = "Command Not Implemented; Parameters: ";
  std::string many = head;
  for (int i = 0; i < 32; i++) many += "-2147483648 ";
  many.resize(340);
  const Case cases[] = {
      {{}, head + "<none>\r-"},
      {{-3, 0, 2147483647, INT32_MIN}, head + "-3 0 2147483647 -2147483648 \r-"},
      {std::vector<int32_t>(32, INT32_MIN), many + "\r-"},
  };
  for (const Case& c : cases) {
    command.id = 66;
    cctm_ValueInit(&command.params, c.ints.empty() ? sidata_FLAVOUR_NONE : sidata_FLAVOUR_INT_32S);
    for (int32_t v : c.ints) cctm_IntListAppend(&command.params, v);
    g_parts.clear();
    RunInTask(TASK_PERS, [] { cctm_CommandRun(cctm_ParameterPrint, &command); });
    EXPECT_EQ(g_parts, Parts{c.want});
  }
}

// Every typed command is in one handler table: the sidata table (PERS) or
// the test-mode table (CP), except 820, which no handler serves.
TEST_F(ConsoleTransportTest, HandlerTablesCoverTheCommandList) {
  size_t sidata_count = 0;
  size_t test_count = 0;
  const ConsoleHandlerRow* sidata = cctm_SidataRows(&sidata_count);
  const ConsoleHandlerRow* test = cctm_TestModeRows(&test_count);
  EXPECT_EQ(sidata_count, 37u);
  for (const ConsoleNumberRow* n = kConsoleNumbers; n->id != 0; n++) {
    size_t tables = 0;
    for (size_t i = 0; i < sidata_count; i++) tables += sidata[i].id == n->id;
    for (size_t i = 0; i < test_count; i++) tables += test[i].id == n->id;
    EXPECT_EQ(tables, n->number == 820 ? 0u : 1u) << n->number;
  }
  EXPECT_EQ(cctm_SidataHandler(cctm_IdOfNumber(596)), cctm_Cmd596);
  EXPECT_EQ(cctm_TestModeHandler(cctm_IdOfNumber(702)), cctm_Cmd702);
  EXPECT_EQ(cctm_TestModeHandler(cctm_IdOfNumber(820)), nullptr);
}

// A command line crosses to CP by value: its tokens are found again in the
// copy the handler gets (a byte-wise copy's pointers lead to the sender's).
TEST_F(ConsoleTransportTest, CommandLineCrossesToCpByValue) {
  ConsoleCommand sent{};
  sent.id = 60;
  cctm_ValueFromCommandLine(" set 9", &sent.params);
  ConsoleCommand copy;
  memcpy(static_cast<void*>(&copy), &sent, sizeof copy);
  memset(static_cast<void*>(&sent), 0x5A, sizeof sent);
  cctm_CommandLineRebase(&copy.params);
  ASSERT_EQ(cctm_TokenCount(&copy.params), 2u);
  EXPECT_STREQ(cctm_TokenGet(&copy.params, 0), "set");
  EXPECT_STREQ(cctm_TokenGet(&copy.params, 1), "9");

  // Through the console: the clock command (151) runs on CP with its line.
  console_port::Type("151 2031-02-28 23:59:59\r");
  EXPECT_EQ(console_port::Take(), "\r-");
  console_port::Type("151\r");
  EXPECT_EQ(console_port::Take(), "2031-02-28 23:59:59\r-");
}

TEST_F(ConsoleTransportTest, MissingContinuationStops) {
  const ConsoleContinuationRecord record = {TASK_HAL, nullptr, nullptr, 0x55};
  EXPECT_FATAL(cctm_ContinuationRun(&record), 0x55u, 0u);
}

TEST_F(ConsoleTransportTest, ReplyOfTheWrongSizeIsReportedAndDropped) {
  sys_SendEvent(TASK_PERS, CCTM_MSG_REPLY, 1);  // a 12-byte message
  tk::RunFor(10);
  EXPECT_TRUE(g_parts.empty());
  EXPECT_EQ(tk::LogCount(CCTM_LOG_REPLY_SIZE), 1u);
}

// ---- Pacing ---------------------------------------------------------------------------------

// Three parts, each made where the continuation was armed (HAL).
struct PartCursor {
  uint32_t made;
  uint32_t contexts[4];
};
PartCursor g_three;
void ContinueThree(ConsoleReply* body, void* arg) {
  auto* c = static_cast<PartCursor*>(arg);
  c->contexts[c->made] = sys_CurrentContextId();
  c->made++;
  cctm_TextFormat(&body->value, "part %u\r", static_cast<unsigned>(c->made));
  if (c->made < 3) cctm_ReplySetContinuation(body, ContinueThree, c);
}
void ThreePartHandler(ConsoleCommand*, ConsoleReply* reply) {
  cctm_TextSet(&reply->value, "head\r");
  cctm_ReplySetContinuation(reply, ContinueThree, &g_three);
}

TEST_F(ConsoleTransportTest, PumpWaitsForSpaceAndHoldsInputBack) {
  tk::RunFor(3000);  // the start's last blocks are freed within the run below
  HeapMark();
  board_SerialSetInstant(false);  // 19200 baud: about 0.52 ms a byte
  static const std::string fill(IO_UART_TX_SIZE, 'f');  // the space left is less than 500
  RunInTask(TASK_PERS, [] { cctm_ConsoleWrite(fill.data(), static_cast<uint16_t>(fill.size())); }, 1);
  g_three = {};
  static ConsoleCommand command;
  command = ConsoleCommand{};
  command.id = 0x44;
  cctm_ValueInit(&command.params, sidata_FLAVOUR_NONE);
  RunInTask(TASK_HAL, [] { cctm_CommandRun(ThreePartHandler, &command); }, 5);
  static const char* const kLines[] = {"l1", "l2"};
  RunInTask(TASK_CP, [] { cctm_PrintLines(0x45, kLines, 2); }, 5);
  console_port::Type("820\r", 5);
  EXPECT_EQ(g_three.made, 0u) << "no part before 500 bytes are free";
  EXPECT_EQ(cctm_ConsoleRecordForTest()->tx_wait, 1u);
  EXPECT_EQ(io_DevGetRxCount(cctm_ConsolePortGet()), 4u) << "typed bytes stay in the port";
  EXPECT_EQ(cctm_ContinuationQueuedForTest(), 1u);

  tk::RunFor(3000);
  ASSERT_EQ(g_three.made, 3u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(g_three.contexts[i], uint32_t{TASK_HAL});
  EXPECT_EQ(g_parts, (Parts{"head\r", "part 1\r", "part 2\r", "part 3\r-", "l1\r", "l2\r-",
                            "Command Not Implemented; Parameters: <none>\r-"}));
  EXPECT_EQ(console_port::Take(),
            fill + "head\rpart 1\rpart 2\rpart 3\r-l1\rl2\r-Command Not Implemented; Parameters: <none>\r-");
  EXPECT_EQ(cctm_ConsoleRecordForTest()->tx_wait, 0u);
}

TEST_F(ConsoleTransportTest, SecondContinuationOfTheStreamingCommandStops) {
  ConsoleReplyMessage m{};
  m.head = {sizeof m, CCTM_MSG_REPLY, MSG_KIND_PLAIN};
  cctm_ReplyInit(&m.body, 0x66);
  cctm_TextSet(&m.body.value, "a");
  cctm_ReplySetContinuation(&m.body, ContinueThree, &g_three);
  cctm_ConsoleDetach();  // the pump does not post: the first stays pending
  cctm_ReplyDeliver(&m.head);
  EXPECT_FATAL(cctm_ReplyDeliver(&m.head), 0x66u, 0x66u);
}

// ---- Hooks ---------------------------------------------------------------------------------

std::vector<std::string> g_hooked;
void Hook(ConsoleReply* reply) {
  g_hooked.push_back(std::to_string(reply->command_id) + ":" + std::to_string(reply->status) + ":" +
                     (reply->value.kind == sidata_FLAVOUR_STRING ? reply->value.u.text : ""));
}

TEST_F(ConsoleTransportTest, ReplyHookTakesEveryReplyAndThePortGetsNothing) {
  g_hooked.clear();
  RunInTask(TASK_PERS, [] { cctm_SetReplyHook(Hook); });
  console_port::Type("820 5\r");
  RunInTask(TASK_CP, [] { cctm_PrintText(3, "report"); });
  EXPECT_EQ(g_hooked, (std::vector<std::string>{"240:0:Command Not Implemented; Parameters: 5 ", "3:0:report"}));
  EXPECT_EQ(console_port::Take(), "");
  RunInTask(TASK_PERS, [] { cctm_SetReplyHook(nullptr); });
  RunInTask(TASK_CP, [] { cctm_PrintText(3, "after"); });
  EXPECT_EQ(console_port::Take(), "after\r");
}

bool RefuseAll(uint32_t) { return false; }
bool AdmitAll(uint32_t) { return true; }

TEST_F(ConsoleTransportTest, AdmissionHookRefusesWhicheverTableServes) {
  RunInTask(TASK_PERS, [] { cctm_SetAdmissionHook(RefuseAll); });
  console_port::Type("596\r");  // sidata (PERS)
  console_port::Type("820\r");  // no handler (CP)
  console_port::Type("702\r");  // test mode (CP)
  EXPECT_EQ(console_port::Take(), "{C03}\r-{C03}\r-{C03}\r-");
  RunInTask(TASK_PERS, [] { cctm_SetAdmissionHook(AdmitAll); });
  EXPECT_EQ(tk::LogCount(CCTM_LOG_ADMISSION_HOOK), 1u) << "a different hook over an installed one";
  console_port::Type("820\r");
  EXPECT_EQ(console_port::Take(), "Command Not Implemented; Parameters: <none>\r-");
  RunInTask(TASK_PERS, [] { cctm_SetAdmissionHook(nullptr); });
}

}  // namespace
