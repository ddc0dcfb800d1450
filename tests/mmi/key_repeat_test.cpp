// Key repeat timing on the virtual clock, the screens' selection marks and
// the once flag in persistent variable 76.
#include <gtest/gtest.h>

#include <vector>

#include "mmi/engine/preview.h"
#include "mmi/heads/head_state.h"
#include "core/time_base.h"
#include "storage/nv_store.h"
#include "tests/mmi/screens_up_fixture.h"
#include "ui/lists/key_repeat.h"

namespace {

class KeyRepeatTest : public ScreensUpTest {
 protected:
  // Presses `code`, holds it for `holdMs`, and returns the times of the
  // repeat events after the press.
  std::vector<uint64_t> Hold(uint32_t code, uint64_t holdMs) {
    HeardList().clear();
    uint64_t pressed = 0;
    Run([code, &pressed] {
      pressed = sys_NowMs();
      ui_KeyEventHandle(KeyEvent{code, 0, 0, 0, 0});
    });
    tk::RunFor(holdMs);
    std::vector<uint64_t> out;
    for (const ::Heard& h : HeardOf(TASK_UIMMI_ENGINE, UI_EVENT_KEY_REPEAT)) out.push_back(h.ms - pressed);
    return out;
  }
  void Release(uint32_t code) {
    Run([code] { ui_KeyEventHandle(KeyEvent{code, 1, 0, 0, 0}); });
  }
};

// The repeats come at the wanted times (the 10 ms timer ticks make each at
// most one tick late; deadlines add up from the press, so late ticks do not
// drift) and never more of them.
void ExpectRepeats(const std::vector<uint64_t>& got, const std::vector<uint64_t>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_GE(got[i], want[i]) << "repeat " << i;
    EXPECT_LE(got[i], want[i] + 20) << "repeat " << i;
  }
}

TEST_F(KeyRepeatTest, UpAndDownKeysSpeedUpAfterFiveRepeats) {
  ExpectRepeats(Hold(15, 2250), {500, 800, 1100, 1400, 1700, 2000, 2100, 2200});
}

TEST_F(KeyRepeatTest, OtherKeysRepeatEvery300) {
  ExpectRepeats(Hold(5, 1450), {500, 800, 1100, 1400});
  Release(5);
  tk::RunFor(20);
  ExpectRepeats(Hold(16, 850), {500, 800});
}

TEST_F(KeyRepeatTest, NoRepeatForFixedKeysInAccessCodeModeOrAfterRelease) {
  for (const uint32_t key : {0u, 17u, 18u, 19u, 20u, 21u, 22u, 30u}) {
    EXPECT_TRUE(Hold(key, 1000).empty()) << "key " << key;
    Release(key);
  }
  Run([] { mmi_EngineModeStore(MMI_MODE_ACCESS_CODE); });
  EXPECT_TRUE(Hold(15, 1000).empty());
  Release(15);
  Run([] { mmi_EngineModeStore(MMI_MODE_OPERATION); });

  EXPECT_EQ(Hold(15, 600).size(), 1u);
  Release(15);
  HeardList().clear();
  tk::RunFor(1000);
  EXPECT_TRUE(HeardOf(TASK_UIMMI_ENGINE, UI_EVENT_KEY_REPEAT).empty());
  // Which keys are held: the key itself, or any of the group 17..27.
  static bool held[4];
  Run([] { ui_KeyEventHandle(KeyEvent{18, 0, 0, 0, 0}); });
  Run([] {
    held[0] = mmi_KeyHeld(18);
    held[1] = mmi_KeyHeld(25);
    held[2] = mmi_KeyHeld(5);
  });
  Release(18);
  Run([] { held[3] = mmi_KeyHeld(25); });
  EXPECT_TRUE(held[0]);
  EXPECT_TRUE(held[1]) << "the group";
  EXPECT_FALSE(held[2]);
  EXPECT_FALSE(held[3]) << "released";
}

// The wait before the next repeat, including a tick that comes before its
// deadline (it counts as on time: no burst of repeats) and deadlines across
// the 32-bit millisecond wrap.
TEST(KeyRepeatWait, SignedWrapSafeDifference) {
  constexpr uint64_t kWrap = 0x100000000ull;
  struct Case {
    const char* name;
    uint64_t now, deadline;
    uint32_t period, want;
  } cases[] = {
      {"on time", 1000, 1000, 300, 300},
      {"late", 1040, 1000, 300, 260},
      {"later than a period", 1400, 1000, 300, 0},
      {"1 ms early", 999, 1000, 300, 300},
      {"far early", 500, 1000, 100, 100},
      {"late across the wrap", kWrap + 0x10, kWrap - 0x100, 300, 300 - 0x110},
      {"early across the wrap", kWrap - 1, kWrap, 500, 500},
      {"on time at the wrap", kWrap, kWrap, 100, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(ui_KeyRepeatWaitMs(c.now, c.deadline, c.period), c.want) << c.name;
}

TEST_F(KeyRepeatTest, SelectionMarks) {
  Run([] {
    mmi_HeadStateCurrent()->channelValue = 7;  // the current head's channel
    QwWindow* lower = ui_TestTapsOpenScreen(163);
    QwWindow* upper = ui_TestTapsOpenScreen(165);
    ui_SelMarkBegin(lower);
    EXPECT_TRUE(ui_SelMarkPending(lower));
    EXPECT_EQ(ui_SelMarkChannel(ui_ScreenRecord(lower)), 7u);
    // A mark on the upper screen clears the ones below it.
    ui_SelMarkBegin(upper);
    EXPECT_FALSE(ui_SelMarkPending(lower));
    EXPECT_TRUE(ui_SelMarkAny(upper));
    EXPECT_FALSE(ui_SelMarkAny(lower));
    // The channel notice confirms it: -1 takes the current channel.
    auto notice = [](int16_t channel) {
      std::vector<uint8_t> b(20, 0);
      b[0] = 20;
      b[12] = static_cast<uint8_t>(static_cast<uint16_t>(channel) >> 8);
      b[13] = static_cast<uint8_t>(channel);
      return b;
    };
    std::vector<uint8_t> m = notice(0x0123);
    EXPECT_TRUE(ui_ListChannelNotice(ui_ScreenRecord(upper), reinterpret_cast<const TaskMessage*>(m.data())));
    EXPECT_FALSE(ui_SelMarkPending(upper));
    EXPECT_EQ(ui_SelMarkChannel(ui_ScreenRecord(upper)), 0x0123u);
    m = notice(-1);
    EXPECT_TRUE(ui_ListChannelNotice(ui_ScreenRecord(upper), reinterpret_cast<const TaskMessage*>(m.data())));
    EXPECT_EQ(ui_SelMarkChannel(ui_ScreenRecord(upper)), 7u);
    EXPECT_FALSE(ui_ListChannelNotice(ui_ScreenRecord(lower), reinterpret_cast<const TaskMessage*>(m.data())));
    // Superseded: ends with 0 and clears the mark; a plain mark ends with 1.
    ui_SelMarkSupersede();
    EXPECT_FALSE(ui_SelMarkEnd(upper));
    EXPECT_FALSE(ui_SelMarkAny(upper));
    ui_SelMarkSet(ui_ScreenRecord(upper));
    EXPECT_TRUE(ui_SelMarkEnd(upper));
    // Without a screen: every mark to the home screen is cleared.
    ui_SelMarkSet(ui_ScreenRecord(lower));
    ui_SelMarkSet(ui_ScreenRecord(upper));
    EXPECT_TRUE(ui_SelMarkEnd(nullptr));
    EXPECT_FALSE(ui_SelMarkAny(upper));
    // No selection may start: nothing is marked.
    // A preview request waiting for its result: no selection may start.
    ASSERT_TRUE(mmi_PreviewRequest(0, 3, 0, 0, nullptr, 0));
    ui_SelMarkBegin(upper);
    EXPECT_FALSE(ui_SelMarkAny(upper));
    mmi_PreviewTestReset();
  });
}

TEST_F(KeyRepeatTest, OnceFlagWritesVariable76OnlyAfterAClear) {
  auto stored = [] {
    uint8_t v = 0xEE;
    EXPECT_TRUE(nv_Read(UI_NV_ONCE_FLAG, &v, 1));
    return v;
  };
  Run([&] {
    uint8_t seven = 7;
    ASSERT_TRUE(nv_BeginUpdate());
    nv_Write(UI_NV_ONCE_FLAG, &seven, 1);
    nv_EndUpdate(nullptr);
    ui_OnceFlagArm();
    EXPECT_EQ(ui_OnceFlag(), 7u);
    ui_OnceFlagConfirm();  // no clear before it: nothing written
    EXPECT_EQ(stored(), 7u);
    ui_OnceFlagClear();
    EXPECT_EQ(stored(), 0u);
    ui_OnceFlagConfirm();
    EXPECT_EQ(stored(), 1u);
    EXPECT_EQ(ui_OnceFlag(), 1u);
    ui_OnceFlagClear();  // disarmed by the confirm: nothing happens
    EXPECT_EQ(stored(), 1u);
  });
}

}  // namespace
