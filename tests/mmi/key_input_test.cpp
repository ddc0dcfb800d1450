// Key input on a booted machine: key messages go to the UIMMI_ENGINE task
// and the key events it sends itself are read back through the engine's tap,
// timed on the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/node_id.h"
#include "drivers/logical_inputs.h"
#include "mmi/engine/key_codes.h"
#include "ui/display/frame_buffer.h"
#include "mmi/low/key_input.h"
#include "pers/core/pers_routing.h"
#include "platform/board/shared_part_model.h"
#include "storage/factory_codeplug.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

struct Ev {
  uint32_t key, action;
  uint8_t source, extra;
  int64_t at;  // ms after the test's reference time
  bool operator==(const Ev& o) const {
    return key == o.key && action == o.action && source == o.source && extra == o.extra && at == o.at;
  }
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{key " << e.key << " action " << e.action << " src " << int(e.source) << " extra " << int(e.extra)
            << " at " << e.at << "}";
}

class KeyInputTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    TapBoth();
    t0_ = kern_Now() / KERN_COUNTS_PER_MS;
  }
  void TearDown() override {
    UntapBoth();
    BootedTest::TearDown();
  }

  void Mark() {
    HeardList().clear();
    t0_ = kern_Now() / KERN_COUNTS_PER_MS;
  }

  static void Code(uint32_t code, bool pressed) {
    SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEY_CODE,
              {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code), pressed, 0, 0, 0});
  }
  // 0x1CA5 as a linked unit sends it.
  static void Remote(uint32_t group, uint16_t bit, bool pressed, uint8_t source, uint8_t extra = 0) {
    SendBytes(
        TASK_UIMMI_ENGINE, MSG_ID_REMOTE_KEY,
        {source, 0, source, 0, pressed, 0, 0, 0, 0, 0, 0, uint8_t(group), uint8_t(bit >> 8), uint8_t(bit), extra, 0});
  }

  // Key events since the mark, their times rounded to 10 ms (the timers' tick).
  std::vector<Ev> Events() const {
    std::vector<Ev> out;
    for (const Heard& h : HeardOf(TASK_UIMMI_ENGINE, MSG_ID_MMI_EVENT)) {
      const uint8_t* b = h.body.data();
      const int64_t at = (static_cast<int64_t>(h.ms) - static_cast<int64_t>(t0_)) / 10 * 10;
      out.push_back({sys_GetBe32(b), sys_GetBe32(b + 4), b[8], b[9], at});
      EXPECT_EQ(h.body.size(), KEY_EVENT_SIZE - 8);
      for (size_t i = 10; i < h.body.size(); i++) EXPECT_EQ(b[i], 0) << i;
    }
    return out;
  }
  static size_t Count(uint16_t id) { return HeardOf(TASK_UIMMI_ENGINE, id).size(); }
  // The keys the key link sent to PERS since the mark: "key pressed".
  static std::vector<std::string> KeyLinkSent() {
    std::vector<std::string> out;
    for (const Heard& h : HeardOf(TASK_PERS, MSG_ID_REMOTE_KEY)) {
      const uint8_t* b = h.body.data();
      const uint32_t key = mmi_KeyFromCode(sys_GetBe16(b + 12), sys_GetBe32(b + 8));
      out.push_back(std::to_string(key) + " " + std::to_string(b[4]));
    }
    return out;
  }

  uint64_t t0_ = 0;
};

// Instance 2 with button 0 configured as `button0` (field, value; the
// other fields 0 but the profile, 1) and the factory's rows for the other
// buttons.
void BuildButtons(std::vector<std::pair<uint32_t, uint32_t>> button0) {
  static std::vector<FcValue> values;
  static FcInstance inst;
  const FcInstance& base = fc_FactoryInstance(2);
  values.clear();
  for (uint32_t i = 0; i < base.valueCount; i++) {
    const FcValue& v = base.values[i];
    if ((v.id >> 8) == 0x20F && v.record == 0) continue;
    values.push_back(v);
  }
  for (uint32_t field = KEY_FIELD_PRESS; field <= KEY_FIELD_TIME; field++) {
    uint32_t n = field == 0x20F05 ? 1 : 0;
    for (const auto& [id, v] : button0)
      if (id == field) n = v;
    values.push_back({field, 0, n, nullptr, nullptr, 0});
  }
  inst = base;
  inst.values = values.data();
  inst.valueCount = static_cast<uint32_t>(values.size());
  ASSERT_EQ(BuildCodeplugInstance(2, inst), 0u);
}

// Instance 2 with button 0 as the factory configures it.
void BuildFactoryButtons() {
  std::vector<std::pair<uint32_t, uint32_t>> button0;
  const FcInstance& f = fc_FactoryInstance(2);
  for (uint32_t i = 0; i < f.valueCount; i++) {
    const FcValue& v = f.values[i];
    if ((v.id >> 8) == 0x20F && v.record == 0) button0.emplace_back(v.id, v.number);
  }
  BuildButtons(button0);
}

}  // namespace

// Press and release of one key on the virtual clock, by its behaviour flags.
TEST_F(KeyInputTest, TimingTable) {
  const uint8_t kLocal = sys_LocalNodeId();
  struct Case {
    const char* name;
    void (*setup)();
    uint32_t code;  // local key code
    uint32_t key;
    uint32_t hold_ms;
    std::vector<std::pair<uint32_t, int64_t>> want;  // (action, ms)
  };
  const std::vector<Case> cases = {
      {"key 5 short", nullptr, 15, 5, 200, {{0, 0}, {2, 200}, {1, 200}}},
      {"button without a record", nullptr, 5, 17, 300, {}},
      {"key 5 long", nullptr, 15, 5, 800, {{0, 0}, {3, 750}, {1, 800}}},
      {"key 25 released", nullptr, 2, 25, 300, {{0, 0}, {1, 300}}},
      {"key 25 hold", nullptr, 2, 25, 800, {{0, 0}, {4, 750}, {1, 800}}},
      {"key 13 long", nullptr, 30, 13, 800, {{0, 0}, {3, 750}, {1, 800}}},
      {"button timed 4 x 250 ms",
       [] {
         BuildButtons({{KEY_FIELD_TIMED, 1}, {KEY_FIELD_TIME, 4}});
       },
       5,
       17,
       1200,
       {{0, 0}, {2, 1000}, {1, 1200}}},
      {"button timed, time 0",
       [] {
         BuildButtons({{KEY_FIELD_TIMED, 1}});
       },
       5,
       17,
       300,
       {{0, 0}, {2, 20}, {1, 300}}},
      {"button timed and long",
       [] {
         BuildButtons({{KEY_FIELD_TIMED, 1}, {KEY_FIELD_LONG, 1}, {KEY_FIELD_TIME, 2}});
       },
       5,
       17,
       600,
       {{0, 0}, {3, 500}, {1, 600}}},
      {"button switched off",
       [] {
         BuildButtons({{KEY_FIELD_TIMED, 1}, {KEY_FIELD_TIME, 4}});
         RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ProgKeysEnable(false); });
       },
       5,
       17,
       1200,
       {{0, 0}, {1, 1200}}},
      {"factory button", [] { BuildButtons({}); }, 6, 18, 900, {{0, 0}, {1, 900}}},
      // The factory's button 0 (short and long press, 750 ms): a release
      // before 750 ms is a short press, a hold a long press at 750 ms (the
      // key messages come on the 10 ms grid: 740 and 760 are its nearest
      // steps to either side).
      {"factory button 0 released at 100 ms", BuildFactoryButtons, 5, 17, 100, {{0, 0}, {2, 100}, {1, 100}}},
      {"factory button 0 released at 740 ms", BuildFactoryButtons, 5, 17, 740, {{0, 0}, {2, 740}, {1, 740}}},
      {"factory button 0 released at 760 ms", BuildFactoryButtons, 5, 17, 760, {{0, 0}, {3, 750}, {1, 760}}},
      {"factory button 0 held 2 s", BuildFactoryButtons, 5, 17, 2000, {{0, 0}, {3, 750}, {1, 2000}}},
      // Override entry 0: button 0's slot gains 0x0F over its last flags.
      {"button with an override",
       [] {
         SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEY_OVERRIDE, {0, 0, 0, 0});
       },
       5,
       17,
       200,
       {{0, 0}, {2, 200}, {1, 200}}},
  };
  tk::RunFor(KEY_POWER_UP_MS + 50);  // past the power-up rule of buttons 1..5
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setup != nullptr) c.setup();
    tk::RunFor(50);
    // Every press at the same phase of the 10 ms timer grid, however long
    // the set-up's codeplug build took (a press just before a grid step
    // reports 10 ms later).
    tk::RunFor((13 - static_cast<uint32_t>(kern_Now() / KERN_COUNTS_PER_MS % 10)) % 10);
    Mark();
    Code(c.code, true);
    tk::RunFor(c.hold_ms);
    Code(c.code, false);
    tk::RunFor(1'500);
    std::vector<Ev> want;
    for (const auto& [action, at] : c.want) want.push_back({c.key, action, kLocal, 0, at});
    EXPECT_EQ(Events(), want);
    EXPECT_EQ(Count(MSG_ID_KEY_DOWN), 1u);
    EXPECT_EQ(Count(MSG_ID_KEY_UP), 1u);
    EXPECT_FALSE(mmi_KeyIsBusy(c.key));
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ProgKeysEnable(true); });
  }
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(KeyInputTest, PowerUpReleaseOfAButtonSlot) {
  ASSERT_TRUE(mmi_KeyPowerUpTimerExists());
  Code(6, false);  // key 18: a button held through the start
  tk::RunFor(50);
  EXPECT_EQ(Events(), (std::vector<Ev>{{18, 1, 0, 1, 0}}));
  EXPECT_FALSE(mmi_KeyPowerUpTimerExists());
  // Only once.
  Mark();
  Code(6, false);
  tk::RunFor(50);
  EXPECT_TRUE(Events().empty());
}

TEST_F(KeyInputTest, PowerUpTimerEndsAfter2200Ms) {
  ASSERT_TRUE(mmi_KeyPowerUpTimerExists());
  tk::RunFor(KEY_POWER_UP_MS + 50);  // from the engine's start, a tick late at most
  EXPECT_FALSE(mmi_KeyPowerUpTimerExists());
  Code(6, false);
  tk::RunFor(50);
  EXPECT_TRUE(Events().empty());
}

TEST_F(KeyInputTest, DirectCodesUnknownCodesAndKeysWithoutLocalCode) {
  const uint8_t kLocal = sys_LocalNodeId();
  struct Case {
    const char* name;
    void (*send)();
    std::vector<Ev> want;
    size_t downs, ups;
  };
  const std::vector<Case> cases = {
      {"code 0 down", [] { Code(0, true); }, {{23, 0, kLocal, 0, 0}}, 0, 0},
      {"code 1 up", [] { Code(1, false); }, {{24, 1, kLocal, 0, 0}}, 0, 0},
      {"code 23", [] { Code(23, true); }, {}, 0, 0},
      {"code 29", [] { Code(29, true); }, {}, 0, 0},
      {"code 32", [] { Code(32, true); }, {}, 0, 0},
      {"key 26 from one down", [] { Remote(0, 0x80, true, 3); }, {{26, 0, 3, 0, 0}, {26, 1, 3, 0, 0}}, 1, 1},
      // The MMI record's key-27 notice word is 0: press and release, no notices.
      {"key 27", [] { Remote(0, 0x100, true, 3); }, {{27, 0, 3, 0, 0}, {27, 1, 3, 0, 0}}, 0, 0},
      {"key 28 from a linked unit", [] { Remote(0, 0x200, true, 4); }, {{28, 0, 4, 0, 0}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mark();
    c.send();
    tk::RunFor(20);
    EXPECT_EQ(Events(), c.want);
    EXPECT_EQ(Count(MSG_ID_KEY_DOWN), c.downs);
    EXPECT_EQ(Count(MSG_ID_KEY_UP), c.ups);
  }
  EXPECT_TRUE(tk::Logs().empty());
}

// Key 23 from linked units: one holder at a time; an event only on a change
// or with a value.
TEST_F(KeyInputTest, Key23Holder) {
  struct Step {
    bool pressed;
    uint8_t source, extra;
    std::vector<Ev> want;
  };
  const std::vector<Step> steps = {
      {true, 3, 0, {{23, 0, 3, 0, 0}}},   // first down: 3 holds it
      {true, 3, 0, {}},                   // duplicate down from the holder
      {true, 4, 0, {}},                   // another source while held
      {false, 4, 0, {}},                  // up from a source that does not hold it
      {true, 4, 7, {{23, 0, 4, 7, 0}}},   // a value always goes out
      {false, 3, 0, {{23, 1, 3, 0, 0}}},  // up from the holder
      {false, 3, 0, {}},                  // duplicate up
      {true, 5, 0, {{23, 0, 5, 0, 0}}},   // free again
  };
  for (size_t i = 0; i < steps.size(); i++) {
    SCOPED_TRACE(i);
    Mark();
    Remote(0, 0x10, steps[i].pressed, steps[i].source, steps[i].extra);
    tk::RunFor(20);
    EXPECT_EQ(Events(), steps[i].want);
  }
  EXPECT_TRUE(tk::Logs().empty());
  Remote(0, 0x10, true, KEY_SOURCE_NONE, 1);
  tk::RunFor(20);
  EXPECT_EQ(tk::LogCount(KEY_LOG_KEY23_NONE), 1u);
}

TEST_F(KeyInputTest, Key24UpNoticeComesFirst) {
  Remote(0, 0x20, true, 3);
  tk::RunFor(20);
  EXPECT_EQ(mmi_KeySlot(1).state, KEY_SLOT_DOWN);
  Mark();
  Remote(0, 0x20, false, 3);
  tk::RunFor(20);
  std::vector<uint16_t> ids;
  for (const Heard& h : HeardList())
    if (h.task == TASK_UIMMI_ENGINE && h.id != MSG_ID_REMOTE_KEY && h.id >= 0x8000) ids.push_back(h.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{MSG_ID_KEY24_UP, MSG_ID_MMI_EVENT}));
  EXPECT_EQ(Events(), (std::vector<Ev>{{24, 1, 3, 0, 0}}));
  EXPECT_EQ(mmi_KeySlot(1).state, KEY_SLOT_IDLE);
}

// Bad input from the key driver, a linked unit or a caller: logged and
// dropped, never a stop.
TEST_F(KeyInputTest, BadInputIsLoggedAndDropped) {
  struct Case {
    const char* name;
    void (*send)();
    uint32_t line, aux1, aux2;
    std::vector<uint16_t> engine_ids;  // sent by the engine to itself
  };
  const std::vector<Case> cases = {
      {"code naming no key from a linked unit", [] { Remote(1, 0x003, true, 3); }, KEY_LOG_BAD_KEY, 0, 3, {}},
      {"group above 2", [] { Remote(3, 0x001, true, 3); }, KEY_LOG_BAD_KEY, 0, 3, {}},
      {"key above 29",
       [] { RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_KeyInput(30, 0, 2); }); },
       KEY_LOG_BAD_KEY,
       30,
       2,
       {}},
      {"up above 1", [] { RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_KeyInput(5, 2, 2); }); }, KEY_LOG_BAD_UP, 5, 2, {}},
      {"press of key 31 on a fresh slot",
       [] { RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_KeyPress(6, 31, 2); }); },
       KEY_LOG_PRESS_RANGE,
       31,
       6,
       {MSG_ID_KEY_UNASSIGNED}},
      {"timer message for slot 12",
       [] {
         SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEY_TIMER, {0, 12, 0, 0});
       },
       KEY_LOG_TIMER_SLOT,
       12,
       0,
       {}},
      {"short 0x1CA5",
       [] {
         SendBytes(TASK_UIMMI_ENGINE, MSG_ID_REMOTE_KEY, {3, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0});
       },
       PERS_LOG_SHORT_MESSAGE,
       MSG_ID_REMOTE_KEY,
       20,
       {}},
      {"short 0x804A",
       [] {
         SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEY_CODE, {0, 0, 0, 15});
       },
       PERS_LOG_SHORT_MESSAGE,
       MSG_ID_KEY_CODE,
       12,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mark();
    tk::ClearLogs();
    c.send();
    tk::RunFor(20);
    ASSERT_EQ(tk::Logs().size(), 1u);
    EXPECT_EQ(tk::Logs()[0].line, c.line);
    EXPECT_EQ(tk::Logs()[0].aux1, c.aux1);
    EXPECT_EQ(tk::Logs()[0].aux2, c.aux2);
    std::vector<uint16_t> ids;
    for (const Heard& h : HeardList())
      if (h.task == TASK_UIMMI_ENGINE && h.id >= 0x8400 && h.id < 0x8800) ids.push_back(h.id);
    EXPECT_EQ(ids, c.engine_ids);
  }
}

TEST_F(KeyInputTest, TimerMessageForAnIdleSlotDoesNothing) {
  SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEY_TIMER, {0, 2, 0, 0});
  tk::RunFor(20);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(mmi_KeySlot(2).state, KEY_SLOT_IDLE);
  EXPECT_TRUE(tk::Logs().empty());
}

TEST_F(KeyInputTest, KeypadIndexGoesToTheKeyLink) {
  // The engine's modes hand 0x805C to the key input (through the refresh
  // entry): the bytes below are the shared definition's.
  uint8_t built[KEYPAD_INDEX_BYTES];
  msg_KeypadIndexPut(built, MSG_KIND_PLAIN, {4, 1});
  EXPECT_EQ(std::vector<uint8_t>(built + 8, built + KEYPAD_INDEX_BYTES), (std::vector<uint8_t>{0, 0, 0, 4, 0, 0, 0, 1}));
  Mark();
  SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEYPAD_INDEX, {0, 0, 0, 4, 0, 0, 0, 0});
  SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEYPAD_INDEX, {0, 0, 0, 4, 0, 0, 0, 1});
  SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEYPAD_INDEX, {0, 0, 0, 16, 0, 0, 0, 0});
  tk::RunFor(20);
  EXPECT_EQ(KeyLinkSent(), (std::vector<std::string>{"5 1", "5 0"}));
}

TEST(KeyCodes, TableBothWays) {
  // key: group, bit
  const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> table = {
      {13, 0, 0x001}, {14, 0, 0x002}, {15, 0, 0x004}, {16, 0, 0x008}, {23, 0, 0x010}, {24, 0, 0x020},
      {25, 0, 0x040}, {26, 0, 0x080}, {27, 0, 0x100}, {28, 0, 0x200}, {29, 0, 0x400}, {1, 1, 0x200},
      {2, 1, 0x001},  {3, 1, 0x002},  {4, 1, 0x004},  {5, 1, 0x008},  {6, 1, 0x010},  {7, 1, 0x020},
      {8, 1, 0x040},  {9, 1, 0x080},  {10, 1, 0x100}, {11, 1, 0x400}, {12, 1, 0x800}, {17, 2, 0x001},
      {18, 2, 0x002}, {19, 2, 0x004}, {20, 2, 0x008}, {21, 2, 0x010}, {22, 2, 0x020},
  };
  for (const auto& [key, group, bit] : table) {
    SCOPED_TRACE(key);
    uint32_t g = 9, b = 9;
    EXPECT_EQ(mmi_KeyToCode(key, &g, &b), 1u);
    EXPECT_EQ(g, group);
    EXPECT_EQ(b, bit);
    EXPECT_EQ(mmi_KeyFromCode(bit, group), key);
  }
  for (const uint32_t key : {0u, 30u, 255u}) {
    uint32_t g = 9, b = 9;
    EXPECT_EQ(mmi_KeyToCode(key, &g, &b), 0u);
    EXPECT_EQ(g, 1u);
    EXPECT_EQ(b, 0u);
  }
  EXPECT_EQ(mmi_KeyFromCode(0x200, 1), 1u);
  EXPECT_EQ(mmi_KeyFromCode(0x200, 0), 28u);
  EXPECT_EQ(mmi_KeyFromCode(0x003, 0), 0u);
  EXPECT_EQ(mmi_KeyFromCode(0x040, 2), 0u);
  EXPECT_EQ(mmi_KeyFromCode(0x001, 3), 0u);
  EXPECT_EQ(mmi_KeyFromCode(0, 1), 0u);
}

// On a booted machine: the orientation is the display's stored flip.
class KeyCodesTest : public BootedTest {};

TEST_F(KeyCodesTest, SwapByOrientationAndLatch) {
  struct Step {
    bool inverted;
    uint8_t latch_set;  // 0 or 1 before the step; 2 keep
    uint32_t key, state, want;
    uint8_t latch_after;
  };
  const std::vector<Step> steps = {
      {false, 0, 13, 0, 13, 0}, {false, 2, 16, 1, 16, 0},  // neither: unchanged
      {true, 1, 13, 0, 14, 1},  {true, 2, 13, 1, 14, 1},   // both: swapped on press and release
      {true, 2, 15, 0, 16, 1},  {true, 2, 5, 0, 5, 1},     // other keys unchanged
      {true, 0, 13, 0, 13, 0},                             // differ: a press is not swapped
      {true, 2, 13, 1, 13, 0},                             // release of 13 with I set: no copy
      {true, 2, 14, 1, 14, 1},                             // release of 14 with I set: L := 1, L was clear
      {false, 2, 14, 1, 14, 1},                            // differ again: 14 with I clear stays
      {false, 2, 13, 1, 14, 0},                            // release of 13 with I clear: L := 0, swapped (L was set)
  };
  mmi_KeyCodesTestReset();
  uint8_t latch = 0;
  for (size_t i = 0; i < steps.size(); i++) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    // Turning the display copies I into L; the step then sets L as it needs.
    ui_DisplayFlipSet(s.inverted ? 1 : 0);
    mmi_KeySwapLatchSet(s.latch_set != 2 ? s.latch_set : latch);
    EXPECT_EQ(mmi_KeySwap(s.key, s.state), s.want);
    EXPECT_EQ(mmi_KeySwapLatchTestGet(), s.latch_after);
    latch = s.latch_after;
  }
  ui_DisplayFlipSet(0);
  mmi_KeyCodesTestReset();
}

// Turning the display over (the menu setting or the flip key) and restoring
// it at start-up set the latch to the orientation, so the very first press
// after the turn is swapped. The latch used to stay behind until a release
// of the far key copied it, and the first presses went the wrong way.
TEST_F(KeyCodesTest, TurningTheDisplaySwapsTheNextPress) {
  mmi_KeyCodesTestReset();
  ui_DisplayFlipSet(1);
  EXPECT_EQ(mmi_KeySwap(13, 0), 14u);
  EXPECT_EQ(mmi_KeySwap(15, 0), 16u);
  ui_DisplayFlipToggle();
  EXPECT_EQ(mmi_KeySwap(13, 0), 13u);
  // Restored from the stored setting: the latch follows it.
  ui_DisplayFlipSet(1);
  mmi_KeySwapLatchSet(0);
  ui_DisplaySettingsLoad();
  EXPECT_EQ(mmi_KeySwapLatchTestGet(), 1u);
  EXPECT_EQ(mmi_KeySwap(14, 0), 13u);
  ui_DisplayFlipSet(0);
  mmi_KeyCodesTestReset();
}

TEST_F(KeyInputTest, ProgKeyRefresh) {
  tk::RunFor(KEY_POWER_UP_MS + 50);
  // A held button takes its new flags at once: pressed again.
  SendBytes(TASK_UIMMI_ENGINE, MSG_ID_KEY_OVERRIDE, {0, 0, 0, 0});
  Code(5, true);
  tk::RunFor(100);
  Mark();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ProgKeyRefresh(0); });
  tk::RunFor(800);
  EXPECT_EQ(Events(), (std::vector<Ev>{{17, 0, sys_LocalNodeId(), 0, 0}, {17, 3, sys_LocalNodeId(), 0, 750}}));
  Code(5, false);
  tk::RunFor(50);
  // An idle button whose line is not asserted is reported released to the key link.
  const uint32_t word = board_ExpanderInputs();
  board_ExpanderSetInputs(word | io_InputMask(18));
  tk::RunFor(50);
  Mark();
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ProgKeyRefresh(1); });
  board_ExpanderSetInputs(word & ~io_InputMask(18));
  tk::RunFor(50);
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ProgKeyRefresh(1); });
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_ProgKeyRefresh(6); });
  tk::RunFor(20);
  EXPECT_EQ(KeyLinkSent(), (std::vector<std::string>{"18 0"}));
}

TEST_F(KeyInputTest, KeyNoticeBytes) {
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_SendKeyNotice(1, 24); });
  tk::RunFor(20);
  const std::vector<Heard> notes = HeardOf(TASK_UIMMI_ENGINE, MSG_ID_KEY_NOTICE);
  ASSERT_EQ(notes.size(), 1u);
  const uint8_t n = sys_LocalNodeId();
  EXPECT_EQ(notes[0].body, (std::vector<uint8_t>{0, 0, 0, 24, 0, 0, 0, 1, n, 0, 0, 0, 0, 0, 0, 0}));
}
