// Message rings at the ring level, on a private ring in static memory.
#include <gtest/gtest.h>

#include <cstring>

#include "core/msg.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "platform/testkit/testkit.h"

namespace {

constexpr uint16_t kUnits = 20;
uint64_t g_buf[kUnits];
MsgQueue g_q;

class RingTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    sys_TaskFrameworkInit();
    memset(g_buf, 0, sizeof g_buf);
    sys_MsgQueueInit(&g_q, g_buf, kUnits, 1, 2, 3);
  }

  // Reserves and commits a plain message of `bytes` with an id; returns its unit offset.
  static uint32_t Post(uint32_t bytes, uint16_t id) {
    MsgEnvelope* e = sys_MsgQueueReserve(&g_q, bytes);
    TaskMessage* m = sys_MsgOf(e);
    m->size = static_cast<uint16_t>(bytes < 8 ? 8 : bytes);
    m->id = id;
    m->kind = MSG_KIND_PLAIN;
    sys_MsgQueueCommit(&g_q);
    return static_cast<uint32_t>(reinterpret_cast<uint64_t*>(e) - g_buf);
  }

  static uint16_t TakeRelease() {
    kern_SchedLock();
    MsgEnvelope* e = sys_MsgQueueTake(&g_q);
    kern_SchedUnlock();
    EXPECT_NE(e, nullptr);
    if (e == nullptr) return 0;
    const uint16_t id = sys_MsgOf(e)->id;
    sys_MsgQueueRelease(&g_q, id);
    return id;
  }
};

TEST_F(RingTest, ReservationSizesInUnits) {
  struct Case {
    uint32_t bytes;
    uint32_t units;
  };
  const Case cases[] = {{0, 5}, {1, 6}, {8, 6}, {9, 7}, {16, 7}, {17, 8}, {2999, 380}};
  for (const Case& c : cases) EXPECT_EQ(sys_MsgUnits(c.bytes), c.units) << c.bytes;

  MsgEnvelope* e = sys_MsgQueueReserve(&g_q, 9);
  EXPECT_EQ(kern_SchedLockCount(), 1u);  // reserve leaves the scheduler locked until commit
  EXPECT_EQ(e->units, 7);
  EXPECT_EQ(e->state, MSG_STATE_LIVE);
  EXPECT_EQ(e->wait, 0xFFFFFFFFu);
  const auto* guard = reinterpret_cast<const uint32_t*>(g_buf + 6);
  EXPECT_EQ(guard[0], MSG_GUARD_LIVE_0);
  EXPECT_EQ(guard[1], MSG_GUARD_LIVE_1);
  sys_MsgOf(e)->kind = MSG_KIND_PLAIN;
  sys_MsgQueueCommit(&g_q);
  EXPECT_EQ(kern_SchedLockCount(), 0u);
  EXPECT_EQ(g_q.write, 7);
  EXPECT_EQ(g_q.reserved, 1);
}

TEST_F(RingTest, WrapLeavesMarkerAndReaderSkipsIt) {
  EXPECT_EQ(Post(12, 0x1001), 0u);  // 7 units at 0
  EXPECT_EQ(TakeRelease(), 0x1001);
  EXPECT_EQ(Post(12, 0x1002), 7u);  // 7..13
  // 7 more units do not fit in 14..19: marker at 14, entry at unit 0.
  EXPECT_EQ(Post(12, 0x1003), 0u);
  EXPECT_EQ(reinterpret_cast<MsgEnvelope*>(g_buf + 14)->units, MSG_WRAP_MARKER);
  EXPECT_EQ(g_q.write, kUnits + 7);

  EXPECT_EQ(TakeRelease(), 0x1002);
  EXPECT_EQ(TakeRelease(), 0x1003);
  EXPECT_EQ(g_q.read, 7);
  EXPECT_EQ(g_q.write, 7);
  EXPECT_EQ(sys_PendingMessageCount(), 0u);
  // Released guards carry the dead words.
  const auto* guard = reinterpret_cast<const uint32_t*>(g_buf + 6);
  EXPECT_EQ(guard[0], MSG_GUARD_DEAD_0);
  EXPECT_EQ(guard[1], MSG_GUARD_DEAD_1);
}

TEST_F(RingTest, FullRingBeforeWrapGivesCapacityAndSize) {
  Post(12, 0x1001);
  Post(12, 0x1002);  // 14 units used, 6 left at the end, none at the start
  EXPECT_FATAL(sys_MsgQueueReserve(&g_q, 12), kUnits, 12u);
}

TEST_F(RingTest, FullRingOnSecondLapGivesHandlerAndSize) {
  Post(12, 0x1001);
  TakeRelease();
  Post(12, 0x1002);
  Post(12, 0x1003);  // wrapped: write index on the second lap
  kern_SchedLock();
  ASSERT_NE(sys_MsgQueueTake(&g_q), nullptr);  // 0x1002 is now being handled
  kern_SchedUnlock();
  EXPECT_FATAL(sys_MsgQueueReserve(&g_q, 0), 0x1002u, 0u);
}

TEST_F(RingTest, CorruptGuardIsFatalWithSenderAndFirstWord) {
  Post(12, 0x1234);
  kern_SchedLock();
  MsgEnvelope* e = sys_MsgQueueTake(&g_q);
  kern_SchedUnlock();
  ASSERT_NE(e, nullptr);
  e->sender_pc = 0xC0DE;
  reinterpret_cast<uint32_t*>(g_buf + e->units - 1)[1] ^= 1;  // one bit of the guard
  EXPECT_FATAL(sys_MsgQueueRelease(&g_q, 0x1234), 0xC0DEu, (12u << 16) | 0x1234u);
}

TEST_F(RingTest, BadMagicAtReleaseGivesSenderAndMagic) {
  Post(12, 0x1234);
  kern_SchedLock();
  MsgEnvelope* e = sys_MsgQueueTake(&g_q);
  kern_SchedUnlock();
  e->sender_pc = 0xC0DE;
  e->state = 0;
  g_q.magic = 0x12345678;
  EXPECT_FATAL(sys_MsgQueueRelease(&g_q, 0x1234), 0xC0DEu, 0x12345678u);
}

TEST_F(RingTest, MisuseIsFatal) {
  EXPECT_FATAL(
      {
        g_q.read = 3;  // read ahead of write
        sys_MsgQueueValidate(&g_q);
      },
      0u, 0u);
  g_q.read = 0;
  Post(0, 0x1001);
  kern_SchedLock();
  sys_MsgQueueTake(&g_q);
  EXPECT_FATAL(sys_MsgQueueTake(&g_q), 0u, 0u);  // one message current at a time
}

TEST_F(RingTest, SlotOutsideRamIsFatal) {
  // A ring whose buffer is host heap memory: not RAM by the memory map.
  auto* heap_buf = new uint64_t[kUnits];
  MsgQueue q;
  sys_MsgQueueInit(&q, heap_buf, kUnits, 0, 0, 0);
  EXPECT_FATAL(sys_MsgQueueReserve(&q, 0), hal_DataAddr32(heap_buf), 0u);
  delete[] heap_buf;
}

// ---- Checks -------------------------------------------------------------------

alignas(8) uint8_t g_msg_buf[64];
alignas(8) uint8_t g_not_code[16];

void Nop(void*) {}

TEST_F(RingTest, CheckLogsMalformedMessagesAndPassesThem) {
  struct Case {
    uint16_t id;
    uint32_t kind;
    bool fn_in_code;
    uint32_t expected_code;
  };
  const Case cases[] = {
      {0x9C00, MSG_KIND_PLAIN, true, MSG_LOG_ID_CLASS},          // class 39
      {0, MSG_KIND_PLAIN, true, MSG_LOG_PLAIN_ID0},
      {0x1000, MSG_KIND_HEAP_BUILT, true, MSG_LOG_KIND_HEAP_BUILT},
      {0x1000, 0x33, true, MSG_LOG_KIND_OTHER},
      {MSG_ID_CALL, MSG_KIND_PLAIN, false, MSG_LOG_CALL_FN_NOT_CODE},
  };
  for (const Case& c : cases) {
    tk::ClearLogs();
    memset(g_msg_buf, 0, sizeof g_msg_buf);
    auto* call = reinterpret_cast<DeferredCall*>(g_msg_buf);
    call->head = {32, c.id, c.kind};
    call->fn = c.fn_in_code ? Nop : reinterpret_cast<DeferredFn>(reinterpret_cast<void*>(g_not_code));
    EXPECT_EQ(sys_MsgCheck(&call->head), &call->head);
    EXPECT_TRUE(tk::Logged(c.expected_code)) << "id " << c.id << " kind " << c.kind;
  }
}

TEST_F(RingTest, CheckOfMessageOutsideRamIsFatal) {
  auto* m = new TaskMessage{8, 0x1000, MSG_KIND_PLAIN};
  EXPECT_FATAL(sys_MsgCheck(m), hal_DataAddr32(m), 0u);
  delete m;
}

}  // namespace
