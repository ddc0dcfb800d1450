#include "radio_hw/iotxrx_status_lists.h"

#include "core/fatal.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {
IotxrxStatusNoticeFn g_lists[IOTXRX_STATUS_LISTS];
}  // namespace

void iotxrx_StatusNoticeAdd(uint32_t list, IotxrxStatusNoticeFn fn) {
  if (list >= IOTXRX_STATUS_LISTS) SYS_FATAL(list, 0);
  KernSchedLockGuard lock;
  if (g_lists[list] == fn) return;
  if (g_lists[list] != nullptr) SYS_FATAL(list, 1);
  g_lists[list] = fn;
}

void iotxrx_StatusNoticeRemove(uint32_t list, IotxrxStatusNoticeFn fn) {
  if (list >= IOTXRX_STATUS_LISTS) SYS_FATAL(list, 0);
  KernSchedLockGuard lock;
  if (g_lists[list] == fn) g_lists[list] = nullptr;
}

void iotxrx_StatusNoticeSend(uint32_t list, uint32_t value) {
  const IotxrxStatusNoticeFn fn = iotxrx_StatusNoticeGet(list);
  const IotxrxStatusNotice notice{value};
  if (fn != nullptr) fn(&notice);
}

IotxrxStatusNoticeFn iotxrx_StatusNoticeGet(uint32_t list) {
  if (list >= IOTXRX_STATUS_LISTS) return nullptr;
  KernSchedLockGuard lock;
  return g_lists[list];
}

void iotxrx_StatusNoticeTestReset() {
  for (IotxrxStatusNoticeFn& fn : g_lists) fn = nullptr;
}
