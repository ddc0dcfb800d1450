// Update targets on the flash models: the status words and their states,
// the transitions (a refused one writes nothing), the serial slot choice,
// the copies' bounds and places, and the boot information queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/port_channel.h"
#include "core/task.h"
#include "cp/core/boot_identity.h"
#include "otap/update_targets.h"
#include "platform/board/board.h"
#include "platform/board/nor_flash.h"
#include "platform/board/spi_flash.h"
#include "tests/core/boot_fixture.h"

namespace {

// Device addresses of the four status words.
constexpr uint32_t kFlash0Word[2] = {0x360000 + 0x50000 - 4, 0x3B0000 + 0x50000 - 4};
constexpr uint32_t kSlotWord[3] = {0, 0x100000 - 4, 0x180000 - 4};  // slots 1 and 2

uint16_t StatusWord(uint32_t flash, uint32_t where) {
  uint8_t b[2];
  if (flash == 0) {
    board_NorPeek(where, b, 2);
  } else {
    board_SpiFlashPeek(where, b, 2);
  }
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

void StatusWordSet(uint32_t flash, uint32_t where, uint16_t w) {
  const uint8_t b[2] = {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
  if (flash == 0) {
    board_NorPoke(where, b, 2);
  } else {
    board_SpiFlashPoke(where, b, 2);
  }
}

// The word of a state: all set for 0, else bit state - 1 cleared.
uint16_t StateWord(uint32_t state) { return state == 0 ? 0xFFFF : static_cast<uint16_t>(0xFFFF & ~(1u << (state - 1))); }

uint64_t Programs() { return board_NorProgramCount() + board_SpiFlashProgramCount(); }

class UpdateTargetsTest : public BootedTest {
 protected:
  template <typename F>
  auto OnFsClient(F f) {
    decltype(f()) result{};
    RunOnTask(TASK_FS_CLIENT, [&] { result = f(); });
    return result;
  }
};

TEST(OtapSlotState, HighestClearBitOfTheLowTen) {
  const struct {
    uint16_t word;
    uint32_t state;
  } cases[] = {{0xFFFF, 0}, {0xFFFE, 1}, {0xFFFD, 2}, {0xFF7F, 8}, {0xFDFF, 10},
               {0xFC00, 10}, {0xFEFC, 9}, {0x0FFF, 0}, {0xFF00, 8}};
  for (const auto& c : cases) EXPECT_EQ(otap_SlotState(c.word), c.state) << std::hex << c.word;
}

TEST_F(UpdateTargetsTest, TransitionsOfTheProgramFlash) {
  const struct {
    uint32_t n;
    uint16_t first, second;
    bool ok;
    uint16_t first_after, second_after;
  } cases[] = {
      {0, 0xFFFF, 0xFFFE, true, 0xFF7F, 0xFFFC},   // second ready: first to 8, second to 2
      {0, 0xFFFF, 0xFFFD, false, 0xFFFF, 0xFFFD},  // second in state 2
      {1, 0xFFF7, 0xFFFF, true, 0xFFB7, 0xFF7F},   // first in state 4
      {1, 0xFFDF, 0xFFFF, true, 0xFF9F, 0xFF7F},   // first in state 6
      {1, 0xFFBF, 0xFFFF, false, 0xFFBF, 0xFFFF},  // first in state 7
      {2, 0xFFFF, 0xFFBF, true, 0xFEFF, 0xFFBF},   // second in state 7
      {2, 0xFFFF, 0xFF7F, true, 0xFEFF, 0xFF7F},   // second in state 8
      {2, 0xFFFF, 0xFEFF, false, 0xFFFF, 0xFEFF},  // second in state 9
      {3, 0xFFFF, 0xFFFE, true, 0xFFFF, 0xFEFE},   // always
      {4, 0xFFFF, 0xFFFE, false, 0xFFFF, 0xFFFE},  // second not in state 10
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("transition " + std::to_string(c.n) + " from " + std::to_string(c.first) + "/" +
                 std::to_string(c.second));
    StatusWordSet(0, kFlash0Word[0], c.first);
    StatusWordSet(0, kFlash0Word[1], c.second);
    const uint64_t before = Programs();
    EXPECT_EQ(OnFsClient([&] { return otap_SlotTransition(0, c.n); }), c.ok);
    EXPECT_EQ(StatusWord(0, kFlash0Word[0]), c.first_after);
    EXPECT_EQ(StatusWord(0, kFlash0Word[1]), c.second_after);
    if (!c.ok) {
      EXPECT_EQ(Programs(), before);
    }
  }
  // Transition 4 erases region 9's last block, then leaves the word in state 9.
  const uint8_t data[4] = {1, 2, 3, 4};
  board_NorPoke(0x3F0000, data, sizeof data);
  StatusWordSet(0, kFlash0Word[1], 0xFDFF);
  EXPECT_TRUE(OnFsClient([] { return otap_SlotTransition(0, 4); }));
  EXPECT_EQ(StatusWord(0, kFlash0Word[1]), 0xFEFF);
  uint8_t back[4];
  board_NorPeek(0x3F0000, back, sizeof back);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(4, 0xFF));
  EXPECT_FATAL(otap_SlotTransition(2, 0), 2u, 0u);
}

TEST_F(UpdateTargetsTest, TransitionsOfTheSerialFlashFollowTheSlotChoice) {
  // Slot 1 first (no rule matches): transition 0 marks it and slot 2.
  StatusWordSet(1, kSlotWord[1], 0xFFFF);
  StatusWordSet(1, kSlotWord[2], 0xFFFE);
  EXPECT_TRUE(OnFsClient([] { return otap_SlotIsL(1); }));
  EXPECT_TRUE(OnFsClient([] { return otap_SlotTransition(1, 0); }));
  EXPECT_EQ(StatusWord(1, kSlotWord[1]), 0xFF7F);
  EXPECT_EQ(StatusWord(1, kSlotWord[2]), 0xFFFC);
  // Slot 2 first (d = 4): its word is the first copy's.
  otap_TargetsTestPowerUp();
  StatusWordSet(1, kSlotWord[1], 0xFFFF);
  StatusWordSet(1, kSlotWord[2], 0xFFF7);
  EXPECT_TRUE(OnFsClient([] { return otap_SlotIsP(1); }));
  EXPECT_TRUE(OnFsClient([] { return otap_SlotTransition(1, 1); }));
  EXPECT_EQ(StatusWord(1, kSlotWord[2]), 0xFFB7);
  EXPECT_EQ(StatusWord(1, kSlotWord[1]), 0xFF7F);
  EXPECT_TRUE(OnFsClient([] { return otap_SlotIsB(1); }));
  // An erase request on slot 1 (the second copy) erases its last sector.
  otap_TargetsTestPowerUp();
  StatusWordSet(1, kSlotWord[2], 0xFFF7);  // d = 4: slot 2 first
  StatusWordSet(1, kSlotWord[1], 0xFDFF);
  const uint8_t data[2] = {0x12, 0x34};
  board_SpiFlashPoke(0xF0000, data, 2);
  EXPECT_TRUE(OnFsClient([] { return otap_SlotEraseRequested(1); }));
  const uint64_t before = Programs();
  EXPECT_FALSE(OnFsClient([] { return otap_SlotTransition(1, 0); }));
  EXPECT_EQ(Programs(), before);
  EXPECT_TRUE(OnFsClient([] { return otap_SlotTransition(1, 4); }));
  EXPECT_EQ(StatusWord(1, kSlotWord[1]), 0xFEFF);
  EXPECT_EQ(StatusWord(1, 0xF0000), 0xFFFF);
  EXPECT_FALSE(OnFsClient([] { return otap_SlotEraseRequested(1); }));
}

TEST_F(UpdateTargetsTest, SlotChoiceRules) {
  const struct {
    uint32_t c, d;
    bool p;  // a copy of flash 0 in state 1
    uint32_t slot;
  } cases[] = {
      {3, 3, false, 0}, {3, 7, true, 0},   // c = 3 wins whatever d
      {0, 3, false, 1},                    // d = 3
      {2, 0, false, 0},                    // c = 2, not P
      {2, 4, true, 1},                     // c = 2, d = 4
      {2, 6, true, 1},                     // c = 2 with P: not slot 1 by rule 3, d = 6 decides
      {0, 2, false, 1}, {0, 2, true, 0},   // d = 2, not P; with P the fallback
      {4, 5, false, 0}, {0, 4, false, 1},  // c = 4, d = 4
      {5, 6, false, 0}, {1, 5, false, 1},  // c = 5, d = 5
      {6, 7, false, 0}, {0, 6, false, 1},  // c = 6, d = 6
      {7, 8, false, 0}, {8, 7, false, 1},  // c = 7; c = 8 and d = 7: slot 2
      {8, 0, false, 0}, {9, 8, false, 1},  // c = 8, d = 8
      {9, 10, false, 0}, {1, 1, true, 0},  // no rule: slot 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("c " + std::to_string(c.c) + " d " + std::to_string(c.d) + (c.p ? " P" : ""));
    otap_TargetsTestPowerUp();
    StatusWordSet(1, kSlotWord[1], StateWord(c.c));
    StatusWordSet(1, kSlotWord[2], StateWord(c.d));
    StatusWordSet(0, kFlash0Word[1], c.p ? 0xFFFE : 0xFFFF);
    EXPECT_EQ(OnFsClient([] { return otap_SlotSelect(); }), c.slot);
    EXPECT_EQ(OnFsClient([] { return otap_TargetCopyBase(0, 0); }), c.slot == 0 ? 0x80000u : 0x100000u);
  }
  // Kept until the next start, whatever the words become.
  otap_TargetsTestPowerUp();
  StatusWordSet(1, kSlotWord[1], 0xFFFF);
  StatusWordSet(1, kSlotWord[2], StateWord(4));
  EXPECT_EQ(OnFsClient([] { return otap_SlotSelect(); }), 1u);
  StatusWordSet(1, kSlotWord[1], StateWord(3));
  EXPECT_EQ(OnFsClient([] { return otap_SlotSelect(); }), 1u);
  otap_TargetsTestPowerUp();
  EXPECT_EQ(OnFsClient([] { return otap_SlotSelect(); }), 0u);
}

TEST_F(UpdateTargetsTest, CopiesAreBoundedAndInTheirPlaces) {
  const struct {
    uint8_t target;
    uint32_t size, first, second;  // device offsets of the copies
    bool nor;
  } cases[] = {{0, 0x7FFFC, 0x80000, 0x100000, false},
               {1, 0x540000, 0x580000, 0xAC0000, false},
               {2, 0x40000, 0x360000, 0x3B0000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("target " + std::to_string(c.target));
    EXPECT_EQ(otap_TargetSize(c.target), c.size);
    const uint8_t mark = static_cast<uint8_t>(0xA0 + c.target);
    if (c.nor) {
      board_NorPoke(c.first + c.size - 1, &mark, 1);
    } else {
      board_SpiFlashPoke(c.first + c.size - 1, &mark, 1);
    }
    uint8_t b = 0;
    EXPECT_TRUE(OnFsClient([&] { return otap_TargetRead(0, c.target, c.size - 1, &b, 1); }));
    EXPECT_EQ(b, mark);
    EXPECT_TRUE(OnFsClient([&] { return otap_TargetWrite(c.target, c.size - 1, &mark, 1); }));
    uint8_t back = 0;
    if (c.nor) {
      board_NorPeek(c.second + c.size - 1, &back, 1);
    } else {
      board_SpiFlashPeek(c.second + c.size - 1, &back, 1);
    }
    EXPECT_EQ(back, mark);
    EXPECT_TRUE(OnFsClient([&] { return otap_TargetRead(1, c.target, c.size - 1, &b, 1); }));
    const uint64_t before = Programs();
    const uint8_t two[2] = {0, 0};
    EXPECT_FALSE(OnFsClient([&] { return otap_TargetWrite(c.target, c.size, two, 1); }));
    EXPECT_FALSE(OnFsClient([&] { return otap_TargetWrite(c.target, c.size - 1, two, 2); }));
    EXPECT_FALSE(OnFsClient([&] { return otap_TargetWrite(c.target, 0xFFFFFFFFu, two, 2); }));
    EXPECT_FALSE(OnFsClient([&] { return otap_TargetRead(0, c.target, c.size, &b, 1); }));
    EXPECT_FALSE(OnFsClient([&] { return otap_TargetRead(2, c.target, 0, &b, 1); }));
    EXPECT_EQ(Programs(), before);
  }
  EXPECT_FATAL(otap_TargetSize(3), 3u, 0u);
}

TEST_F(UpdateTargetsTest, ProgramFlashAccessCrossesBlocksAndTheBankBitSwapsTarget1) {
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(OnFsClient([&] { return otap_TargetWrite(2, 0xFFFC, data, sizeof data); }));
  uint8_t back[8] = {};
  board_NorPeek(0x3B0000 + 0xFFFC, back, sizeof back);
  EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
  std::memset(back, 0, sizeof back);
  EXPECT_TRUE(OnFsClient([&] { return otap_TargetRead(1, 2, 0xFFFC, back, sizeof back); }));
  EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
  board_NorPoke(0x360000 + 0x1FFFD, data, sizeof data);
  EXPECT_TRUE(OnFsClient([&] { return otap_TargetRead(0, 2, 0x1FFFD, back, sizeof back); }));
  EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);

  board_SetConfigStraps(OTAP_BOARD_BANK_BIT);
  EXPECT_EQ(OnFsClient([] { return otap_TargetCopyBase(1, 0); }), 0xAC0000u);
  EXPECT_EQ(OnFsClient([] { return otap_TargetCopyBase(1, 1); }), 0x580000u);
  EXPECT_TRUE(OnFsClient([&] { return otap_TargetWrite(1, 0x10, data, sizeof data); }));
  board_SpiFlashPeek(0x580010, back, sizeof back);
  EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
  EXPECT_EQ(otap_TargetLinkBase(1), 0x580000u);
  EXPECT_EQ(otap_TargetBlockOffset(0), 0x7FF00u);
  EXPECT_EQ(otap_TargetMedium(2), OTAP_MEDIUM_PROGRAM);
}

TEST_F(UpdateTargetsTest, BootInformationQueries) {
  cp_NodeTableTestReset();
  EXPECT_EQ(otap_BootInfoQuery(0x42, 1), 0u);  // not located yet
  RunOnTask(TASK_PERS, [] { cp_NodeTableInit(); });
  sys_PlatformEntrySet(2, 0x42, "HW-ID-7", "7.1.3");
  const auto* version = reinterpret_cast<const char*>(otap_BootInfoQuery(0x42, 1));
  const auto* hardware = reinterpret_cast<const char*>(otap_BootInfoQuery(0x42, 3));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(hardware, nullptr);
  EXPECT_STREQ(version, "7.1.3");
  EXPECT_STREQ(hardware, "HW-ID-7");
  for (uint8_t kind : {0, 2, 4}) EXPECT_EQ(otap_BootInfoQuery(0x42, kind), 0u);
  EXPECT_EQ(otap_BootInfoQuery(0x43, 3), 0u);  // no entry
  EXPECT_TRUE(otap_PlatformVariantIs(io_GetPlatformVariant()));
  EXPECT_FALSE(otap_PlatformVariantIs(io_GetPlatformVariant() + 1));
  EXPECT_FATAL(otap_BootInfoQuery(0x42, 5), 5u, 0x42u);
}

}  // namespace
