// Flash regions, synchronous access, the protection register and the flash
// worker, on the parallel flash model.
#include <cstring>
#include <vector>

#include "core/flash_regions.h"
#include "platform/board/nor_flash.h"
#include "tests/core/storage_fixture.h"

namespace {

using storage_test::PumpDatabase;
using FlashTest = storage_test::StorageTest;

std::vector<uint8_t> Peek(uint32_t addr, uint32_t n) {
  std::vector<uint8_t> v(n);
  board_NorPeek(addr, v.data(), n);
  return v;
}

TEST_F(FlashTest, RegionTableAndAddresses) {
  uint32_t total = 0;
  for (uint32_t r = 0; r < SYS_FLASH_REGIONS; r++) total += sys_FlashRegionBlocks(r) << sys_FlashRegionBlockShift(r);
  EXPECT_EQ(total, NOR_SIZE);  // the regions cover the device
  EXPECT_EQ(sys_FlashRegionBlocks(10), 0u);
  EXPECT_EQ(sys_FlashRegionBlockShift(10), 0u);
  uint32_t block = 99;
  uint32_t offset = 99;
  EXPECT_EQ(sys_FlashAddressSplit(7, 0x060000 + 3 * 0x10000 + 0x123, &block, &offset), 1);
  EXPECT_EQ(block, 3u);
  EXPECT_EQ(offset, 0x123u);
  EXPECT_EQ(sys_FlashAddressSplit(4, 0x010000, &block, &offset), 0);  // region 5 starts there
  EXPECT_EQ(sys_FlashAddressJoin(4, 3, 0x1FFF), 0xFFFFu);
  EXPECT_EQ(sys_FlashAddressJoin(4, 4, 0), 0u);
  EXPECT_EQ(sys_FlashAddressJoin(4, 0, 0x2000), 0u);
  EXPECT_EQ(sys_FaultRegionSize(), 0x8000u);
  EXPECT_EQ(sys_FlashUniqueId(), NOR_DEFAULT_FACTORY_ID);
}

TEST_F(FlashTest, ProgramMarkAndRefusalTable) {
  struct Case {
    const char* what;
    uint32_t region, block, offset;
    std::vector<uint8_t> data;
    uint32_t start_mark, end_mark;
    int result;
  };
  const Case cases[] = {
      {"even start, even length", 4, 0, 0x10, {0x12, 0x34, 0x56, 0x78}, 0, 0, 1},
      {"odd start and end keep the neighbours", 4, 0, 0x21, {0xAB, 0xCD}, 0, 0, 1},
      {"one byte at a block's last byte", 4, 1, 0x1FFF, {0x5A}, 0, 0, 1},
      {"marks on bits 7 and 6 of the first byte", 4, 2, 0x40, {0x04, 0x10, 0x99}, 7, 6, 1},
      {"start mark is 1 in the data", 4, 2, 0x50, {0x84, 0x10}, 7, 6, 0},
      {"end mark is 1 in the data", 4, 2, 0x60, {0x44, 0x10}, 7, 6, 0},
      {"mark beyond the data", 4, 2, 0x70, {0x04, 0x10}, 7, 16, 0},
      {"region 10", 10, 0, 0, {0x00}, 0, 0, 0},
      {"block beyond the region", 4, 4, 0, {0x00}, 0, 0, 0},
      {"end beyond the block", 4, 0, 0x1FFF, {0x00, 0x00}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t addr = c.region < 10 ? sys_FlashAddressJoin(c.region, c.block, 0) + c.offset : 0;
    const auto before = Peek(addr & ~1u, 8);
    EXPECT_EQ(sys_FlashProgram(c.region, c.block, c.offset, static_cast<uint32_t>(c.data.size()), c.start_mark,
                               c.end_mark, c.data.data()),
              c.result);
    if (c.result == 1) {
      EXPECT_EQ(Peek(addr, static_cast<uint32_t>(c.data.size())), c.data);
      if ((addr & 1) != 0) {
        EXPECT_EQ(Peek(addr - 1, 1)[0], 0xFF);
      }
      EXPECT_EQ(Peek(addr + static_cast<uint32_t>(c.data.size()), 1)[0], 0xFF);
      std::vector<uint8_t> back(c.data.size());
      EXPECT_EQ(sys_FlashRead(c.region, c.block, c.offset, static_cast<uint32_t>(back.size()), back.data()), 1);
      EXPECT_EQ(back, c.data);
    } else {
      EXPECT_EQ(Peek(addr & ~1u, 8), before);
    }
  }
  // Every block is locked again afterwards.
  for (uint32_t b = 0; b < NOR_BLOCKS; b++) EXPECT_TRUE(board_NorBlockLocked(b)) << b;
}

TEST_F(FlashTest, MarksGoFirstAndLastSoACutHeadReadsAboveTag63) {
  // Ops of a 2-byte marked program: start-mark word, data word, end-mark word.
  const uint8_t head[2] = {0x04, 0x10};
  for (uint64_t cut = 1; cut <= 4; cut++) {
    SCOPED_TRACE(cut);
    NorSnapshot* s = board_NorSnapshot();
    board_NorCutAt(cut, false, false, 0);
    sys_FlashProgram(4, 0, 0x100, 2, 7, 6, head);
    const uint8_t tag = Peek(0x8100, 1)[0];
    switch (cut) {
      case 1: EXPECT_EQ(tag, 0xFF); break;  // nothing written: the end of the log
      case 2: EXPECT_EQ(tag, 0x7F); break;  // start mark only
      case 3: EXPECT_EQ(tag, 0x44); break;  // data with the end mark still 1
      default: EXPECT_EQ(tag, 0x04); break;
    }
    board_NorCutAt(0, false, false, 0);
    board_NorRestore(s);
    board_NorSnapshotFree(s);
  }
}

TEST_F(FlashTest, EraseAndDeviceErrorsAreResults) {
  const uint8_t d[2] = {0, 0};
  ASSERT_EQ(sys_FlashWrite(5, 1, 0x10, 2, d), 1);
  EXPECT_EQ(sys_FlashEraseBlock(5, 1), 1);
  EXPECT_EQ(Peek(0x20010, 2), std::vector<uint8_t>({0xFF, 0xFF}));
  EXPECT_EQ(board_NorEraseCount(board_NorBlockOf(0x20000)), 1u);
  EXPECT_EQ(sys_FlashEraseBlock(10, 0), 0);
  EXPECT_EQ(sys_FlashEraseBlock(5, 2), 0);
  board_NorInjectError(NOR_FAULT_ERASE);
  EXPECT_EQ(sys_FlashEraseBlock(5, 1), 0);
  board_NorInjectError(NOR_FAULT_PROGRAM);
  EXPECT_EQ(sys_FlashWrite(5, 1, 0, 2, d), 0);
  EXPECT_EQ(sys_FlashWrite(5, 1, 0, 2, d), 1);  // the status was cleared before the next word
  uint8_t b[2];
  EXPECT_EQ(sys_FlashRead(10, 0, 0, 2, b), 0);
  EXPECT_EQ(sys_FlashRead(4, 0, 0x1FFF, 2, b), 0);
  EXPECT_FATAL(sys_FlashReadOrDie(4, 4, 0, 2, b), 0u, 0u);
}

TEST_F(FlashTest, FaultRegionReadCrossesBlocks) {
  uint8_t src[10];
  for (uint8_t i = 0; i < 10; i++) src[i] = static_cast<uint8_t>(0xA0 + i);
  board_NorPoke(0x8000 + 0x2000 - 8, src, 10);
  uint8_t got[10] = {};
  sys_FaultRegionRead(0x2000 - 8, 10, got);
  EXPECT_EQ(std::memcmp(got, src, 10), 0);
  EXPECT_FATAL(sys_FaultRegionRead(0x8000 - 2, 4, got), 0u, 0u);
}

// A read from an interrupt handler while an erase waits for the device.
uint8_t g_isr_read[4];
int g_isr_result;

bool g_isr_finishes;
uint32_t g_erases_seen_in_isr;

uint32_t ReadingIsr(uint32_t vector, uintptr_t) {
  kern_InterruptAcknowledge(vector);
  g_isr_result = sys_FlashRead(6, 0, 0, 4, g_isr_read);
  if (g_isr_finishes) {
    sys_FlashFinishPending();
    g_erases_seen_in_isr = board_NorEraseCount(board_NorBlockOf(0x30000));
  }
  return KERN_ISR_HANDLED;
}

void RaiseLine(KernEvent*, uintptr_t vector) { kern_IrqRaise(static_cast<uint32_t>(vector)); }

TEST_F(FlashTest, ReadDuringEraseGetsStoredDataAndEraseCompletesAfterwards) {
  const uint8_t stored[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  board_NorPoke(0x30000, stored, 4);
  board_NorSetTiming(1, 0, 0, 3000);  // a 3 ms erase
  KernInterrupt intr{};
  kern_InterruptCreate(&intr, 5, 0, 0, &ReadingIsr, nullptr);
  kern_InterruptAttach(&intr);
  kern_InterruptUnmask(5);
  KernEvent ev{};
  kern_EventSchedule(&ev, kern_Now() + KERN_COUNTS_PER_MS, &RaiseLine, 5, true);
  g_isr_result = -1;
  EXPECT_EQ(sys_FlashEraseBlock(6, 0), 1);
  EXPECT_EQ(g_isr_result, 1);
  EXPECT_EQ(std::memcmp(g_isr_read, stored, 4), 0);
  EXPECT_EQ(board_NorSuspendCount(), 1u);
  EXPECT_EQ(Peek(0x30000, 4), std::vector<uint8_t>(4, 0xFF));
  EXPECT_EQ(board_NorEraseCount(board_NorBlockOf(0x30000)), 1u);
  // The same with a wait for the operation in progress (before a jump into
  // the boot loader): the erase ends inside the handler.
  board_NorPoke(0x30000, stored, 4);
  g_isr_finishes = true;
  kern_EventSchedule(&ev, kern_Now() + KERN_COUNTS_PER_MS, &RaiseLine, 5, true);
  EXPECT_EQ(sys_FlashEraseBlock(6, 0), 1);
  EXPECT_EQ(std::memcmp(g_isr_read, stored, 4), 0);
  EXPECT_EQ(g_erases_seen_in_isr, 2u);
  g_isr_finishes = false;
  kern_InterruptDetach(&intr);
}

TEST_F(FlashTest, ProtectionRegisterUserAreaAndLock) {
  uint8_t b[16];
  EXPECT_EQ(sys_OtpRead(0, 16, b), 1);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(sys_OtpRead(1, 16, b), 0);
  EXPECT_EQ(sys_OtpWrite(15, 2, b), 0);
  EXPECT_EQ(sys_OtpUserAreaLocked(), 0);
  EXPECT_EQ(sys_OtpValueWrite(0x0123456789ABCDEFull), 1);
  uint64_t v = 0;
  EXPECT_EQ(sys_OtpValueRead(&v), 1);
  EXPECT_EQ(v, 0x0123456789ABCDEFull);
  EXPECT_EQ(sys_OtpRead(8, 2, b), 1);
  EXPECT_EQ(b[0], 0xCD);  // the least significant word first, each word high byte first
  EXPECT_EQ(b[1], 0xEF);
  const uint8_t odd[1] = {0x3C};
  EXPECT_EQ(sys_OtpWrite(3, 1, odd), 1);
  EXPECT_EQ(sys_OtpRead(2, 2, b), 1);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0x3C);
  EXPECT_EQ(sys_OtpLock(), 1);
  EXPECT_EQ(sys_OtpUserAreaLocked(), 1);
  EXPECT_EQ(sys_OtpWrite(0, 1, odd), 0);
}

struct Done {
  std::vector<char> order;
};
Done g_done;

TEST_F(FlashTest, WorkerRunsWritesBeforeErasesInTheDatabaseTask) {
  g_done = {};
  const uint8_t data[2] = {0x00, 0x11};
  FlashEraseRequest e{};
  e.region = 5;
  e.block = 0;
  e.done = [](FlashEraseRequest*) { g_done.order.push_back('E'); };
  FlashWriteRequest w{};
  w.region = 5;
  w.block = 1;
  w.offset = 2;
  w.length = 2;
  w.source = data;
  w.done = [](FlashWriteRequest* q) {
    g_done.order.push_back('W');
    EXPECT_EQ(q->step_length, 2u);
  };
  sys_FlashEraseQueue(&e);
  sys_FlashWriteQueue(&w);
  EXPECT_EQ(sys_FlashWorkerBusy(), 1u);
  PumpDatabase();
  EXPECT_EQ(g_done.order, std::vector<char>({'W', 'E'}));
  EXPECT_EQ(Peek(0x20002, 2), std::vector<uint8_t>({0x00, 0x11}));
  EXPECT_EQ(board_NorEraseCount(board_NorBlockOf(0x10000)), 1u);
  EXPECT_EQ(sys_FlashWorkerBusy(), 0u);
}

TEST_F(FlashTest, QueuedRequestsOutsideTheTableAndFailuresAreFatal) {
  const uint8_t d[1] = {0};
  FlashWriteRequest w{};
  w.region = 10;
  w.length = 1;
  w.source = d;
  EXPECT_FATAL(sys_FlashWriteQueue(&w), 0u, 0u);
  w.region = 4;
  w.offset = 0x2000;
  EXPECT_FATAL(sys_FlashWriteQueue(&w), 0u, 0u);
  FlashEraseRequest e{};
  e.region = 10;
  EXPECT_FATAL(sys_FlashEraseQueue(&e), 0u, 0u);
  e.region = 9;
  e.block = 5;
  EXPECT_FATAL(sys_FlashEraseQueue(&e), 0u, 0u);
  // Start-up with work queued while the system runs is misuse.
  e.block = 0;
  e.done = [](FlashEraseRequest*) {};
  sys_FlashEraseQueue(&e);
  kern_Start();
  EXPECT_FATAL(sys_FlashInit(), 0u, 0u);
  PumpDatabase();
  // A queued erase that the device refuses stops the system.
  e.done = [](FlashEraseRequest*) {};
  sys_FlashEraseQueue(&e);
  board_NorInjectError(NOR_FAULT_ERASE);
  EXPECT_FATAL(PumpDatabase(), 0u, 0u);
}

}  // namespace
