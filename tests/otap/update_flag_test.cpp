// The update flag word in the serial flash model: the walk of a database
// update's trial starts, what the codeplug database does at each start, and
// the fatal misuse.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/bitfield.h"
#include "core/task.h"
#include "otap/update_flag.h"
#include "platform/board/spi_flash.h"
#include "platform/testkit/testkit.h"
#include "storage/codeplug_db.h"
#include "storage/upcalls.h"
#include "tests/core/boot_fixture.h"
#include "tests/storage/codeplug_build.h"

namespace {

constexpr uint32_t kAddress = 0x180000;
constexpr uint32_t kErased = 0xFFFFFFFF;
constexpr uint8_t kMainInstance = 1;

uint32_t Word() {
  uint8_t b[4];
  board_SpiFlashPeek(kAddress, b, sizeof b);
  return sys_GetBe32(b);
}
void SetWord(uint32_t w) {
  uint8_t b[4];
  sys_PutBe32(b, w);
  board_SpiFlashPoke(kAddress, b, sizeof b);
}

using UpdateFlagTest = BootedTest;

TEST_F(UpdateFlagTest, TrialStartsWalkDownToRollback) {
  EXPECT_EQ(otap_UpdateFlagAddress(), kAddress);
  EXPECT_EQ(Word(), kErased);  // a fresh radio
  // Marking in progress erases the word's sector.
  const uint8_t other[2] = {0x12, 0x34};
  board_SpiFlashPoke(kAddress + 0x100, other, 2);
  RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagMarkInProgress(); });
  EXPECT_EQ(Word(), OTAP_FLAG_IN_PROGRESS);
  uint8_t after[2];
  board_SpiFlashPeek(kAddress + 0x100, after, 2);
  EXPECT_EQ(after[0], 0xFF);
  RunOnTask(TASK_FS_CLIENT, [] {
    EXPECT_FALSE(otap_DatabaseStartCheck());  // in progress: the database stays closed
    otap_UpdateFlagMarkCommitted();
  });
  EXPECT_EQ(Word(), OTAP_FLAG_COMMITTED);
  const struct {
    uint32_t after;
    bool allowed;
  } starts[] = {{15, true}, {7, true}, {3, true}, {1, false}, {1, false}};
  for (const auto& s : starts) {
    SCOPED_TRACE(s.after);
    bool allowed = false;
    RunOnTask(TASK_DATABASE, [&allowed] { allowed = otap_DatabaseStartCheck(); });
    EXPECT_EQ(allowed, s.allowed);
    EXPECT_EQ(Word(), s.after);
  }
  EXPECT_TRUE(otap_UpdateFlagAsksRollback());
  EXPECT_FALSE(otap_UpdateFlagInTrial());
  RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagClear(); });
  EXPECT_EQ(Word(), OTAP_FLAG_CONFIRMED);
  EXPECT_FALSE(otap_UpdateFlagAsksRollback());
  RunOnTask(TASK_DATABASE, [] { EXPECT_TRUE(otap_DatabaseStartCheck()); });  // confirmed: no update
  RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagErase(); });
  EXPECT_EQ(Word(), kErased);
  RunOnTask(TASK_DATABASE, [] { EXPECT_TRUE(otap_DatabaseStartCheck()); });
  EXPECT_EQ(Word(), kErased);
}

TEST_F(UpdateFlagTest, InTrialRange) {
  for (uint32_t w : {0u, 1u, 2u, 3u, 31u, 32u, 63u, kErased}) {
    SCOPED_TRACE(w);
    RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagErase(); });
    SetWord(w);
    EXPECT_EQ(otap_UpdateFlagInTrial(), w >= 2 && w <= 31);
    EXPECT_EQ(otap_UpdateFlagAsksRollback(), w == 1);
  }
}

TEST_F(UpdateFlagTest, MarkCommittedOutsideAnUpdateIsFatal) {
  RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagErase(); });
  SetWord(0);
  EXPECT_FATAL(RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagMarkCommitted(); }), 0, OTAP_FLAG_IN_PROGRESS);
}

// Whole starts of a programmed radio, the serial flash kept across them: the
// database task's start consults the word before it opens the instances.
class UpdateFlagStartTest : public tk::MachineTest {
 protected:
  void Restart() {
    tk::MachineReset();
    BootFirmware(BOOTLDR_POWER_UP);
    ASSERT_EQ(RunUntilTasksReleased(), KERN_RUN_CONDITION);
  }
};

TEST_F(UpdateFlagStartTest, WalkAcrossRestarts) {
  FirstStartWithFactoryCodeplug();
  ASSERT_FALSE(HasFatalFailure());
  Restart();
  EXPECT_TRUE(db_IsInstanceOpen(kMainInstance));  // the erased word keeps today's start
  EXPECT_EQ(Word(), kErased);

  RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagMarkInProgress(); });
  Restart();
  EXPECT_FALSE(db_IsInstanceOpen(kMainInstance));  // an update being written
  EXPECT_EQ(Word(), OTAP_FLAG_IN_PROGRESS);

  RunOnTask(TASK_FS_CLIENT, [] { otap_UpdateFlagMarkCommitted(); });
  const struct {
    uint32_t word;
    bool open;
  } starts[] = {{15, true}, {7, true}, {3, true}, {1, false}, {1, false}};
  for (const auto& s : starts) {
    SCOPED_TRACE(s.word);
    Restart();
    EXPECT_EQ(db_IsInstanceOpen(kMainInstance), s.open);
    EXPECT_EQ(Word(), s.word);
  }
  EXPECT_TRUE(otap_UpdateFlagAsksRollback());
}

}  // namespace
