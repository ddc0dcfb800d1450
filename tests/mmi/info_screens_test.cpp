// Icon test and radio information screens: the icon test's step and its
// 1000 ms timer, the signal texts, and the network list taken from 0x1CE9
// with its count held to what it may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bitfield.h"
#include "mmi/engine/startup_modes.h"
#include "tests/mmi/screens_up_fixture.h"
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

}  // namespace
