// Fixture for the storage tests: a powered-up machine with the task
// framework's rings (so that deferred calls can be posted), the clock, the
// parallel flash driver and a pump that runs what was posted to the DATABASE
// task, where the flash worker lives.
#pragma once

#include "core/fault_log.h"
#include "core/flash_regions.h"
#include "core/msg.h"
#include "core/task.h"
#include "core/time_base.h"
#include "platform/board/nor_flash.h"
#include "platform/testkit/testkit.h"

namespace storage_test {

// Runs the deferred calls queued for the DATABASE task (and those they post)
// on the driver; returns how many ran.
inline uint32_t PumpDatabase(uint32_t limit = 100000) {
  MsgQueue* q = sys_TaskQueue(TASK_DATABASE);
  uint32_t n = 0;
  for (; n < limit; n++) {
    kern_SchedLock();
    MsgEnvelope* e = sys_MsgQueueTake(q);
    kern_SchedUnlock();
    if (e == nullptr) break;
    auto* call = reinterpret_cast<DeferredCall*>(sys_MsgOf(e));
    call->fn(call->args);
    sys_MsgRelease(q, sys_MsgOf(e));
  }
  return n;
}

class StorageTest : public tk::MachineTest {
 protected:
  void SetUp() override {
    tk::MachineTest::SetUp();
    board_WatchdogEnable(false);
    sys_TaskFrameworkInit();
    // Only the DATABASE ring is needed: the pump plays its task.
    const TaskRow* row = sys_TaskRowGet(TASK_DATABASE);
    sys_MsgQueueInit(sys_TaskQueue(TASK_DATABASE), row->ring, row->ring_units, row->times[0], row->times[1],
                     row->times[2]);
    sys_ClockInit();
    sys_FlashInit();
  }
  void TearDown() override {
    if (tk::LastFatal() == nullptr) PumpDatabase();
    log_Detach();
    board_FlashKeepContents(false);
    tk::MachineTest::TearDown();
  }
};

}  // namespace storage_test
