// Programmable I/O functions and lines on a booted machine: the line table
// of a plugged codeplug, inputs driven through the I/O port model, outputs
// read back from the driver, and what the PERS task hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packet_data/accessory/acc_connection.h"
#include "core/bitfield.h"
#include "calls/datalink/data_link.h"
#include "core/node_id.h"
#include "drivers/dio.h"
#include "drivers/logical_inputs.h"
#include "drivers/radio_inhibit.h"
#include "drivers/dio_test_hooks.h"
#include "location/loc_pers_reporting.h"
#include "packet_data/pd_pers_services.h"
#include "pers/core/indexed_ops.h"
#include "pers/core/pers_hub.h"
#include "pers/services/io_functions.h"
#include "pers/services/pers_hub_modes.h"
#include "pers/status/request_services.h"
#include "pers/status/status_event.h"
#include "platform/board/io_ports.h"
#include "storage/nv_store.h"
#include "tests/doubles/pers/io_function_taps.h"
#include "tests/packet_data/acc_posts.h"
#include "tests/pers/hub_fixture.h"
#include "trunking/cfg_override_flag.h"

namespace {

// Processor pins no model drives, given to driver lines by the tests.
constexpr uint16_t kPinA = 40, kPinB = 41, kPinC = 42;

}  // namespace

class IoFunctionsTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    pers_IndexedOpRunTap([](uint32_t op, uint8_t asserted, uint16_t a1, uint16_t a2) {
      Calls().push_back("op " + std::to_string(op) + " " + std::to_string(asserted) + " " + std::to_string(a1) + " " +
                        std::to_string(a2));
    });
  }
  void TearDown() override {
    cfg_OverrideFlagTestReset();
    HubTest::TearDown();
  }

  // One record of table 0x37.
  struct Rec {
    uint32_t line, role, direction, level = 0, a1 = 0, a2 = 0, mirror = 0, profile = 0, toggle = 0, kept = 0;
  };
  static Rec Out(uint32_t line, uint32_t function, uint32_t toggle = 0, uint32_t level = 1) {
    return {line, function, IO_DIRECTION_OUTPUT, level, 0, 0, 0, 0, toggle};
  }
  static Rec In(uint32_t line, uint32_t op, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t mirror = 0) {
    return {line, op, IO_DIRECTION_INPUT, 1, a1, a2, mirror};
  }
  // Plugs the records, then runs the start-up's clear and configuration pass.
  static void Configure(const std::vector<Rec>& recs) {
    std::vector<Number> n;
    for (uint16_t r = 0; r < recs.size(); r++) {
      const Rec& x = recs[r];
      const uint32_t values[] = {x.line, x.role, x.direction, x.level, x.a1, x.a2, x.mirror, x.profile, x.toggle, x.kept};
      for (uint32_t f = 0; f < 10; f++) n.push_back({IO_FIELD_LINE + f, r, values[f]});
    }
    // No records: the factory's one unused record stays.
    const FcInstance& one = Plugged({}, n, {}, {{0x37, static_cast<uint16_t>(recs.empty() ? 1 : recs.size())}});
    ASSERT_EQ(BuildCodeplugInstance(1, one), 0u);
    RunOnTask(TASK_PERS, [] {
      pers_IoLinesClear();
      pers_IoOutputsConfigure();
    });
    tk::RunFor(20);
  }
  static void OnPers(std::function<void()> fn) {
    RunOnTask(TASK_PERS, std::move(fn));
    tk::RunFor(20);
  }
  static void SetEx(uint32_t function, uint32_t value, uint32_t explicit_set, uint32_t argument = 0) {
    static uint32_t f, v, e, a;
    f = function, v = value, e = explicit_set, a = argument;
    OnPers([] { pers_IoFunctionSetEx(f, v, e, a); });
  }
  static uint32_t State(uint32_t function) { return pers_IoFunctionOf(function)->state; }
  // A hub message through the dispatcher on the PERS task.
  static void Dispatch(const Msg& m) {
    static Bytes b;
    b = Build(m);
    OnPers([] { pers_IndexedOpDispatch(reinterpret_cast<TaskMessage*>(b.data())); });
  }
  static std::vector<Bytes> Bodies(uint16_t id) {
    std::vector<Bytes> out;
    for (const Heard& h : HeardOf(id)) out.push_back(h.body);
    return out;
  }
  // The operations the dispatcher ran ("op <op> <asserted> <a1> <a2>").
  static std::vector<std::string> Ops() { return CallsOf("op"); }
  static void HoldPin(uint16_t pin, bool level, uint32_t ms) {
    board_IoPinSetInput(pin, level);
    tk::RunFor(ms);
  }
};

// Set and toggle types, explicit or not: the state after each step, and a
// 0x1C9B for each change of a reported function (13, 14) with its bytes.
TEST_F(IoFunctionsTest, SetAndToggleRules) {
  Configure({Out(20, 13, 1), Out(21, 14, 0), Out(24, 3, 1)});
  struct Step {
    uint32_t function, value, explicit_set, state;
  };
  const Step steps[] = {
      {13, 1, 1, 1}, {13, 1, 1, 0},  // explicit 1 twice returns to the first state
      {13, 0, 1, 0}, {13, 1, 0, 1},  // explicit 0 leaves it; not explicit sets
      {13, 1, 0, 1}, {14, 1, 1, 1},  // a set type takes the value, explicit or not
      {14, 0, 0, 0}, {3, 1, 1, 1},   // an unreported toggle function
      {3, 2, 0, 1},                  // a state other than 0 and 1: logged, kept
  };
  for (const Step& s : steps) {
    SetEx(s.function, s.value, s.explicit_set, 7);
    EXPECT_EQ(State(s.function), s.state) << s.function << " " << s.value << " " << s.explicit_set;
  }
  EXPECT_TRUE(tk::Logged(PERS_LOG_IO_STATE));
  const auto reports = Bodies(PERS_MSG_IO_FUNCTION_REPORT);
  ASSERT_EQ(reports.size(), 5u);  // 13: 1, 0, 1; 14: 1, 0
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  // 14 set explicitly to 1: explicit, state 1, argument 7, set flag 1, no name.
  Bytes want(32, 0);
  want[0] = 6, want[1] = 1, want[2] = n, want[3] = p;
  want[7] = 14, want[8] = 1, want[9] = 1, want[10] = 7, want[11] = 1;
  EXPECT_EQ(reports[3], want);
  EXPECT_EQ(reports[4][9], 0) << "the later not-explicit 0";
  EXPECT_EQ(pers_IoLineCount(20), 3u);
  EXPECT_EQ(pers_IoLineCount(24), 1u);
}

// A function without an output line changes nothing; one above 65 from a
// caller traps.
TEST_F(IoFunctionsTest, UnassignedFunctionAndBadNumber) {
  Configure({});
  SetEx(13, 1, 0);
  EXPECT_EQ(State(13), 0u);
  EXPECT_TRUE(Bodies(PERS_MSG_IO_FUNCTION_REPORT).empty());
  EXPECT_FATAL(RunOnTask(TASK_PERS, [] { pers_IoFunctionDrive(66, 1); }), 66, 1);
}

// Both lines of a function named twice are driven at its active levels; the
// pins follow the state.
TEST_F(IoFunctionsTest, SecondOutputLineIsDriven) {
  io_DioTestSetLine(1, kPinA, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  io_DioTestSetLine(5, kPinB, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  Configure({Out(19, 30, 0, 1), Out(23, 30, 0, 0)});
  EXPECT_EQ(pers_IoFunctionOf(30)->line, 19u);
  EXPECT_EQ(pers_IoFunctionOf(30)->second_line, 23u);
  EXPECT_EQ(board_IoPinLatch(kPinA), false) << "driven low at configuration";
  OnPers([] { pers_IoFunctionDrive(30, 1); });
  EXPECT_EQ(board_IoPinLatch(kPinA), true);
  EXPECT_EQ(board_IoPinLatch(kPinB), false) << "active low";
  EXPECT_EQ(io_DioGetOutput(5), 1u);
  OnPers([] { pers_IoFunctionDrive(30, 0); });
  EXPECT_EQ(board_IoPinLatch(kPinA), false);
  EXPECT_EQ(board_IoPinLatch(kPinB), true);
}

// Functions 26..28 on a board line also post the hook event (27: bit 2 of
// the hook flags); on a line the board lacks they do not.
TEST_F(IoFunctionsTest, HookEventsOfFunctions26To28) {
  io_DioTestSetLine(1, kPinA, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  Configure({Out(19, 27), Out(38, 28)});
  OnPers([] { pers_IoFunctionDrive(27, 1); });
  EXPECT_EQ(pers_HookFlags() & 2, 2);
  OnPers([] { pers_IoFunctionDrive(28, 1); });
  EXPECT_EQ(pers_HookFlags() & 4, 0);
  OnPers([] { pers_IoFunctionDrive(27, 0); });
  EXPECT_EQ(pers_HookFlags() & 2, 0);
}

// Before the lacking-line report only the value is kept; the report carries
// it, and every later drive sends 0x1C9D with the state.
TEST_F(IoFunctionsTest, LackingLineReport) {
  Configure({Out(37, 7, 0, 1)});
  OnPers([] { pers_IoFunctionDrive(7, 1); });
  EXPECT_TRUE(Bodies(PERS_MSG_IO_LACKING_VALUE).empty());
  OnPers([] { pers_IoUnassignedReport(); });
  const uint8_t n = sys_LocalNodeId(), p = sys_LocalPortId();
  EXPECT_EQ(Bodies(PERS_MSG_IO_LACKING_LINE),
            (std::vector<Bytes>{{6, 1, n, p, 0, 0, 0, 37, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}}));
  EXPECT_EQ(Bodies(PERS_MSG_IO_LACKING_VALUE), (std::vector<Bytes>{{6, 1, n, p, 0, 0, 0, 37, 1, 0, 0, 0}}));
  OnPers([] { pers_IoFunctionDrive(7, 0); });
  ASSERT_EQ(Bodies(PERS_MSG_IO_LACKING_VALUE).size(), 2u);
  EXPECT_EQ(Bodies(PERS_MSG_IO_LACKING_VALUE)[1][8], 0);
}

// Every line 18..39 has its own counter: one change each, the hook once per
// change; clearing takes counters and hook.
TEST_F(IoFunctionsTest, EveryLineCountsItsOwnChanges) {
  std::vector<Rec> recs;
  for (uint32_t i = 0; i < IO_LINE_COUNT; i++) recs.push_back(Out(IO_LINE_FIRST + i, i));
  Configure(recs);
  static uint32_t hooked;
  hooked = 0;
  pers_IoLineHookPost([] { hooked++; });
  tk::RunFor(20);
  OnPers([] {
    for (uint32_t i = 0; i < IO_LINE_COUNT; i++) pers_IoFunctionDrive(i, 1);
  });
  for (uint32_t line = IO_LINE_FIRST; line <= IO_LINE_LAST; line++) EXPECT_EQ(pers_IoLineCount(line), 1u) << line;
  EXPECT_EQ(hooked, IO_LINE_COUNT);
  OnPers([] { pers_IoLineCountersClear(); });
  OnPers([] { pers_IoFunctionDrive(21, 0); });
  EXPECT_EQ(pers_IoLineCount(IO_LINE_LAST), 1u);
  EXPECT_EQ(pers_IoLineCount(IO_LINE_FIRST), 0u);
  EXPECT_EQ(hooked, IO_LINE_COUNT) << "the hook went with the counters";
}

// An input driven through the port model: after the 20 ms debounce one
// 0x2003 per change with the line's operation and arguments, one count, the
// hook once, the mirrored output following.
TEST_F(IoFunctionsTest, InputChangePostsOneOperation) {
  io_DioTestSetLine(1, kPinA, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
  io_DioTestSetLine(5, kPinB, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  Configure({In(19, 9, 300, 2, 23), Out(23, 40)});
  OnPers([] { pers_IoFunctionsRefresh(); });
  ASSERT_EQ(Bodies(PERS_MSG_IO_OPERATION).size(), 1u) << "the start-up refresh of an inactive line";
  Pers().clear();
  Calls().clear();
  static uint32_t hooked;
  hooked = 0;
  pers_IoLineHookPost([] { hooked++; });
  const uint32_t before = pers_IoLineCount(19);
  HoldPin(kPinA, true, 100);
  EXPECT_EQ(Bodies(PERS_MSG_IO_OPERATION), (std::vector<Bytes>{{0, 0, 0, 9, 1, 0, 0x01, 0x2C, 0, 2, 0, 0}}));
  EXPECT_EQ(pers_IoLineCount(19), before + 1);
  EXPECT_EQ(hooked, 1u);
  EXPECT_EQ(board_IoPinLatch(kPinB), true) << "the mirror";
  EXPECT_EQ(Ops(), (std::vector<std::string>{"op 9 1 300 2"}));
  HoldPin(kPinA, false, 100);
  ASSERT_EQ(Bodies(PERS_MSG_IO_OPERATION).size(), 2u);
  EXPECT_EQ(Bodies(PERS_MSG_IO_OPERATION)[1][4], 0);
  EXPECT_EQ(board_IoPinLatch(kPinB), false);
}

// Lines another driver claimed: an input on line 18 is refused and leaves
// the logical-input driver's call-back in place; an output on line 18 or on
// an input-only line, a line named twice with two defaults and a toggle
// output on a pinless line all let the radio start.
TEST_F(IoFunctionsTest, RefusedLinesStillBoot) {
  io_DioTestSetLine(1, kPinA, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
  io_DioTestSetLine(5, kPinB, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  Configure({In(18, 9), Out(18, 30), Out(19, 31), Out(23, 32, 0, 1), Out(23, 33, 0, 0), Out(20, 13, 1)});
  EXPECT_EQ(tk::LogCount(PERS_LOG_IO_CLAIM), 3u) << "line 18 twice (claimed), line 19 (input only)";
  EXPECT_EQ(pers_IoLineOf(18)->configured, 0);
  EXPECT_EQ(io_DioGetOutput(5), 0u) << "configured once, driven low";
  OnPers([] { pers_IoFunctionsRefresh(); });
  const uint32_t before = io_InputBitmap() & IO_INPUT_LINE_MASK;
  HoldPin(IO_PORTS_READY_PIN, false, 100);
  EXPECT_NE(io_InputBitmap() & IO_INPUT_LINE_MASK, before) << "the logical inputs still hear line 18";
  EXPECT_TRUE(Bodies(PERS_MSG_IO_OPERATION).empty());
  OnPers([] { pers_IoFunctionDrive(33, 1); });
  EXPECT_EQ(io_DioGetOutput(5), 1u) << "the line's second function drives it too";
}

// Toggle outputs restored from persistent variable 44 are taken over one
// second after the configuration: a reported toggle function becomes 1 and
// is reported, another is set to 1.
TEST_F(IoFunctionsTest, ToggleTakeOverAfterOneSecond) {
  io_DioTestSetLine(1, kPinA, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  io_DioTestSetLine(5, kPinB, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  io_DioTestSetLine(6, kPinC, IO_DIO_NO_PIN, IO_DIO_KIND_OUTPUT);
  OnPers([] {
    uint8_t v44[IO_DIO_NV_SIZE] = {};
    v44[4 * 1 + 3] = 2;  // line 1 last driven high
    v44[4 * 5 + 3] = 2;
    v44[4 * 6 + 3] = 1;
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(IO_DIO_NV_INDEX, v44, IO_DIO_NV_SIZE);
    nv_EndUpdate(nullptr);
  });
  tk::RunFor(200);
  Configure({Out(19, 15, 1), Out(23, 2, 1), Out(24, 4, 1)});
  EXPECT_EQ(board_IoPinLatch(kPinA), true) << "restored at once";
  EXPECT_EQ(State(15), 0u);
  tk::RunFor(900);
  EXPECT_EQ(State(15), 0u);
  tk::RunFor(150);
  EXPECT_EQ(State(15), 1u);
  EXPECT_EQ(State(2), 1u);
  EXPECT_EQ(State(4), 0u) << "restored low";
  ASSERT_EQ(Bodies(PERS_MSG_IO_FUNCTION_REPORT).size(), 1u);
  EXPECT_EQ(Bodies(PERS_MSG_IO_FUNCTION_REPORT)[0][7], 15);
}

// 0x2003: which operations run while inhibited, killed or overridden.
TEST_F(IoFunctionsTest, OperationPermissionMatrix) {
  Configure({});
  enum Cond { kFree, kInhibited, kKilled, kOverride };
  struct Row {
    uint32_t op;
    bool runs[4];  // free, inhibited (stunned), killed, override
  };
  const Row rows[] = {
      {1, {true, true, true, true}},     {2, {true, true, true, true}},     {4, {true, false, false, true}},
      {34, {true, false, false, true}},  {35, {true, false, false, true}},  {33, {true, true, false, true}},
      {3, {true, false, false, false}},  {18, {true, false, false, false}}, {43, {true, false, false, false}},
      {9, {true, true, false, false}},
  };
  for (int c = kFree; c <= kOverride; c++) {
    static InhibitState state;
    state = c == kInhibited ? IO_INHIBIT_STUNNED : c == kKilled ? IO_INHIBIT_KILLED : IO_INHIBIT_NORMAL;
    OnPers([] { (void)io_SetInhibitState(state, 0); });
    cfg_SetOverrideFlag(c == kOverride ? 1 : 0);
    for (const Row& r : rows) {
      Calls().clear();
      Dispatch({PERS_MSG_IO_OPERATION, 20, {{8, r.op}}, {{12, 1}}});
      EXPECT_EQ(Ops().size(), r.runs[c] ? 1u : 0u) << "op " << r.op << " condition " << c;
    }
  }
  OnPers([] { (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0); });
  cfg_SetOverrideFlag(0);
  Calls().clear();
  Dispatch({PERS_MSG_IO_OPERATION, 20, {{8, 64}}, {{12, 1}}});
  EXPECT_TRUE(tk::Logged(PERS_LOG_IO_OPERATION));
  EXPECT_TRUE(Ops().empty());
}

// The activity notice after a run: kind 2 after operation 4 with the
// alternative action, 1 after any other run, none after a refusal.
TEST_F(IoFunctionsTest, ActivityNoticeAfterARun) {
  Configure({});
  RunOnTask(TASK_PERS, [] { pers_HubRepeatStart(PERS_EVT_HUB_REPEAT, 0, 0); });
  auto kinds = [] {
    std::vector<uint32_t> out;
    for (const auto& h : HeardOf(PERS_MSG_ACTIVITY_NOTICE)) out.push_back(sys_GetBe32(h.body.data() + 4));
    return out;
  };
  // Argument 1 at byte 15: 1 gives action 4 (the alternative), 2 action 2.
  Dispatch({PERS_MSG_IO_OPERATION, 20, {{8, 4}}, {{12, 1}, {15, 1}}});
  tk::RunFor(800);
  Dispatch({PERS_MSG_IO_OPERATION, 20, {{8, 4}}, {{12, 1}, {15, 2}}});
  tk::RunFor(800);
  OnPers([] { pers_EmergencyInputTestSet(1, 4); });
  Dispatch({PERS_MSG_IO_OPERATION, 20, {{8, 9}}, {{12, 0}}});
  tk::RunFor(800);
  cfg_SetOverrideFlag(1);
  Dispatch({PERS_MSG_IO_OPERATION, 20, {{8, 9}}, {{12, 1}}});
  tk::RunFor(800);
  EXPECT_EQ(kinds(), (std::vector<uint32_t>{2, 1, 1}));
}

// 0x209C forms and kinds on a toggle function of the reported set (13), a
// toggle function (2) and a set function (3), each from state 0.
TEST_F(IoFunctionsTest, FunctionSetByMessage) {
  struct Case {
    const char* name;
    uint8_t form;
    uint32_t function, kind;
    uint32_t state;    // after a value of 1
    size_t reports;    // 0x1C9B
  };
  const Case cases[] = {
      {"form 1 set", 1, 3, 0, 1, 0},           {"form 1 toggle", 1, 2, 5, 1, 0},
      {"form 1 reported, kind 0", 1, 13, 0, 0, 0}, {"form 1 reported, kind 3", 1, 13, 3, 1, 1},
      {"form 0 set", 0, 3, 7, 1, 0},           {"form 0 toggle, kind 0", 0, 2, 0, 1, 0},
      {"form 0 toggle, kind 3", 0, 13, 3, 1, 1}, {"form 0 toggle, kind 1", 0, 13, 1, 0, 0},
      {"form 0 toggle, kind 2 reports", 0, 13, 2, 0, 1}, {"form 2", 2, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure({Out(20, 13, 1), Out(21, 2, 1), Out(24, 3, 0)});
    Pers().clear();
    Dispatch({PERS_MSG_IO_FUNCTION_SET, 32, {{16, c.function}, {24, c.kind}}, {{12, c.form}, {20, 1}}});
    EXPECT_EQ(State(c.function), c.state);
    const auto reports = Bodies(PERS_MSG_IO_FUNCTION_REPORT);
    ASSERT_EQ(reports.size(), c.reports);
    if (c.reports == 1) {
      EXPECT_EQ(reports[0][8], 1) << "explicit";
    }
  }
  // Ignored while the override flag is set; a function above 65 or a line
  // outside 18..39 from a message is logged and dropped (no trap).
  cfg_SetOverrideFlag(1);
  Dispatch({PERS_MSG_IO_FUNCTION_SET, 32, {{16, 3}}, {{12, 1}, {20, 1}}});
  EXPECT_EQ(State(3), 0u);
  cfg_SetOverrideFlag(0);
  Dispatch({PERS_MSG_IO_FUNCTION_SET, 32, {{16, 66}}, {{12, 1}, {20, 1}}});
  EXPECT_TRUE(tk::Logged(PERS_LOG_IO_FUNCTION));
  Dispatch({PERS_MSG_IO_LINE_SET, 20, {{12, 40}, {16, 1}}});
  Dispatch({PERS_MSG_IO_LINE_SET, 20, {{12, 17}, {16, 1}}});
  EXPECT_EQ(tk::LogCount(PERS_LOG_IO_LINE), 2u);
}

// 0x1C9F sets a logical input (here one the board lacks), 0x2072 the
// selector hold (0 and 1 only), 0x2008 / 0x2009 the packet data steps.
TEST_F(IoFunctionsTest, OtherDispatchRows) {
  Configure({In(36, 21, 5, 6)});
  Dispatch({PERS_MSG_IO_LINE_SET, 20, {{12, 36}, {16, 1}}});
  EXPECT_EQ(Bodies(PERS_MSG_IO_OPERATION), (std::vector<Bytes>{{0, 0, 0, 21, 1, 0, 0, 5, 0, 6, 0, 0}}));
  EXPECT_EQ(pers_IoLineCount(36), 1u);
  Calls().clear();
  Dispatch({PERS_MSG_SELECTOR_HOLD, 20, {{16, 1}}});
  EXPECT_EQ(pers_IndexedOpsView().hold, 1);
  Dispatch({PERS_MSG_SELECTOR_HOLD, 20, {{16, 2}}});
  EXPECT_EQ(pers_IndexedOpsView().hold, 1) << "only 0 or 1";
  const acc_posts::Mark before = acc_posts::Now();
  Dispatch({PERS_MSG_PACKET_SERVICE_B, 12, {}, {{8, 9}}});
  Dispatch({PERS_MSG_PACKET_SERVICE_A, 12});
  std::vector<std::string> calls;
  for (const std::string& c : Calls())
    if (c.rfind("pers_IndexedOpDispatch", 0) != 0) calls.push_back(c);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(acc_posts::Since(before),
            (std::vector<std::string>{"pd_AccConnRequestPost 9", "pd_AccRestartCommandPost"}));
}

// The event-output table: each message and the function state it leaves.
TEST_F(IoFunctionsTest, EventOutputs) {
  struct Case {
    const char* name;
    Msg msg;
    uint32_t function, before, after;
  };
  const Case cases[] = {
      {"1C0B kind 2, 1", {0x1C0B, 24, {{12, 2}, {20, 1}}}, 3, 0, 1},
      {"1C0B kind 3, 0", {0x1C0B, 24, {{12, 3}, {20, 0}}}, 3, 1, 0},
      {"1C0B kind 1", {0x1C0B, 24, {{12, 1}, {20, 1}}}, 3, 0, 0},
      {"1C0F PERS not running", {0x1C0F, 24, {{12, 2}}}, 21, 0, 0},
      {"1C5C cat 10 code 0", {0x1C5C, 24, {{12, 10}, {16, 0}}}, 9, 0, 1},
      {"1C5C cat 10 code 1", {0x1C5C, 24, {{12, 10}, {16, 1}}}, 9, 1, 0},
      {"1C5C cat 10 qualifier 3", {0x1C5C, 24, {{12, 10}, {16, 0}}, {{20, 3}}}, 9, 0, 0},
      {"1C5C cat 21 code 0", {0x1C5C, 24, {{12, 21}, {16, 0}}}, 51, 0, 1},
      {"1C5C cat 1 code 1", {0x1C5C, 24, {{12, 1}, {16, 1}}}, 23, 1, 0},
      {"1C5C cat 2", {0x1C5C, 24, {{12, 2}, {16, 0}}}, 23, 0, 0},
      {"1C72 1", {0x1C72, 24, {{16, 1}}}, 24, 0, 1},
      {"1C72 0", {0x1C72, 24, {{16, 0}}}, 24, 1, 0},
      {"1C86 state 0, 1", {0x1C86, 24, {{12, 0}, {20, 1}}}, 6, 1, 0},
      {"1C86 state 0, 2", {0x1C86, 24, {{12, 0}, {20, 2}}}, 6, 0, 1},
      {"1C86 state 1, 2", {0x1C86, 24, {{12, 1}, {20, 2}}}, 6, 0, 0},
      {"2C36", {0x2C36, 12}, 1, 0, 1},
      {"2C37", {0x2C37, 12}, 10, 1, 0},
      {"2C43", {0x2C43, 12}, 23, 0, 1},
      {"2C44", {0x2C44, 12}, 23, 1, 0},
      {"2C50", {0x2C50, 12}, 10, 0, 1},
      {"2C51", {0x2C51, 12}, 10, 1, 0},
      {"2C52", {0x2C52, 12}, 8, 0, 1},
      {"2C53", {0x2C53, 12}, 8, 1, 0},
      {"2C3C", {0x2C3C, 12}, 50, 0, 1},
      {"2C3D", {0x2C3D, 12}, 50, 1, 0},
  };
  std::vector<Rec> recs;
  for (uint32_t f : {1u, 3u, 6u, 8u, 9u, 10u, 21u, 23u, 24u, 50u, 51u}) recs.push_back(Out(20, f));
  Configure(recs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static uint32_t f, v;
    f = c.function, v = c.before;
    OnPers([] { pers_IoFunctionDrive(f, v); });
    Dispatch(c.msg);
    EXPECT_EQ(State(c.function), c.after);
  }
  // 0x2C37 also clears function 1; codes other than 0 and 1 are logged.
  OnPers([] { pers_IoFunctionDrive(1, 1); });
  Dispatch({0x2C37, 12});
  EXPECT_EQ(State(1), 0u);
  Dispatch({0x1C5C, 24, {{12, 10}, {16, 4}}});
  EXPECT_TRUE(tk::Logged(PERS_LOG_IO_CATEGORY_CODE));
}

// The start-up refresh posts the current level of each input except for
// the edge-driven operations, and 1, 2 and 4 while the emergency input is
// active.
TEST_F(IoFunctionsTest, RefreshSkipsOperations) {
  struct Case {
    uint32_t op;
    bool emergency_active;
    bool posted;
  };
  const Case cases[] = {{9, false, true},  {0, false, false}, {3, false, false}, {23, false, false},
                        {29, false, false}, {41, false, false}, {1, false, true},  {1, true, false},
                        {4, false, true},  {4, true, false},  {30, true, true}};
  io_DioTestSetLine(1, kPinA, IO_DIO_NO_PIN, IO_DIO_KIND_INPUT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    (void)io_DioRelease(1);  // claimed again by each pass
    Configure({In(19, c.op)});
    static bool active;
    active = c.emergency_active;
    OnPers([] { pers_EmergencyInputTestSet(active ? 1 : 0, 0); });
    Pers().clear();
    OnPers([] { pers_IoLinesRefresh(); });
    EXPECT_EQ(Bodies(PERS_MSG_IO_OPERATION).size(), c.posted ? 1u : 0u);
  }
}

// The LED pair notice toggles with 0x1CCA; the set call toggles only on a
// difference.
TEST_F(IoFunctionsTest, LedPairNotice) {
  Configure({});
  OnPers([] { pers_IoFunctionSet(0, 1); });
  EXPECT_TRUE(Bodies(PERS_MSG_LED_PAIR_NOTICE).empty());
  OnPers([] { pers_IoFunctionSet(1, 1); });
  OnPers([] { pers_IoFunctionSet(1, 0); });
  OnPers([] { pers_IoLedPairToggle(0); });
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(Bodies(PERS_MSG_LED_PAIR_NOTICE),
            (std::vector<Bytes>{{n, 2, n, 2, 0, 0, 0, 1, 1, 1, 0, 0}, {n, 2, n, 2, 0, 0, 0, 1, 0, 0, 0, 0}}));
  OnPers([] { pers_IoLedPairToggle(0); });
  Dispatch({0x2C3D, 12});
  EXPECT_EQ(pers_IoLedPairMode(), 1u);
  Dispatch({0x2C3C, 12});
  EXPECT_EQ(pers_IoLedPairMode(), 0u);
}

// The call-backs handed out: the location module's sets at once, the data
// link's posts the drive to the PERS task.
TEST_F(IoFunctionsTest, CallbacksHandedOut) {
  Configure({Out(20, 44), Out(21, 12)});
  const LocIoCallback loc = loc_OutputFunctionForTest();
  ASSERT_NE(loc, nullptr);
  OnPers([] {
    const LocIoRecord r{12, 1};
    loc_OutputFunctionForTest()(&r);
  });
  EXPECT_EQ(State(12), 1u);
  OnPers([] {
    const LinkIoRecord r{44, 1};
    pers_IoLinkHook(&r);
    EXPECT_EQ(State(44), 0u) << "posted, not yet run";
  });
  EXPECT_EQ(State(44), 1u);
}
