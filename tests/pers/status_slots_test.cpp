#include <cstring>
#include <vector>

#include "core/bitfield.h"
#include "cp/core/cp_task_test_hooks.h"
#include "pers/status/status_slots.h"
#include "tests/core/boot_fixture.h"
#include "tests/doubles/cp/cp_task_taps.h"

namespace {

std::vector<uint16_t> g_acks;  // 0x1CC8 reaching the CP task
void Routes(uint16_t id, const char*) {
  if (id == 0x1CC8) g_acks.push_back(id);
}

// A status bit record as the unit report carries it.
std::vector<uint8_t> Record(uint8_t key, uint32_t word, uint8_t set, uint8_t pending) {
  std::vector<uint8_t> m(20, 0);
  const TaskMessage head{20, 0x1061, 0};
  std::memcpy(m.data(), &head, sizeof head);
  m[10] = key;
  sys_PutBe32(&m[12], word);
  m[16] = set;
  m[17] = pending;
  return m;
}
const TaskMessage* Msg(const std::vector<uint8_t>& m) { return reinterpret_cast<const TaskMessage*>(m.data()); }

class StatusSlotsTest : public BootedTest {
 protected:
  void SetUp() override {
    BootedTest::SetUp();
    g_acks.clear();
    cp_RouteTap(Routes);
  }
  void TearDown() override {
    cp_RouteTap(nullptr);
    BootedTest::TearDown();
  }
  static void Bits(uint8_t key, uint32_t bit, uint8_t set, uint8_t pending) {
    const auto m = Record(key, bit, set, pending);
    pers_SetStatusBits(Msg(m));
    tk::RunFor(5);
  }
};

TEST_F(StatusSlotsTest, KeysClaimSlotsAndAFourthKeyIsFatal) {
  EXPECT_EQ(pers_FindStatusSlot(7), 0u);
  EXPECT_EQ(pers_FindStatusSlot(9), 1u);
  EXPECT_EQ(pers_FindStatusSlot(7), 0u);
  EXPECT_EQ(pers_FindStatusSlot(3), 2u);
  EXPECT_FATAL(pers_FindStatusSlot(4), 4, PERS_STATUS_SLOTS);
}

// In the quiet mode (kind 0) bits 0..4 set in both sets are acknowledged
// once; bits 5..15 never are.
TEST_F(StatusSlotsTest, FlushSendsBitsZeroToFourOnce) {
  Bits(7, 5, 1, 1);
  Bits(7, 15, 1, 1);
  EXPECT_TRUE(g_acks.empty());
  EXPECT_EQ(pers_StatusSlotView(0).pending, 0u) << "cleared by the flush";
  Bits(7, 0, 1, 0);
  EXPECT_TRUE(g_acks.empty()) << "not pending";
  Bits(7, 4, 1, 1);
  EXPECT_EQ(g_acks.size(), 1u);
  pers_FlushStatusSlots();
  tk::RunFor(5);
  EXPECT_EQ(g_acks.size(), 1u);
  EXPECT_EQ(pers_StatusSlotView(0).bits, (1u << 15) | (1u << 5) | (1u << 4) | 1u);
  Bits(7, 4, 0, 0);
  EXPECT_EQ(pers_StatusSlotView(0).bits, (1u << 15) | (1u << 5) | 1u);
}

TEST_F(StatusSlotsTest, FlagsAndSummary) {
  Bits(7, 1, 1, 0);
  Bits(9, 3, 1, 0);
  const auto a = Record(9, 0, 1, 0);  // kind 0: flag A
  const auto b = Record(7, 1, 1, 0);  // kind 1: flag B
  const auto other = Record(7, 2, 1, 0);
  pers_SetStatusSlotFlag(Msg(a));
  pers_SetStatusSlotFlag(Msg(other));
  StatusSlotSummary s;
  pers_GetStatusSlotsSummary(&s);
  EXPECT_EQ(s.bits, 0xAu);
  EXPECT_EQ(s.any_flag_a, 1u);
  EXPECT_EQ(s.any_flag_b, 0u);
  pers_SetStatusSlotFlag(Msg(b));
  pers_SetStatusSlotFlagA(0, 9);
  pers_GetStatusSlotsSummary(&s);
  EXPECT_EQ(s.any_flag_a, 0u);
  EXPECT_EQ(s.any_flag_b, 1u);
}

TEST_F(StatusSlotsTest, NothingBeforeTheStartAndShortOrOutOfRangeRecordsLogged) {
  pers_StatusSlotsTestReset();
  Bits(7, 0, 1, 1);
  EXPECT_EQ(pers_StatusSlotView(0).used, 0u);
  EXPECT_TRUE(g_acks.empty());
  pers_StatusSlotsInit();
  auto m = Record(7, 16, 1, 1);
  pers_SetStatusBits(Msg(m));
  EXPECT_EQ(tk::LogCount(PERS_LOG_STATUS_BIT_RANGE), 1u);
  m = Record(7, 0, 1, 1);
  TaskMessage head{17, 0x1061, 0};
  std::memcpy(m.data(), &head, sizeof head);
  pers_SetStatusBits(Msg(m));
  EXPECT_EQ(tk::LogCount(PERS_LOG_STATUS_RECORD_SHORT), 1u);
  EXPECT_EQ(pers_StatusSlotView(0).used, 0u);
}

}  // namespace
