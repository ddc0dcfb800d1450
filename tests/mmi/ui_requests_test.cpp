// UI requests to the PERS task: the bytes of every request the engine
// builds, the duplicate suppression of 0x1C71, the request masks and the
// head value change, read back through the PERS task's tap.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/node_id.h"
#include "mmi/engine/app_services.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/engine/ui_requests.h"
#include "mmi/heads/head_state.h"
#include "tests/mmi/mmi_fixture.h"
#include "tests/ui/ui_taps.h"

namespace {

using Bytes = std::vector<uint8_t>;

class UiRequestsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ui_TestTapsReset();
    mmi_UiRequestsTestReset();
    TapBoth();
  }
  void TearDown() override {
    UntapBoth();
    mmi_UiRequestsTestReset();
    BootedTest::TearDown();
  }

  // Runs fn on the engine task and returns what the PERS task heard of the
  // ids of the requests (each as id and body after the 8-byte head).
  static std::vector<Heard> Sent(std::function<void()> fn) {
    HeardList().clear();
    RunOnTask(TASK_UIMMI_ENGINE, std::move(fn));
    tk::RunFor(20);
    std::vector<Heard> out;
    for (const Heard& h : HeardList())
      if (h.task == TASK_PERS && ((h.id >= 0x1C00 && h.id <= 0x1DFF))) out.push_back(h);
    return out;
  }
  // The 0x1C71 mask requests as (kind, value, active, hold).
  static std::vector<std::vector<uint32_t>> Masks(std::function<void()> fn) {
    std::vector<std::vector<uint32_t>> out;
    for (const Heard& h : Sent(std::move(fn))) {
      if (h.id != 0x1C71) continue;
      const uint8_t* b = h.body.data();
      out.push_back({sys_GetBe32(b + 4), sys_GetBe32(b + 12), b[8], b[16]});
    }
    return out;
  }
};

}  // namespace

TEST_F(UiRequestsTest, GoldenBytes) {
  const uint8_t N = sys_LocalNodeId();  // the address: N 00 N 00
  struct Case {
    uint16_t id;
    std::function<void()> send;
    Bytes body;  // from byte 8 on
  };
  const std::vector<Case> cases = {
      {0x1C15, [] { mmi_PostCallAction(0x01020304, 0x56, 3); }, {N, 0, N, 0, 1, 2, 3, 4, 0, 0, 0x56, 0}},
      {0x1C16,
       [] { mmi_PostPersRequest1C16(7, 0x1122, 0x33, 0x44556677, 0x88, 0x99); },
       {N, 0, N, 0, 0x11, 0x22, 0x99, 0, 0, 0, 0, 7, 0x44, 0x55, 0x66, 0x77, 0x33, 0x88, 0, 0}},
      {0x1C19, [] { mmi_PostPersRequest1C19(1, 2, 0x0304); }, {N, 0, N, 0, 0, 0, 0, 1, 0, 0, 0, 2, 3, 4, 0, 0}},
      {0x1C24, [] { mmi_PostPersRequest1C24(0x0102, 3); }, {N, 0, N, 0, 1, 2, 3, 0}},
      {0x1C27,
       [] { mmi_PostPersRequest1C27(0x0A0B, 0xB0, 0xC0, 0x0D0E, 0xE0, 0xF0); },
       {N, 0, N, 0, 0, 0, 0, 0xE0, 0, 0, 0, 0xC0, 0x0D, 0x0E, 0x0A, 0x0B, 0, 0, 0, 0xB0, 0xF0, 0, 0, 0}},
      {0x1C43,
       [] { mmi_PostPersRequest1C43(0x0A0B, 0xBB, 0xCC, 0xD0, 0xE0); },
       {N, 0, N, 0, 0, 0, 0, 0xE0, 0xCC, 0, 0, 0, 0, 0, 0, 0xD0, 0xBB, 0, 0x0A, 0x0B}},
      {0x1C44, [] { mmi_PostPersRequest1C44(); }, {N, 0, N, 0}},
      {0x1C59, [] { mmi_PostServiceQuery(99); }, {N, 0, N, 0, 0, 0, 0, 99}},
      {0x1C5B, [] { mmi_PostServiceControl(99, 9, 0xAB); }, {N, 0, N, 0, 0, 0, 0, 99, 0, 0, 0, 9, 0xAB, 0, 0, 0}},
      {0x1C64, [] { mmi_PostPersRequest1C64(7, 8); }, {N, 0, N, 0, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 0}},
      {0x1C66, [] { mmi_PostPersRequest1C66(9); }, {N, 0, N, 0, 0, 0, 0, 9}},
      {0x1C67, [] { mmi_PostPersRequest1C67(9); }, {N, 0, N, 0, 0, 0, 0, 9}},
      {0x1C71, [] { mmi_PostPersRequest1C71(7, 0x01020304, 1, 2); }, {N, 0, N, 0, 0, 0, 0, 7, 1, 0,
                                                                      0, 0, 1, 2, 3, 4, 2, 0, 0, 0}},
      {0x1C73, [] { mmi_PostPersRequest1C73(0x0A, 0x0B); }, {N, 0, N, 0, 0, 0, 0, 0x0A, 0x0B, 0, 0, 0}},
      {0x1C78,
       [] { mmi_PostPersRequest1C78(0x0102, 0x03, 0x04050607); },
       {N, 0, N, 0, 1, 2, 0, 0, 4, 5, 6, 7, 3, 0, 0, 0}},
      {0x1C7E, [] { mmi_PostPersRequest1C7E(0x0102, 0x0304, 9); }, {N, 0, N, 0, 0, 0, 0, 9, 1, 2, 3, 4}},
      {0x1C7E, [] { mmi_PostPersRequest1C7EFromHead(5, 0x0102, 0x0304, 9); }, {5, 0, N, 0, 0, 0, 0, 9, 1, 2, 3, 4}},
      {0x1C88, [] { mmi_PostPersRequest1C88(0x0A0B0C0D); }, {N, 0, N, 0, 0x0A, 0x0B, 0x0C, 0x0D}},
      {0x1C8F, [] { mmi_PostPersRequest1C8F(3, 4); }, {N, 0, N, 0, 0, 0, 0, 3, 4, 0, 0, 0}},
      {0x1CA6, [] { mmi_PostPersRequest1CA6(3, 4); }, {N, 0, N, 0, 3, 4, 0, 0}},
      {0x1CA9, [] { mmi_PostPersRequest1CA9(6, 0x0102, 2); }, {6, 0, N, 0, 1, 2, 0, 0, 0, 0, 0, 2}},
      {0x1CBE, [] { mmi_PostPersRequest1CBE(7); }, {N, 0, N, 0, 0, 0, 0, 7}},
      {0x1CD1, [] { mmi_PostPersRequest1CD1(3, 0x0405); }, {N, 0, N, 0, 0, 0, 0, 3, 4, 5, 0, 0}},
      {0x1CE5, [] { mmi_PostPersRequest1CE5(3); }, {N, 0, N, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
      {0x1CE7, [] { mmi_PostPersRequest1CE7(3, 4); }, {N, 0, N, 0, 0, 0, 0, 3, 0, 0, 0, 4}},
      {0x1D18, [] { mmi_PostPersRequest1D18(9); }, {N, 0, N, 0, 0, 0, 0, 9}},
      {0x1D21, [] { mmi_PostPersRequest1D21(3); }, {N, 0, N, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
      {0x1D27, [] { mmi_PostReply1D27(3, 4); }, {N, 0, N, 0, 0, 0, 0, 3, 0, 0, 0, 4}},
      {0x1D41, [] { mmi_PostPersRequest1D41(3); }, {N, 0, N, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
      {0x1D4E, [] { mmi_PostPersRequest1D4E(0x0102, 3); }, {N, 0, N, 0, 1, 2, 3, 0}},
      {0x1D60, [] { mmi_PostPersRequest1D60(9); }, {N, 0, N, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<Heard> sent = Sent(c.send);
    // The value query and the status check are answered (0x1CE6, 0x1D42) on
    // the same task, and so is the power mode to this node (0x1C69, the
    // system messages' node answer) and the zone selection 0x1D27 (0x1D28,
    // the serial command protocol's selection result): only the request
    // counts.
    std::erase_if(sent, [](const Heard& h) {
      return h.id == 0x1CE6 || h.id == 0x1D42 || h.id == 0x1C69 || h.id == 0x1D28;
    });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, c.id);
    EXPECT_EQ(sent[0].body, c.body);
  }
}

TEST_F(UiRequestsTest, SelectFormsOf1C16) {
  const uint8_t N = sys_LocalNodeId();  // the address: N 00 N 00
  std::vector<Heard> sent = Sent([] { mmi_PostPersRequest1C16Select(0x0102, 1, 3, 0x10, 5); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, (Bytes{N, 0, N, 0, 1, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x10, 3, 5, 0, 0}));
  sent = Sent([] { mmi_PostPersRequest1C16Select(0x0102, 0, 3, 0x10, 5); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, (Bytes{N, 0, N, 0, 1, 2, 0xFF, 0, 0, 0, 0, 2, 0, 0, 0, 4, 3, 5, 0, 0}));
  EXPECT_EQ(ui_TestTaps()->calls, (std::vector<std::string>{"ui_HomeReturnSchedule", "ui_HomeReturnSchedule"}));
}

TEST_F(UiRequestsTest, Identical1C71SentOnce) {
  EXPECT_EQ(Sent([] {
              mmi_PostPersRequest1C71(5, 3, 1, 0);
              mmi_PostPersRequest1C71(5, 3, 1, 0);
              mmi_PostPersRequest1C71(5, 3, 1, 1);
              mmi_PostPersRequest1C71(5, 3, 1, 1);
              mmi_PostPersRequest1C71(5, 3, 1, 0);
            }).size(),
            3u);
}

// The position-switch service (key 23 from the screen framework): a press
// and then a release from each source (extra 0 the radio's key, 1 the device
// API, 2 Bluetooth), allowed by the call state or not, as 0x1C71 (kind,
// value, active, byte 24). A mask request goes first so that no release
// equals the last request sent.
TEST_F(UiRequestsTest, PositionSwitchService) {
  using M = std::vector<std::vector<uint32_t>>;
  struct Case {
    uint32_t extra;
    uint32_t allowed;
    M sent;
  };
  const std::vector<Case> cases = {
      {0, 1, {{5, 3, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}},
      {1, 1, {{5, 3, 1, 0}, {0, 1, 1, 0}, {0, 1, 0, 0}}},
      {2, 1, {{5, 3, 1, 0}, {0, 2, 1, 0}, {0, 2, 0, 0}}},
      {0, 0, {{5, 3, 1, 0}, {0, 0, 0, 0}}},
      {1, 0, {{5, 3, 1, 0}, {0, 1, 0, 0}}},
      {2, 0, {{5, 3, 1, 0}, {0, 2, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "extra " << c.extra << " allowed " << c.allowed);
    static Case now;
    now = c;
    RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_UiRequestsTestReset(); });
    EXPECT_EQ(Masks([] {
                mmi_PostPersRequest1C71(5, 3, 1, 0);
                mmi_ApplySwitchSetting(MMI_SWITCH_POSITION, now.extra, 1, now.allowed);
                mmi_ApplySwitchSetting(MMI_SWITCH_POSITION, now.extra, 0, now.allowed);
              }),
              c.sent);
  }
  // Switch 24 (kind 4) goes as given.
  RunOnTask(TASK_UIMMI_ENGINE, [] { mmi_UiRequestsTestReset(); });
  EXPECT_EQ(Masks([] { mmi_ApplySwitchSetting(4, 2, 1, 1); }), (M{{4, 2, 1, 1}}));
}

TEST_F(UiRequestsTest, RequestMasks) {
  using M = std::vector<std::vector<uint32_t>>;
  // Set twice: one request.
  EXPECT_EQ(Masks([] {
              mmi_RequestMaskSet(1u << 1);
              mmi_RequestMaskSet(1u << 1);
            }),
            (M{{5, 3, 1, 0}}));
  // Cleared with nothing held.
  EXPECT_EQ(Masks([] { mmi_RequestMaskClear(1u << 1, false); }), (M{{5, 3, 0, 1}}));
  // Cleared while something is held.
  EXPECT_EQ(Masks([] {
              mmi_RequestMaskSet(1u << 1);
              mmi_RequestHoldSet(1u << 3);
              mmi_RequestMaskClear(1u << 1, false);
            }),
            (M{{5, 3, 1, 0}, {5, 3, 0, 0}}));
  // A mask set while something is held sends nothing; the hold cleared
  // while the mask is active sends both forms.
  EXPECT_EQ(Masks([] {
              mmi_RequestMaskSet(1u << 2);
              mmi_RequestHoldClear(1u << 3);
            }),
            (M{{5, 3, 0, 1}, {5, 3, 1, 1}}));
  // Clearing a bit that is not active only drops it from the held mask.
  EXPECT_EQ(Masks([] {
              mmi_RequestHoldSet(1u << 4);
              mmi_RequestMaskClear(1u << 4, true);
              mmi_RequestMaskClear(1u << 2, true);
            }),
            (M{{5, 3, 0, 0}}));
}

TEST_F(UiRequestsTest, MaskFromModeAndCallClear) {
  using M = std::vector<std::vector<uint32_t>>;
  mmi_ModeRequestFlagSet(0);
  EXPECT_EQ(Masks([] { mmi_RequestMaskFromMode(0); }), M{});  // request flag clear
  mmi_ModeRequestFlagSet(1);
  LocalHeadOperating();
  ASSERT_NE(mmi_HeadStateCurrent(), nullptr);
  mmi_HeadStateCurrent()->featureMask |= 0x100;  // the head's feature of the mode bit
  EXPECT_EQ(Masks([] { mmi_RequestMaskFromMode(14); }), (M{{5, 3, 1, 0}}));
  EXPECT_EQ(Masks([] { mmi_RequestMaskFromMode(3); }), (M{{5, 3, 0, 1}}));
  EXPECT_EQ(Masks([] { mmi_RequestMaskFromMode(0); }), (M{{5, 3, 1, 0}}));
  HeardList().clear();
  RunOnTask(TASK_UIMMI_ENGINE, [] {
    mmi_RefreshTimerStart();
    mmi_RequestMaskClearCall();
  });
  // The request posts its event at once; the clear posts one more and
  // deletes the timer, so nothing follows.
  tk::RunFor(1'500);
  EXPECT_EQ(HeardOf(TASK_UIMMI_ENGINE, MSG_ID_REFRESH).size(), 2u);
  EXPECT_EQ(HeardOf(TASK_PERS, 0x1C71).size(), 1u);  // (5, 3, 0, 1)
}

// 0x1CA9 by the head's alternative selection (A), its selection mode (M:
// the selection byte while the mode is 1..3), force and announce, against the
// stored record 0x0010.
TEST_F(UiRequestsTest, HeadValueChangeTable) {
  const uint8_t N = sys_LocalNodeId();  // the address: N 00 N 00
  struct Case {
    uint8_t a, m, force, announce;
    uint16_t value;
    std::vector<std::pair<uint16_t, uint32_t>> want;  // (record, kind)
  };
  const std::vector<Case> cases = {
      {1, 0, 0, 1, 0x10, {{0x10, 0}}}, {1, 0, 0, 1, 0x11, {}},          {1, 0, 1, 0, 0x11, {{0x11, 2}}},
      {1, 0, 1, 0, 0x10, {}},          {1, 0, 1, 1, 0x11, {{0x11, 2}}}, {1, 0, 0, 0, 0x11, {}},
      {1, 2, 1, 0, 0x11, {{0x11, 2}}}, {1, 2, 1, 0, 0x10, {}},          {1, 2, 0, 0, 0x11, {{0x10, 0}}},
      {0, 0, 1, 0, 0x10, {{0x10, 1}}}, {0, 0, 0, 1, 0x11, {}},
  };
  LocalHeadOperating();
  ASSERT_NE(mmi_HeadStateCurrent(), nullptr);
  mmi_HeadStateCurrent()->zoneShort = 0x10;  // the head's stored zone-list record
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.a) << int(c.m) << int(c.force) << int(c.announce) << " " << c.value);
    mmi_HeadStateCurrent()->altSelected = c.a;
    mmi_HeadStateCurrent()->altMode = c.m;
    std::vector<std::pair<uint16_t, uint32_t>> got;
    static const Case* current;
    current = &c;
    for (const Heard& h : Sent([] { mmi_PostHeadValueChange(current->force, current->announce, current->value); })) {
      EXPECT_EQ(h.id, 0x1CA9);
      EXPECT_EQ(h.body[0], N);
      got.emplace_back(sys_GetBe16(h.body.data() + 4), sys_GetBe32(h.body.data() + 8));
    }
    EXPECT_EQ(got, c.want);
  }
}
