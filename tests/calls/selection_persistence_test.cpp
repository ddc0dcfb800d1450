// Selection persistence and the power-up selection: one table over the
// power-up source, its flag, the codeplug's power-up mode and the saved
// items (stored, absent, or beyond this codeplug's tables), checked by the
// entry the power-up selection requests, the list change it submits and the
// items it writes; the saved address written once; the alternate list.
#include <gtest/gtest.h>

#include "storage/nv_store.h"
#include "tests/calls/calls_fixture.h"
#include "tests/doubles/calls/session_recorder.h"
#include "tests/doubles/calls/session_cp_tap.h"

namespace selection_persistence_test {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kBeyond = 0x7000;  // beyond every table of the factory codeplug

class SelectionPersistenceTest : public CallsTest {
 protected:
  void SetUp() override {
    CallsTest::SetUp();
    OnPers([] {
      call_SessionTestForceReselect(false, 0);
      call_SessionCpTap([](const uint8_t*, uint32_t) { return true; });  // the CP task does not answer
      Items({kNone, kNone, kNone, kNone, kNone});
    });
  }
  void TearDown() override {
    ForgetSavedSelection();
    CallsTest::TearDown();
  }
  // Items 63..67 (0xFFFF: absent; item 64 takes the low byte).
  static void Items(std::array<uint16_t, 5> v) {
    ASSERT_TRUE(nv_BeginUpdate());
    for (uint16_t i = 0; i < 5; ++i) {
      const uint16_t item = CALL_NV_ALTERNATE_LIST + i;
      if (v[i] == kNone) {
        nv_Invalidate(item);
      } else if (item == CALL_NV_LIST_FLAG) {
        const auto b = static_cast<uint8_t>(v[i]);
        nv_Write(item, &b, 1);
      } else {
        nv_Write(item, &v[i], 2);
      }
    }
    nv_EndUpdate(nullptr);
  }
  static bool Stored(uint16_t item, uint16_t* out) {
    bool stored = false;
    OnPers([&] {
      uint16_t v = 0;
      uint8_t b = 0;
      stored = item == CALL_NV_LIST_FLAG ? nv_Read(item, &b, 1) : nv_Read(item, &v, 2);
      *out = item == CALL_NV_LIST_FLAG ? b : v;
    });
    return stored;
  }
  // The channel of the session the selection opened (0xFFFF none).
  static uint16_t Requested() {
    uint16_t c = kNone;
    OnPers([&] { c = call_HasHeadSession() ? call_GetHeadChannel() : kNone; }, 50);
    return c;
  }
};

TEST_F(SelectionPersistenceTest, PowerUpSelection) {
  struct Case {
    const char* name;
    uint32_t source;
    uint8_t sourceFlag;
    uint8_t flag;  // the PERS power-up flag (0x2814's)
    uint32_t mode;  // codeplug 0x19100
    std::array<uint16_t, 5> items;  // 63..67
    uint16_t requested;
  };
  const Case cases[] = {
      {"nothing saved, no source: the default", 0, 0, 0, 0, {kNone, kNone, kNone, kNone, kNone}, 0},
      {"source 0 with its flag: item 65", 0, 1, 0, 0, {kNone, kNone, 1, kNone, kNone}, 1},
      {"mode 3: item 65", 0, 0, 0, 3, {kNone, kNone, 1, kNone, kNone}, 1},
      {"mode 3, item 65 beyond the entries: the default", 0, 0, 0, 3, {kNone, kNone, kBeyond, kNone, kNone}, 0},
      {"mode 1: the codeplug's entry", 0, 0, 0, 1, {kNone, kNone, kNone, kNone, kNone}, 1},
      {"source 1: item 67", 1, 0, 0, 0, {kNone, kNone, kNone, kNone, 1}, 1},
      {"source 6, item 67 beyond: the default", 6, 0, 0, 0, {kNone, kNone, kNone, kNone, kBeyond}, 0},
      {"source 3: the default", 3, 0, 0, 1, {kNone, kNone, 1, kNone, 1}, 0},
      {"the flag restores item 65 first", 1, 0, 1, 0, {kNone, kNone, 1, kNone, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plug({{{0x19100, 0}, c.mode}, {{0x19101, 0}, 1}});
    OnPers([&] {
      call_RequestsTestReset();
      call_SessionMachineTestReset();
      call_ActivityStackTestReset();
      call_SelectionPersistenceTestReset();
      call_SessionCpTap([](const uint8_t*, uint32_t) { return true; });
      Items(c.items);
    });
    OnPers([&] { pers_SetPowerUpSource(c.source, c.sourceFlag); });
    OnPers([&] { call_OnMsg2814(c.flag); }, 50);
    EXPECT_EQ(Requested(), c.requested);
    uint16_t saved = kNone;
    if (c.requested != 0) {
      EXPECT_TRUE(Stored(CALL_NV_ADDRESS, &saved));
      EXPECT_EQ(saved, c.requested) << "the requested address is saved";
    }
  }
}

TEST_F(SelectionPersistenceTest, SameAddressTwiceWritesOnce) {
  // A store that refuses sessions after the first write shows a second write.
  OnPers([] { call_LoadSelectionCopy(); call_SaveAddress(1); });
  uint16_t v = 0;
  EXPECT_TRUE(Stored(CALL_NV_ADDRESS, &v));
  EXPECT_EQ(v, 1u);
  OnPers([] { Items({kNone, kNone, kNone, kNone, kNone}); });
  OnPers([] { call_SaveAddress(1); });  // the RAM copy says it is stored: no write
  EXPECT_FALSE(Stored(CALL_NV_ADDRESS, &v));
  OnPers([] { call_SaveAddress(2); });
  EXPECT_TRUE(Stored(CALL_NV_ADDRESS, &v));
  EXPECT_EQ(v, 2u);
}

TEST_F(SelectionPersistenceTest, AlternateList) {
  struct Case {
    uint16_t item63;
    uint16_t answer;
  };
  for (const Case& c : {Case{kNone, 7}, Case{0, 0}, Case{kBeyond, 7}}) {
    SCOPED_TRACE(c.item63);
    uint16_t answer = 0;
    OnPers([&] {
      Items({c.item63, kNone, kNone, kNone, kNone});
      answer = call_GetAlternateList(7);
    });
    EXPECT_EQ(answer, c.answer);
  }
}

}  // namespace selection_persistence_test
