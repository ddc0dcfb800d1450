// Icon test and radio information screens: the icon test's step and its
// 1000 ms timer, the signal texts, and the network list taken from 0x1CE9
// with its count held to what it may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "mmi/engine/startup_modes.h"
#include "mmi/heads/control_heads.h"
#include "mmi/heads/head_state.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/framework/bars.h"
#include "ui/framework/screens_test_hooks.h"
#include "ui/dialogs/info_screens.h"
#include "ui/dialogs/popups.h"

namespace {

class InfoScreensTest : public ScreensUpTest {
 protected:
  // A 0x1CE9 of `size` bytes with a count and (code, code2, level) records.
  static void NetworkList(uint32_t size, uint16_t count, std::vector<UiNetworkEntry> entries, uint16_t marked = 0xFFFF) {
    Bytes b(size - 8, 0);
    sys_PutBe16(&b[4], count);
    sys_PutBe16(&b[6], marked);
    for (size_t i = 0; i < entries.size() && 8 + 6 * i + 6 <= b.size(); i++) {
      sys_PutBe16(&b[8 + 6 * i], entries[i].code);
      sys_PutBe16(&b[10 + 6 * i], entries[i].code2);
      sys_PutBe16(&b[12 + 6 * i], entries[i].level);
    }
    static Bytes held;
    held.assign(8, 0);
    held.insert(held.end(), b.begin(), b.end());
    auto* m = reinterpret_cast<TaskMessage*>(held.data());
    m->size = static_cast<uint16_t>(size);
    m->id = 0x1CE9;
    Run([] { ui_NetworkListStore(reinterpret_cast<const TaskMessage*>(held.data())); });
  }
  static DialogRecord* TopDialog() {
    ScreenRecord* r = ui_ScreenRecord(ui_FocusWindow());
    return r != nullptr && r->kind == 7 ? reinterpret_cast<DialogRecord*>(r) : nullptr;
  }
  // The focus dialog's lines (empty without a dialog).
  static std::vector<std::string> Lines() {
    static std::vector<std::string> out;
    Run([] {
      out.clear();
      if (const DialogRecord* d = TopDialog())
        for (const auto& line : d->lines) out.emplace_back(line);
    });
    return out;
  }
  // The first words of the requests of `id` the PERS task heard.
  static std::vector<std::pair<uint32_t, uint32_t>> Requests(uint16_t id) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const ::Heard& h : HeardOf(TASK_PERS, id)) out.emplace_back(sys_GetBe32(&h.body[4]), sys_GetBe32(&h.body[8]));
    return out;
  }
  static std::string Line(uint32_t i) {
    static std::string out;
    static uint32_t index;
    index = i;
    Run([] {
      char line[40];
      ui_NetworkListLine(index, line, sizeof line);
      out = line;
    });
    return out;
  }
};

TEST_F(InfoScreensTest, IconTestStepNeverZero) {
  EXPECT_EQ(ui_IconTestNextStep(65535), 1u);
  EXPECT_EQ(ui_IconTestNextStep(1), 2u);
  EXPECT_EQ(ui_IconTestStep(), 0u) << "no test running";
  Run([] { (void)ui_IconTestOpen(nullptr, 406, 0, 0); });
  tk::RunFor(50);
  EXPECT_EQ(ui_IconTestStep(), 1u);
  tk::RunFor(1000);
  EXPECT_EQ(ui_IconTestStep(), 2u) << "one step a second";
  tk::RunFor(2000);
  EXPECT_EQ(ui_IconTestStep(), 4u);
  Run([] { ui_HomeReturnSchedule(); });
  tk::RunFor(1200);
  EXPECT_EQ(ui_IconTestStep(), 0u) << "closing ends the test";
}

TEST_F(InfoScreensTest, SignalTexts) {
  struct Level {
    int32_t level;
    bool reported;
    std::string text;
  } const levels[] = {{-141, true, "----"}, {-140, true, "-140"}, {0, true, "0"}, {1, true, "----"},
                      {-50, false, "----"}};
  for (const Level& l : levels) {
    char out[8];
    ui_SignalLevelText(l.level, l.reported, out, sizeof out);
    EXPECT_EQ(std::string(out), l.text) << l.level;
  }
  struct Value {
    uint16_t value, none;
    std::string text;
  } const values[] = {{0, 0xF0FF, "0.00"}, {1234, 0xF0FF, "12.34"}, {5, 0xF0FF, "0.05"},
                      {0xF0FF, 0xF0FF, "-----"}, {0xB0FF, 0xB0FF, "----"}};
  for (const Value& v : values) {
    char out[12];
    ui_SignalValueText(v.value, v.none, out, sizeof out);
    EXPECT_EQ(std::string(out), v.text) << v.value;
  }
}

TEST_F(InfoScreensTest, NetworkListCountIsHeldToTheMessage) {
  const std::vector<UiNetworkEntry> six = {{1, 1, 800}, {2, 1, 950}, {3, 1, 2000}, {4, 2, 700}, {5, 2, 600}, {6, 2, 500}};
  struct Case {
    uint32_t size;
    uint16_t count;
    uint16_t kept;
    bool logged;
  } const cases[] = {{52, 3, 3, false}, {52, 6, 6, false}, {52, 40, 6, true}, {34, 6, 3, true}, {16, 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.count));
    const uint32_t before = tk::LogCount(UI_LOG_NETWORK_COUNT);
    NetworkList(c.size, c.count, six);
    EXPECT_EQ(ui_NetworkList().count, c.kept);
    EXPECT_EQ(tk::LogCount(UI_LOG_NETWORK_COUNT), before + (c.logged ? 1 : 0));
  }
  NetworkList(52, 6, six, 1);
  EXPECT_EQ(Line(2), "") << "level 2000: no measurement, an empty line";
  EXPECT_EQ(Line(6), "");
  if (mmi_StartupNotDone()) {
    EXPECT_EQ(Line(0).substr(0, 10), "01 01  -80");
    EXPECT_EQ(Line(1).back(), '*') << "the marked entry";
  }
}

// The network list dialog lists its lines under a title: with the focus,
// the top bar is the title bar and shows the dialog's title, the item's own
// ("Network list" in the factory menu), or text 540 when no network is
// listed.
TEST_F(InfoScreensTest, NetworkListTitleInTheTopBar) {
  struct Case {
    const char* name;
    uint16_t count;
    std::vector<std::string> title;
  } const cases[] = {{"a network", 1, {"Network list"}}, {"no network", 0, {"No networks"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkList(52, c.count, {{1, 1, 800}});
    Run([] { (void)ui_NetworkListOpen(nullptr, 218, 0, 0); });
    tk::RunFor(100);
    static std::vector<std::string> texts;
    static bool mapped;
    Run([] {
      texts.clear();
      mapped = ui_TitleBarMapped();
      (void)ui_ScreensRedrawTexts([](const QwGc* gc, int32_t, int32_t, const char* text) {
        if (gc->window == ui_TitleBarWindow()) texts.emplace_back(text);
      });
    });
    EXPECT_TRUE(mapped) << "the top bar is the title bar";
    EXPECT_EQ(texts, c.title);
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(200);
  }
}

TEST_F(InfoScreensTest, SignalDialogsShowAndPollTheirMeasurement) {
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Case {
    uint32_t item;
    uint32_t measure;
    bool controlled;  // started and stopped with 0x1CE7
    uint16_t value;
    std::string text;
  } const cases[] = {
      {246, 11, false, 1234, "12.34"}, {246, 11, false, 0xF0FF, "-----"},
      {240, 6, true, 505, "5.05"},     {240, 6, true, 0xB0FF, "----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " " + c.text);
    static uint32_t item;
    static bool measured;
    item = c.item;
    HeardList().clear();
    Run([] {
      measured = mmi_HeadMeasureFlag(mmi_CurrentHeadIndex());
      ASSERT_NE(ui_ScreenOpen(nullptr, item, 0), nullptr);
    });
    tk::RunFor(20);
    EXPECT_EQ(Requests(0x1CE5), (Pairs{{c.measure, 0}}));
    EXPECT_EQ(Requests(0x1CE7), (c.controlled ? Pairs{{c.measure, 0}} : Pairs{}));
    // The answer of another measurement changes nothing.
    ToEngine(0x1CE6, 28, {0, 0, 0, 99, 0, 0, 0, 1, 0, 0, 0, 0x50});
    tk::RunFor(20);
    const std::string opening = Lines().at(1);
    Bytes answer(12, 0);
    sys_PutBe32(&answer[0], c.measure);
    sys_PutBe32(&answer[4], c.value);
    sys_PutBe32(&answer[8], 0x50);
    ToEngine(0x1CE6, 28, answer);
    tk::RunFor(20);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), UI_DIALOG_LINES);
    const std::string format = measured ? (c.measure == 11 ? "Quality " : "Rate ") : "Value ";
    EXPECT_EQ(lines[1], format + c.text);
    EXPECT_NE(lines[0].find("dBm"), std::string::npos) << lines[0] << ": the signal line";
    EXPECT_EQ(opening, format + (c.measure == 11 ? "-----" : "----")) << "no value before the answer";
    HeardList().clear();
    tk::RunFor(1000);
    EXPECT_EQ(Requests(0x1CE5), (Pairs{{c.measure, 0}})) << "asked again each second";
    HeardList().clear();
    Run([] { ui_HomeReturnSchedule(); });
    tk::RunFor(100);
    EXPECT_EQ(Requests(0x1CE7), (c.controlled ? Pairs{{c.measure, 1}} : Pairs{})) << "closing stops the rate";
  }
}

TEST_F(InfoScreensTest, NetworkInformationFromTheSiteReport) {
  // A site report: known, WACN 0xBEE00, system 0x123, LRA 1, RFSS 2, site 3,
  // class 0x70, flags 1, channels 4, code 0x4005, flag byte 1.
  Bytes site(28, 0);
  site[3] = 1;
  sys_PutBe32(&site[4], 0xBEE00);
  sys_PutBe16(&site[8], 0x123);
  sys_PutBe16(&site[10], 1);
  sys_PutBe16(&site[12], 2);
  sys_PutBe16(&site[14], 3);
  sys_PutBe16(&site[16], 0x70);
  sys_PutBe16(&site[18], 1);
  sys_PutBe16(&site[20], 4);
  sys_PutBe16(&site[22], 0x4005);
  site[24] = 1;
  HeardList().clear();
  Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 213, 0), nullptr); });
  tk::RunFor(20);
  EXPECT_EQ(Requests(0x1CE5), (std::vector<std::pair<uint32_t, uint32_t>>{{12, 0}}));
  std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[1], "No site") << "no block yet";

  const uint32_t shortBefore = tk::LogCount(UI_LOG_NETWORK_INFO_SHORT);
  ToEngine(0x1CE8, 39, site);
  tk::RunFor(20);
  EXPECT_EQ(tk::LogCount(UI_LOG_NETWORK_INFO_SHORT), shortBefore + 1) << "a short report is dropped";
  EXPECT_FALSE(ui_NetworkInfoPresent());

  ToEngine(0x1CE8, 40, site);
  tk::RunFor(20);
  ASSERT_TRUE(ui_NetworkInfoPresent());
  EXPECT_EQ(ui_NetworkInfo().valueA, 0xBEE00u);
  EXPECT_EQ(ui_NetworkInfo().code, 0x4005u);
  lines = Lines();
  if (mmi_StartupNotDone()) {
    EXPECT_EQ(lines[0], "WACN " + std::to_string(0xBEE00));
    EXPECT_EQ(lines[1], "System " + std::to_string(0x123));
    EXPECT_EQ(lines[2], "RFSS 2") << "the flag byte set: text 396";
  } else {
    EXPECT_EQ(lines[0].rfind("5", 0), 0u) << lines[0] << ": the network code first";
  }
  // A report whose first word is 0 clears the block.
  site[3] = 0;
  ToEngine(0x1CE8, 40, site);
  tk::RunFor(20);
  EXPECT_FALSE(ui_NetworkInfoPresent());
  EXPECT_EQ(Lines().at(1), "No site");
}

TEST_F(InfoScreensTest, HeadSignalShowsTheUnitNumberOrAlias) {
  Run([] { ASSERT_NE(ui_ScreenOpen(nullptr, 245, 0), nullptr); });
  tk::RunFor(20);
  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  // The two-line form until the start-up is done: the name, then the level.
  const std::string& level = mmi_StartupNotDone() ? lines[1] : lines[0];
  EXPECT_NE(level.find("dBm"), std::string::npos) << ::testing::PrintToString(lines);
  static uint32_t number;
  static bool named;
  Run([] { named = mmi_HeadNameNumber(mmi_CurrentHeadIndex(), &number); });
  if (mmi_StartupNotDone() && mmi_HeadRadioMode(mmi_CurrentHeadIndex()) == 2 && named) {
    EXPECT_EQ(lines[2], "Unit " + std::to_string(number)) << "after the two signal lines";
  }
}

}  // namespace
