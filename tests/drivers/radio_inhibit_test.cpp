// Radio inhibit state: the kill journal in flash, the 'S' write gate, record
// 31, kill versus stun, and listeners changed during a walk.
#include <gtest/gtest.h>

#include <vector>

#include "core/boot_params.h"
#include "core/flash_regions.h"
#include "drivers/radio_inhibit.h"
#include "storage/nv_store.h"
#include "tests/core/boot_fixture.h"

namespace {

// Hands the firmware a tagged boot area whose flag list holds 'S' or not.
void SetFlagS(bool on) {
  sys_BootAreaClear();
  for (const char* t : {"0000B", "H", "-", "-", "-A", "-", "-", on ? "S" : "-"}) sys_BootAreaAddText(t);
  ASSERT_EQ(sys_BootParamsParse(), 1u);
  ASSERT_EQ(sys_BootFlags()[1], on ? 1 : 0);
}

uint16_t Half(uint32_t offset_from_end) {
  const uint32_t size = 1u << sys_FlashRegionBlockShift(IO_KILL_REGION);
  uint8_t b[2] = {};
  EXPECT_NE(sys_FlashRead(IO_KILL_REGION, 0, size - offset_from_end, 2, b), 0);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
uint16_t Journal(uint32_t k) { return Half(4096 - 2 * k); }
uint16_t Marker() { return Half(4); }

std::vector<uint32_t> g_heard;
void ListenA(const uint32_t* s) { g_heard.push_back(0xA00 + *s); }
void ListenB(const uint32_t* s) { g_heard.push_back(0xB00 + *s); }
void ListenC(const uint32_t* s) { g_heard.push_back(0xC00 + *s); }
// Changes the list while it is being walked.
void ListenChanging(const uint32_t* s) {
  g_heard.push_back(0xD00 + *s);
  io_RemoveInhibitListener(ListenChanging);
  io_RemoveInhibitListener(ListenA);
  io_AddInhibitListener(ListenC);
}

class InhibitTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    ASSERT_TRUE(io_KillStoreErase());
    g_heard.clear();
  }
  void TearDown() override {
    for (InhibitListener fn : {ListenA, ListenB, ListenC, ListenChanging}) io_RemoveInhibitListener(fn);
    BootedTest::TearDown();
  }
};

TEST_F(InhibitTest, JournalTogglesOnlyOnParityChangeAndCountsDown) {
  SetFlagS(true);
  EXPECT_FALSE(io_ReadFlashKillFlag());
  EXPECT_EQ(io_KillStoreRemaining(), 16368u);
  const struct {
    bool kill;
    uint32_t remaining;
    uint16_t top;
  } steps[] = {
      {true, 16367, 0xFFFE}, {true, 16367, 0xFFFE},  // two kills use one toggle
      {false, 16367, 0xFFFC}, {true, 16366, 0xFFF8}, {false, 16366, 0xFFF0},
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(io_WriteFlashKillFlag(s.kill));
    EXPECT_EQ(io_ReadFlashKillFlag(), s.kill);
    EXPECT_EQ(io_KillStoreRemaining(), s.remaining);
    EXPECT_EQ(Journal(2045), s.top);
  }
  EXPECT_EQ(Marker(), 0xFFFF & ~IO_KILL_MARKER_FRESH);  // the first toggle cleared the fresh bits
  // 16 toggles: the top halfword is used up and the next one begins.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(io_WriteFlashKillFlag(i % 2 == 0));
  EXPECT_EQ(Journal(2045), 0x0000);
  EXPECT_EQ(Journal(2044), 0xFFFF);
  EXPECT_EQ(io_KillStoreRemaining(), (32736u - 16) / 2);
  EXPECT_TRUE(io_WriteFlashKillFlag(true));
  EXPECT_EQ(Journal(2044), 0xFFFE);
  EXPECT_TRUE(io_ReadFlashKillFlag());

  EXPECT_TRUE(io_KillStoreMark());
  EXPECT_EQ(Marker(), 0xFFFF & ~IO_KILL_MARKER_FRESH & IO_KILL_MARKER_MARK);
  EXPECT_TRUE(io_ReadFlashKillFlag());  // marker still valid
  EXPECT_TRUE(io_KillStoreErase());
  EXPECT_FALSE(io_ReadFlashKillFlag());
  EXPECT_EQ(io_KillStoreRemaining(), 16368u);
}

TEST_F(InhibitTest, NothingIsWrittenWithoutFlagSOrValidMarker) {
  SetFlagS(false);
  EXPECT_FALSE(io_WriteFlashKillFlag(true));
  EXPECT_FALSE(io_KillStoreMark());
  EXPECT_EQ(io_SetInhibitState(IO_INHIBIT_KILLED, 7), IO_INHIBIT_KILLED);
  EXPECT_EQ(Marker(), 0xFFFF);
  EXPECT_EQ(Journal(2045), 0xFFFF);
  EXPECT_TRUE(io_IsKilled());  // from record 31 alone

  // A marker missing a valid bit refuses writes and reads as not killed.
  SetFlagS(true);
  const uint32_t size = 1u << sys_FlashRegionBlockShift(IO_KILL_REGION);
  const uint8_t bad[2] = {0xEF, 0xFF};  // bit 0x1000 of 0x1620 cleared
  ASSERT_NE(sys_FlashWrite(IO_KILL_REGION, 0, size - 4, 2, bad), 0);
  EXPECT_FALSE(io_WriteFlashKillFlag(true));
  EXPECT_EQ(io_KillStoreRemaining(), 0u);
  EXPECT_EQ(Journal(2045), 0xFFFF);
}

TEST_F(InhibitTest, KillIsNeverLoweredToStunAndSurvivesFullReset) {
  SetFlagS(true);
  io_AddInhibitListener(ListenA);
  io_AddInhibitListener(ListenB);
  io_AddInhibitListener(ListenA);  // moves to the end
  io_AddInhibitListener(nullptr);

  InhibitState s = 9;
  EXPECT_FALSE(io_ReadInhibitState(&s));
  EXPECT_EQ(s, IO_INHIBIT_NORMAL);
  EXPECT_FALSE(prog_InhibitFlag());

  EXPECT_EQ(io_SetInhibitState(IO_INHIBIT_KILLED, 3), IO_INHIBIT_KILLED);
  EXPECT_EQ(io_SetInhibitState(IO_INHIBIT_STUNNED, 4), IO_INHIBIT_KILLED);
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{0xB02, 0xA02, 0xB02, 0xA02}));
  EXPECT_EQ(io_KillStoreRemaining(), 16367u);  // one toggle for both
  EXPECT_TRUE(io_ReadInhibitState(&s));
  EXPECT_TRUE(prog_InhibitFlag());

  ASSERT_TRUE(nv_BeginUpdate());
  nv_ResetAll();
  nv_EndUpdate(nullptr);
  EXPECT_TRUE(io_IsKilled());  // the flash flag keeps it

  EXPECT_EQ(io_SetInhibitState(IO_INHIBIT_NORMAL, 5), IO_INHIBIT_NORMAL);
  EXPECT_FALSE(io_IsInhibited());
  EXPECT_FALSE(io_ReadFlashKillFlag());
  EXPECT_EQ(io_KillStoreRemaining(), 16367u);  // the second toggle

  EXPECT_EQ(io_SetInhibitState(IO_INHIBIT_STUNNED, 6), IO_INHIBIT_STUNNED);
  EXPECT_TRUE(io_IsInhibited());
  EXPECT_FALSE(io_IsKilled());
  uint8_t rec[8] = {};
  EXPECT_TRUE(nv_Read(IO_INHIBIT_NV_INDEX, rec, 8));
  EXPECT_EQ(rec[3], 1);
  EXPECT_EQ(rec[7], 6);
  ASSERT_TRUE(nv_BeginUpdate());
  nv_ResetAll();
  nv_EndUpdate(nullptr);
  EXPECT_FALSE(io_IsInhibited());  // a stun lives only in the record
}

TEST_F(InhibitTest, ListenerChangingTheListDuringAWalk) {
  SetFlagS(true);
  io_AddInhibitListener(ListenChanging);
  io_AddInhibitListener(ListenA);
  io_AddInhibitListener(ListenB);
  (void)io_SetInhibitState(IO_INHIBIT_STUNNED, 0);
  // The walk uses the list as it was when it started.
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{0xD01, 0xA01, 0xB01}));
  g_heard.clear();
  (void)io_SetInhibitState(IO_INHIBIT_NORMAL, 0);
  EXPECT_EQ(g_heard, (std::vector<uint32_t>{0xB00, 0xC00}));
  for (InhibitListener fn : {ListenB, ListenC}) io_RemoveInhibitListener(fn);
  io_RemoveInhibitListener(ListenC);  // not listed: nothing happens
}

}  // namespace
