// Parallel NOR flash model: command set, status, locks, protection register,
// timing, power cuts, snapshots and file contents.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/board/nor_flash.h"
#include "platform/testkit/testkit.h"

namespace {

class NorModelTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    hal_Write32(BOARD_MEMCFG, NOR_MEMCFG_WRITE_ENABLE);
  }
  static void Unlock(uint32_t a) {
    hal_Flash16Write(a, 0x60);
    hal_Flash16Write(a, 0xD0);
  }
  static uint16_t Program(uint32_t a, uint16_t v) {
    hal_Flash16Write(a, 0x10);
    hal_Flash16Write(a, v);
    return PollReady(a);
  }
  static uint16_t Erase(uint32_t a) {
    hal_Flash16Write(a, 0x20);
    hal_Flash16Write(a, 0xD0);
    return PollReady(a);
  }
  static uint16_t PollReady(uint32_t a) {
    uint16_t s = 0;
    for (int i = 0; i < 100 && (s & NOR_SR_READY) == 0; i++) s = hal_Flash16Read(a);
    return s;
  }
  static uint16_t Word(uint32_t a) {
    uint8_t b[2];
    board_NorPeek(a, b, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
  }
};

TEST_F(NorModelTest, GeometryFollowsTheRegionTable) {
  EXPECT_EQ(NOR_BLOCKS, 71u);
  EXPECT_EQ(board_NorBlockOf(0xFFFF), 7u);
  EXPECT_EQ(board_NorBlockOf(0x10000), 8u);
  EXPECT_EQ(board_NorBlockBase(9), 0x20000u);
  EXPECT_EQ(board_NorBlockSize(7), 0x2000u);
  EXPECT_EQ(board_NorBlockSize(70), 0x10000u);
  for (uint32_t b = 0; b < NOR_BLOCKS; b++) EXPECT_TRUE(board_NorBlockLocked(b));
  EXPECT_EQ(Word(0x123456), 0xFFFF);  // erased at power-up
}

TEST_F(NorModelTest, CommandTable) {
  struct Case {
    const char* what;
    bool unlock;
    uint16_t first, second;  // second written only when first != 0
    uint16_t want_status;    // after the sequence (ready included)
    uint16_t want_word;
  };
  const Case cases[] = {
      {"program ANDs old and new", true, 0x10, 0x0F0F, NOR_SR_READY, 0x0F0F},
      {"alternate program command", true, 0x40, 0xF00F, NOR_SR_READY, 0xF00F},
      {"program of a locked block", false, 0x10, 0x0000, NOR_SR_READY | NOR_SR_LOCKED | NOR_SR_PROGRAM_ERROR, 0xFFFF},
      {"erase of a locked block", false, 0x20, 0x00D0, NOR_SR_READY | NOR_SR_LOCKED | NOR_SR_ERASE_ERROR, 0xFFFF},
      {"erase with a bad confirm", true, 0x20, 0x00D1, NOR_SR_READY | 0x30, 0xFFFF},
      {"lock with a bad confirm", true, 0x60, 0x0002, NOR_SR_READY | 0x30, 0xFFFF},
      {"unknown command", true, 0x33, 0, NOR_SR_READY | 0x30, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t a = 0x20000;
    const uint32_t block = board_NorBlockOf(a);
    hal_Flash16Write(a, 0x50);
    if (c.unlock) {
      Unlock(a);
    } else {
      hal_Flash16Write(a, 0x60);
      hal_Flash16Write(a, 0x01);
    }
    EXPECT_EQ(board_NorBlockLocked(block), !c.unlock);
    hal_Flash16Write(a, c.first);
    if (c.second != 0 || c.first == 0x10) hal_Flash16Write(a, c.second);
    hal_Flash16Write(a, 0x70);
    EXPECT_EQ(PollReady(a), c.want_status);
    EXPECT_EQ(Word(a), c.want_word);
    const uint16_t erased = 0xFFFF;
    board_NorPoke(a, &erased, 2);
    hal_Flash16Write(a, 0xFF);
  }
}

TEST_F(NorModelTest, ProgramOnlyClearsBitsAndEraseCountsAndRestores) {
  Unlock(0x8000);
  EXPECT_EQ(Program(0x8002, 0xF0F0), NOR_SR_READY);
  EXPECT_EQ(Program(0x8002, 0x3CFF), NOR_SR_READY);
  EXPECT_EQ(Word(0x8002), 0x30F0);
  EXPECT_EQ(Erase(0x9000), NOR_SR_READY);  // any address in the block
  EXPECT_EQ(Word(0x8002), 0xFFFF);
  EXPECT_EQ(board_NorEraseCount(4), 1u);
  EXPECT_EQ(board_NorEraseCount(5), 0u);
}

TEST_F(NorModelTest, WritesIgnoredWithoutTheMemoryConfigurationBit) {
  hal_Write32(BOARD_MEMCFG, 0);
  Unlock(0x8000);
  EXPECT_TRUE(board_NorBlockLocked(4));
  hal_Write32(BOARD_MEMCFG, NOR_MEMCFG_WRITE_ENABLE);
  Unlock(0x8000);
  EXPECT_FALSE(board_NorBlockLocked(4));
}

TEST_F(NorModelTest, BusyShowsStatusUntilSuspendedThenResumesAndCompletes) {
  const uint8_t data[2] = {0x12, 0x34};
  board_NorPoke(0x30000, data, 2);
  board_NorSetTiming(1, 3, 0, 0);
  Unlock(0x30000);
  hal_Flash16Write(0x30000, 0x20);
  hal_Flash16Write(0x30000, 0xD0);
  hal_Flash16Write(0x30000, 0xFF);                      // read array is not taken while busy
  EXPECT_EQ(hal_Flash16Read(0x30000) & NOR_SR_READY, 0);  // poll 1 of 3
  hal_Flash16Write(0x30000, 0xB0);
  EXPECT_EQ(hal_Flash16Read(0x30000), NOR_SR_READY | NOR_SR_ERASE_SUSPENDED);
  hal_Flash16Write(0x30000, 0xFF);
  EXPECT_EQ(hal_Flash16Read(0x30000), 0x1234);  // the stored data while suspended
  hal_Flash16Write(0x30000, 0xD0);
  EXPECT_EQ(hal_Flash16Read(0x30000) & NOR_SR_READY, 0);  // poll 2
  EXPECT_EQ(hal_Flash16Read(0x30000) & NOR_SR_READY, 0);  // poll 3
  EXPECT_EQ(hal_Flash16Read(0x30000), NOR_SR_READY);
  EXPECT_EQ(Word(0x30000), 0xFFFF);
  EXPECT_EQ(board_NorSuspendCount(), 1u);
}

TEST_F(NorModelTest, TimedOperationCompletesAfterItsRunningTime) {
  board_NorSetTiming(0, 0, 0, 2000);  // 2 ms erase
  Unlock(0x40000);
  hal_Flash16Write(0x40000, 0x20);
  hal_Flash16Write(0x40000, 0xD0);
  kern_Start();
  tk::RunFor(1);
  EXPECT_EQ(hal_Flash16Read(0x40000) & NOR_SR_READY, 0);
  hal_Flash16Write(0x40000, 0xB0);
  tk::RunFor(5);  // suspended time does not count
  hal_Flash16Write(0x40000, 0xD0);
  EXPECT_EQ(hal_Flash16Read(0x40000) & NOR_SR_READY, 0);
  tk::RunFor(2);
  EXPECT_EQ(hal_Flash16Read(0x40000), NOR_SR_READY);
  EXPECT_EQ(board_NorEraseCount(board_NorBlockOf(0x40000)), 1u);
}

TEST_F(NorModelTest, ProtectionRegister) {
  board_NorSetFactoryId(0x1122334455667788ull);
  hal_Flash16Write(0, 0x90);
  EXPECT_EQ(hal_Flash16Read(0x100), 0xFFFE);  // factory words locked
  EXPECT_EQ(hal_Flash16Read(0x102), 0x7788);  // least significant word first
  EXPECT_EQ(hal_Flash16Read(0x108), 0x1122);
  // The user area takes programs until its lock bit is cleared.
  hal_Flash16Write(0x10A, 0xC0);
  hal_Flash16Write(0x10A, 0xAB00);
  hal_Flash16Write(0x102, 0xC0);
  hal_Flash16Write(0x102, 0x0000);  // factory word: refused
  EXPECT_EQ(hal_Flash16Read(0x102), NOR_SR_READY | NOR_SR_PROGRAM_ERROR | NOR_SR_LOCKED);
  hal_Flash16Write(0, 0x50);
  hal_Flash16Write(0x100, 0xC0);
  hal_Flash16Write(0x100, 0xFFFD);
  hal_Flash16Write(0x10C, 0xC0);
  hal_Flash16Write(0x10C, 0x0000);
  EXPECT_EQ(hal_Flash16Read(0x10C) & NOR_SR_PROGRAM_ERROR, NOR_SR_PROGRAM_ERROR);
  hal_Flash16Write(0, 0x90);
  EXPECT_EQ(hal_Flash16Read(0x100), 0xFFFC);
  EXPECT_EQ(hal_Flash16Read(0x10A), 0xAB00);
  EXPECT_EQ(hal_Flash16Read(0x10C), 0xFFFF);
  EXPECT_EQ(hal_Flash16Read(0x102), 0x7788);
}

TEST_F(NorModelTest, PowerCutFreezesAndTearsAsConfigured) {
  struct Case {
    bool erase;
    bool torn;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "erase " << c.erase << " torn " << c.torn);
    NorSnapshot* s = board_NorSnapshot();
    const uint8_t pattern[4] = {0x00, 0x00, 0x55, 0x55};
    board_NorPoke(0x50000, pattern, 4);
    board_NorPoke(0x58000, pattern, 4);  // second half of the block
    board_NorCutAt(2, c.torn, c.torn, 7);
    Unlock(0x50000);
    EXPECT_EQ(Program(0x58004, 0xFFFE), NOR_SR_READY);  // op 1 completes
    if (c.erase) {
      Erase(0x50000);
    } else {
      Program(0x50006, 0x0000);
    }
    EXPECT_TRUE(board_NorIsCut());
    EXPECT_EQ(Word(0x58004), 0xFFFE);
    if (c.erase) {
      EXPECT_EQ(Word(0x50000), c.torn ? 0xFFFF : 0x0000);  // first half erased when torn
      EXPECT_EQ(Word(0x58000), 0x0000);
    } else if (c.torn) {
      EXPECT_NE(Word(0x50006), 0xFFFF);  // some bits cleared, seeded
    } else {
      EXPECT_EQ(Word(0x50006), 0xFFFF);
    }
    // Frozen: commands are taken, nothing changes.
    Program(0x50008, 0x0000);
    EXPECT_EQ(Word(0x50008), 0xFFFF);
    EXPECT_EQ(hal_Flash16Read(0x50008), NOR_SR_READY);
    board_NorRestore(s);
    EXPECT_EQ(Word(0x50000), 0xFFFF);
    EXPECT_EQ(Word(0x58004), 0xFFFF);
    board_NorSnapshotFree(s);
  }
}

TEST_F(NorModelTest, InjectedErrorChangesNothing) {
  Unlock(0x60000);
  board_NorInjectError(NOR_FAULT_PROGRAM);
  EXPECT_EQ(Program(0x60000, 0x0000), NOR_SR_READY | NOR_SR_PROGRAM_ERROR);
  EXPECT_EQ(Word(0x60000), 0xFFFF);
  hal_Flash16Write(0x60000, 0x50);
  EXPECT_EQ(Program(0x60000, 0x0000), NOR_SR_READY);  // one shot
  board_NorInjectError(NOR_FAULT_ERASE);
  EXPECT_EQ(Erase(0x60000), NOR_SR_READY | NOR_SR_ERASE_ERROR);
  EXPECT_EQ(Word(0x60000), 0x0000);
}

TEST_F(NorModelTest, FileContentsSurviveAndMemoryContentsAreWiped) {
  char path[] = "/tmp/nor_model_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(board_NorAttachFile(path));
  const uint8_t v[2] = {0xAB, 0xCD};
  board_NorPoke(0x1000, v, 2);
  board_NorPowerUp();  // a file is never wiped
  EXPECT_EQ(Word(0x1000), 0xABCD);
  board_NorDetachFile();
  EXPECT_EQ(Word(0x1000), 0xFFFF);
  ASSERT_TRUE(board_NorAttachFile(path));
  EXPECT_EQ(Word(0x1000), 0xABCD);
  board_NorDetachFile();
  unlink(path);

  board_NorPoke(0x1000, v, 2);
  board_FlashKeepContents(true);
  board_NorPowerUp();
  EXPECT_EQ(Word(0x1000), 0xABCD);
  board_FlashKeepContents(false);
  board_NorPowerUp();
  EXPECT_EQ(Word(0x1000), 0xFFFF);
}

}  // namespace
