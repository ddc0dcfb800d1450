// RF control's small operations; see iotxrx_ops.h.
#include "radio_hw/iotxrx_ops.h"

#include "core/msg.h"
#include "core/task.h"
#include "platform/kernel/kernel.h"

namespace {

IotxrxHopCallback g_hop;

void HopInIoHi(void*) {
  IotxrxHopCallback cb = nullptr;
  {
    KernSchedLockGuard lock;
    cb = g_hop;
    g_hop = nullptr;
  }
  if (cb == nullptr) return;
  const uint32_t record[1] = {0};  // no words; the pointer lives for the call only
  cb(record);
}

}  // namespace

void iotxrx_CallReady(IotxrxReadyCallback callback) {
  if (callback != nullptr) callback(1, 0);
}

void iotxrx_CallBackOnIoHi(IotxrxHopCallback callback) {
  {
    KernSchedLockGuard lock;
    g_hop = callback;
  }
  sys_PostCallNoArgs(TASK_IO_HI, &HopInIoHi);
}

void iotxrx_NoteTrunkingMode(uint32_t) {}
uint32_t iotxrx_ReservedQueryA() { return 0; }
uint32_t iotxrx_ReservedQueryB() { return 0; }

void iotxrx_OpsTestReset() { g_hop = nullptr; }
