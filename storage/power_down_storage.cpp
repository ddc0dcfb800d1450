#include "storage/power_down_storage.h"

#include "storage/block_manager.h"
#include "storage/flash_fs.h"
#include "storage/nv_store.h"

namespace {

// One power-down per boot: the waiter and the flush request are its own.
NvWaiter g_waiter;
FsRequest g_flush;
void (*g_flushed)();

void LbmFlushed(uint32_t) {
  if (g_flushed != nullptr) g_flushed();
}

void FsFlushed(FsRequest*, void*) { fs_LbmFlush(LbmFlushed); }

void Committed(NvWaiter*, void*, uint32_t, uint32_t, uint32_t) {
  if (!fs_HasUnwrittenChanges()) return;
  g_flush = FsRequest{};
  g_flush.flush_done = FsFlushed;
  fs_RequestFlush(&g_flush);
}

}  // namespace

// The variable is written with zeros over its whole size: a write of any
// other size stops the system.
void nv_PowerDownItem73Clear() {
  if (!nv_BeginUpdate()) return;
  const uint8_t zeros[8] = {};
  const uint16_t size = nv_RecordSize(NV_ITEM_POWER_DOWN);
  if (size <= sizeof zeros) nv_Write(NV_ITEM_POWER_DOWN, zeros, size);
  nv_EndUpdate(nullptr);
}

void nv_PowerDownCommit(void (*flushed)()) {
  g_flushed = flushed;
  if (!nv_BeginUpdate()) {
    Committed(nullptr, nullptr, 0, 0, 0);
    return;
  }
  g_waiter = NvWaiter{};
  g_waiter.callback = Committed;
  nv_EndUpdate(&g_waiter);
}
