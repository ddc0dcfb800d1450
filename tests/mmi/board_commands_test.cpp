// The simulator's board control commands on the test kit's board models: the
// answers, the key messages they send, the inputs and the knob as the
// drivers read them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "drivers/logical_inputs.h"
#include "drivers/position_selector.h"
#include "mmi/low/key_input.h"
#include "platform/board/shared_part_model.h"
#include "platform/board/lcd_model.h"
#include "sim/board_commands.h"
#include "sim/board_script.h"
#include "ui/display/frame_buffer.h"
#include "ui/display/frame_buffer_test_hooks.h"
#include "ui/fonts/fonts.h"
#include "ui/framework/bars.h"
#include "ui/framework/screens.h"
#include "ui/window_system/qw_draw.h"
#include "tests/mmi/mmi_fixture.h"

namespace {

std::string BoardCommand(const std::string& line) { return sim_BoardCommand(line.data(), line.size()); }

class BoardCommandsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    BootedTest::TearDown();
  }
};

}  // namespace

TEST_F(BoardCommandsTest, Answers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"key 11 down", "ok"},
      {"key 11 up", "ok"},
      {"key 31 down\r", "ok"},
      {"key 31 up", "ok"},
      {"  knob   3 ", "ok"},
      {"input 17 off", "ok"},
      {"input 17 on", "ok"},
      {"key 23 down", "bad key code"},
      {"key 32 down", "bad key code"},
      {"key -1 down", "bad key code"},
      {"key 0011 down", "bad key code"},
      {"key 11 sideways", "bad key direction"},
      {"input 30 on", "bad input number"},
      {"input 17 maybe", "bad input state"},
      {"input 0 on", "bad input without an expander mask"},   // no mask
      {"input 21 on", "bad input without an expander mask"},  // an accessory signal, not the expander
      {"knob 0", "bad knob position"},
      {"knob 17", "bad knob position"},
      {"knob", "bad command"},
      {"key 11", "bad command"},
      {"key 11 down now", "bad command"},
      {"reset", "bad command"},
      {std::string("key 1\0 down", 11), "bad key code"},
      {"site answer 18 deny 123", "ok"},
      {"site answer 1C silence", "ok"},
      {"site answer 40 ack", "bad site opcode"},
      {"site answer 18 deny 256", "bad site reason"},
      {"site answer 18 maybe", "bad site answer"},
      {"site send query 00045", "bad site unit"},
      {"site send status 256 000456", "bad site code"},
      {"site send message 65536 000456", "bad site code"},
      {"site send fax 1 000456", "bad site send"},
      {"site send query 000456", "bad site radio not registered"},  // the site heard no registration
      {"site data send 31323", "bad site octets"},
      {"site data send 3G", "bad site octets"},
      {"site data send " + std::string(202, '3'), "bad site octets"},  // 101 octets
      {"site data send 313233 00045", "bad site unit"},
      {"site data sned 313233", "bad site data"},
      {"site data send 313233 000456 now", "bad site data"},
      {"site data send 313233", "bad site radio not registered"},
      {"site data send " + std::string(200, '3') + " 000789", "bad site radio not registered"},  // 100 octets
      {"site answer 18 ack", "ok"},
      {"site answer 1C ack", "ok"},
  };
  for (const auto& [line, answer] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(BoardCommand(line), answer);
  }
}

// The display commands: the glass as 64 rows after its header, a PNG to a
// file, and the bad forms.
TEST_F(BoardCommandsTest, DisplayCommands) {
  const std::string text = BoardCommand("display");
  std::vector<std::string> lines;
  for (size_t at = 0; at <= text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 66u);
  const std::string state = board_LcdOn() ? "on" : "off";
  EXPECT_EQ(lines[0].substr(0, 22 + state.size()), "display 128x64 " + state + " crc32 ");
  EXPECT_EQ(lines[0].size(), 15 + state.size() + 7 + 8);
  for (size_t i = 1; i <= 64; i++) {
    EXPECT_EQ(lines[i].size(), 130u);
    EXPECT_EQ(lines[i].find_first_not_of("#.", 1), 129u);
  }
  EXPECT_EQ(lines[65], "ok");
  const std::string png = testing::TempDir() + "board_commands_display.png";
  const std::string crc = lines[0].substr(lines[0].size() - 8);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"display png " + png, "ok " + crc},
      {"display png /nonexistent-dir/x.png", "bad cannot write /nonexistent-dir/x.png"},
      {"display png", "bad missing file name"},
      {"display now", "bad command"},
      {"display png a b", "bad command"},
  };
  for (const auto& [line, answer] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(BoardCommand(line), answer);
  }
  std::remove(png.c_str());
}

// Board scripts: good lines in time order, and the first bad line named
// with its reason.
TEST(BoardScript, Parse) {
  std::vector<BoardScriptLine> lines;
  std::string error;
  ASSERT_TRUE(sim_BoardScriptParse("# keys\n\n0 key 11 down\n0.5 key 11 up\n0.5 display\n2.25 display png /tmp/a.png\n",
                                   &lines, &error))
      << error;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].number, 3u);
  EXPECT_EQ(lines[1].ms, 500u);
  EXPECT_EQ(lines[2].command, "display");
  EXPECT_EQ(lines[3].ms, 2250u);
  EXPECT_EQ(lines[3].number, 6u);
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"1 display\n0.5 display\n", "board script line 2: time below the line before"},
      {"x display\n", "board script line 1: bad time"},
      {"1.2345 display\n", "board script line 1: bad time"},
      {"-1 display\n", "board script line 1: bad time"},
      {"1. display\n", "board script line 1: bad time"},
      {"1 reset\n", "board script line 1: unknown command"},
      {"1\n", "board script line 1: unknown command"},
  };
  for (const auto& [text, want] : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(sim_BoardScriptParse(text, &lines, &error));
    EXPECT_EQ(error, want);
  }
}

// A key command sends what the key driver would: 0x804A with the code and
// the pressed byte; a programmable button's input line is asserted around it.
// The screens' texts: "bad ui down" at once while they are down; once up,
// the answer comes through the caller's sink after the engine drew them,
// bytes outside the printable range, '"' and '\\' escaped.
TEST_F(BoardCommandsTest, DisplayTexts) {
  static std::vector<std::string> answers;
  answers.clear();
  sim_BoardAnswerSinkSet([](const std::string& a) { answers.push_back(a); });
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_Stop(0); });
  EXPECT_EQ(BoardCommand("display texts"), "bad ui down");
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    // The home screen drawn as a plain clear (its own draw shows the status
    // bar instead of the title bar).
    ui_ScreenSetDrawHandler(ui_BaseScreen(), [](QwGc* gc) { ui_GcClearWindow(gc); });
    ui_TitleBarSet(UI_TITLE_LEFT, 0, 0, "Ab\"\\\x01", 0);
    ui_TopBarTime(0, 0);
  });
  EXPECT_EQ(BoardCommand("display texts"), "");
  tk::RunFor(50);
  ASSERT_EQ(answers.size(), 1u);
  const std::string& a = answers[0];
  EXPECT_NE(a.find("\"Ab\\x22\\x5C\\x01\"\n"), std::string::npos) << a;
  EXPECT_EQ(a.rfind("text ", 0), 0u) << a;
  EXPECT_EQ(a.substr(a.size() - 3), "\nok") << a;
  sim_BoardAnswerSinkSet(nullptr);
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_Stop(0); });
}

// `display texts visible` keeps the texts whose box the frame buffer still
// holds as drawn at the end of the pass: a text drawn over by another at
// the same place, one cleared in part and one its window clips away are
// left out; the plain listing
// keeps every text drawn. Two listings asked at once both answer.
TEST_F(BoardCommandsTest, DisplayTextsVisible) {
  static std::vector<std::string> answers;
  answers.clear();
  sim_BoardAnswerSinkSet([](const std::string& a) { answers.push_back(a); });
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    ASSERT_TRUE(ui_Start(UI_START_NORMAL));
    // The frame buffer the texts are drawn into.
    if (ui_FrameBufferTestView().buffer == nullptr) ui_DisplayOn();
    ASSERT_NE(ui_FrameBufferTestView().buffer, nullptr);
    // The home screen's content window lies over the whole of it: out of
    // the way, the texts below are the home screen's own.
    if (ui_BaseScreen()->firstChild != nullptr) Qw_WindowUnmap(ui_BaseScreen()->firstChild);
    ui_ScreenSetDrawHandler(ui_BaseScreen(), [](QwGc* gc) {
      ui_GcClearWindow(gc);
      gc->font = &kUiLcdFonts[0];
      gc->colour = ui_Palette(1);
      ui_GcDrawTextCaptured(gc, 2, 15, "Whole");
      ui_GcDrawTextCaptured(gc, 70, 15, "Cut");
      ui_GcDrawTextCaptured(gc, 2, 28, "Under");
      ui_GcDrawTextCaptured(gc, 2, 28, "Over");
      ui_GcDrawTextCaptured(gc, 2, -12, "Gone");  // above the window: clipped away
      gc->colour = ui_Palette(0);
      Qw_GcFillRect(gc, 70, 15 - gc->font->ascent, 3, gc->font->ascent);  // the left edge of "Cut"
    });
  });
  // Both asked at the same moment: each answers, in the order asked.
  EXPECT_EQ(BoardCommand("display texts"), "");
  EXPECT_EQ(BoardCommand("display texts visible"), "");
  tk::RunFor(50);
  ASSERT_EQ(answers.size(), 2u);
  auto has = [](const std::string& a, const char* text) {
    return a.find(" \"" + std::string(text) + "\"\n") != std::string::npos;
  };
  for (const char* text : {"Whole", "Cut", "Under", "Over", "Gone"}) EXPECT_TRUE(has(answers[0], text)) << text;
  EXPECT_TRUE(has(answers[1], "Whole")) << answers[1];
  EXPECT_TRUE(has(answers[1], "Over")) << answers[1];
  EXPECT_FALSE(has(answers[1], "Under")) << "drawn over: " << answers[1];
  EXPECT_FALSE(has(answers[1], "Cut")) << "cleared in part: " << answers[1];
  EXPECT_FALSE(has(answers[1], "Gone")) << "never on the glass: " << answers[1];
  EXPECT_EQ(answers[1].substr(answers[1].size() - 3), "\nok");
  sim_BoardAnswerSinkSet(nullptr);
  RunOnTask(TASK_UIMMI_ENGINE, [] { ui_Stop(0); });
}

TEST_F(BoardCommandsTest, KeyMessageAndButtonLine) {
  ASSERT_EQ(BoardCommand("input 18 off"), "ok");
  tk::RunFor(50);
  ASSERT_EQ(io_IsInputAsserted(18), IO_INPUT_NOT_ASSERTED);
  HeardList().clear();
  ASSERT_EQ(BoardCommand("key 6 down"), "ok");
  tk::RunFor(50);
  EXPECT_EQ(io_IsInputAsserted(18), IO_INPUT_ASSERTED);
  ASSERT_EQ(BoardCommand("key 6 up"), "ok");
  tk::RunFor(50);
  EXPECT_EQ(io_IsInputAsserted(18), IO_INPUT_NOT_ASSERTED);
  const std::vector<Heard> codes = HeardOf(TASK_UIMMI_ENGINE, MSG_ID_KEY_CODE);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0].body, (std::vector<uint8_t>{0, 0, 0, 6, 1, 0, 0, 0}));
  EXPECT_EQ(codes[1].body, (std::vector<uint8_t>{0, 0, 0, 6, 0, 0, 0, 0}));
}

// The walk of the simulator's key 11 on the virtual clock: key 1 pressed
// and released after 200 ms, then held for 800 ms.
TEST_F(BoardCommandsTest, Key11Walks) {
  for (const auto& [hold, actions] : std::vector<std::pair<uint64_t, std::vector<uint32_t>>>{
           {200, {KEY_ACTION_PRESS, KEY_ACTION_SHORT, KEY_ACTION_RELEASE}},
           {800, {KEY_ACTION_PRESS, KEY_ACTION_LONG, KEY_ACTION_RELEASE}}}) {
    SCOPED_TRACE(hold);
    HeardList().clear();
    ASSERT_EQ(BoardCommand("key 11 down"), "ok");
    tk::RunFor(hold);
    ASSERT_EQ(BoardCommand("key 11 up"), "ok");
    tk::RunFor(100);
    std::vector<uint32_t> got;
    for (const Heard& h : HeardOf(TASK_UIMMI_ENGINE, MSG_ID_MMI_EVENT)) {
      EXPECT_EQ(sys_GetBe32(h.body.data()), 1u);
      got.push_back(sys_GetBe32(h.body.data() + 4));
    }
    EXPECT_EQ(got, actions);
  }
}

TEST_F(BoardCommandsTest, InputAndKnobKeepEachOthersFields) {
  static std::vector<std::tuple<int, int, int, int>> heard;
  heard.clear();
  const SelectorFn previous =
      io_SelectorSetCallback([](uint8_t e, uint8_t p, uint8_t d, uint8_t c) { heard.emplace_back(e, p, d, c); });
  ASSERT_EQ(BoardCommand("knob 5"), "ok");
  tk::RunFor(IO_SELECTOR_SETTLE_MS + 50);
  heard.clear();
  ASSERT_EQ(BoardCommand("knob 9"), "ok");
  tk::RunFor(IO_SELECTOR_SETTLE_MS + 50);
  EXPECT_EQ(heard, (std::vector<std::tuple<int, int, int, int>>{{0, 9, IO_SELECTOR_UP, 4}}));
  const uint32_t knob = board_ExpanderInputs() & 0x8F008000u;

  ASSERT_EQ(BoardCommand("input 13 off"), "ok");
  tk::RunFor(50);
  EXPECT_EQ(io_IsInputAsserted(13), IO_INPUT_NOT_ASSERTED);
  ASSERT_EQ(BoardCommand("input 13 on"), "ok");
  tk::RunFor(50);
  EXPECT_EQ(io_IsInputAsserted(13), IO_INPUT_ASSERTED);
  tk::RunFor(500);
  EXPECT_EQ(io_IsInputAsserted(13), IO_INPUT_ASSERTED);
  ASSERT_EQ(BoardCommand("input 13 off"), "ok");
  tk::RunFor(50);
  EXPECT_EQ(io_IsInputAsserted(13), IO_INPUT_NOT_ASSERTED);
  EXPECT_EQ(board_ExpanderInputs() & 0x8F008000u, knob);
  EXPECT_EQ(io_SelectorPosition(0), 9);
  EXPECT_EQ(heard.size(), 1u);  // the inputs moved no selector
  io_SelectorSetCallback(previous);
}
