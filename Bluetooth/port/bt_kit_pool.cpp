#include "Bluetooth/port/bt_kit_pool.h"

#include "Bluetooth/host_stack/host_stack.h"
#include "core/fatal.h"

namespace {

alignas(BT_POOL_ALIGN) uint8_t g_pool[BT_POOL_SIZE];
uint8_t* g_bump = g_pool;  // next free byte; never null once the image is loaded

bool InPool(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return b >= g_pool && b < g_pool + BT_POOL_SIZE;
}

}  // namespace

void bt_PoolCheck(void* p) {
  if (!InPool(p)) {
    SYS_FATAL(BT_POOL_FATAL_POINTER, static_cast<uint32_t>(static_cast<uint8_t*>(p) - g_pool));
  }
}

void* bt_PoolGrow(uint32_t size) {
  const uint64_t rounded = (static_cast<uint64_t>(size) + (BT_POOL_ALIGN - 1)) & ~uint64_t{BT_POOL_ALIGN - 1};
  if (g_bump == nullptr || rounded > static_cast<uint64_t>(g_pool + BT_POOL_SIZE - g_bump)) {
    SYS_FATAL(BT_POOL_FATAL_EXHAUSTED, rounded);
  }
  uint8_t* p = g_bump;
  g_bump += rounded;
  return p;
}

void bt_PoolReset() { g_bump = g_pool; }

void bt_PoolHooksInstall() { bths_SetHeapHooks(bt_PoolCheck, bt_PoolGrow, bt_PoolReset, bt_PoolReset); }

uint32_t bt_PoolUsed() { return static_cast<uint32_t>(g_bump - g_pool); }

uint32_t bt_FreeKitPoolBlock(void* p) {
  if (p == nullptr || !InPool(p)) return 0;
  bths_MemFree(p);
  return 1;
}
