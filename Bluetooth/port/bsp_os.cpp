#include "Bluetooth/port/bsp_os.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Bluetooth/port/bt_kit_pool.h"
#include "Bluetooth/port/bt_power.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "drivers/dev_object.h"
#include "platform/kernel/kernel.h"
#include "storage/nv_store.h"

struct BspMutex {
  KernMutex m;
};
struct BspSemaphore {
  KernSem s;
};
// The control block: the stack block's pointer first and the kernel handle
// last, as the stack's own thread code finds them.
struct BspThread {
  void* stack;
  KernThreadObj* obj;
  uint8_t spare[BT_THREAD_BLOCK - 3 * sizeof(void*)];
  KernThread* handle;
};
static_assert(sizeof(BspThread) == BT_THREAD_BLOCK);

namespace {

constexpr char kSourcePath[] = "Bluetooth/port/bsp_os.cpp";

const char* const kConfigLines[BT_CONFIG_LINE_COUNT + 1] = {
    "Device Role = Master",
    "Emulation Remote IP Address = 127.0.0.1",
    "Transport Type = TT_UART_H4",
    "Usb Port Name = \\\\.\\CSR0",
    "Trace Mode = TraceOff",
    "UnitType = Headset",
    "UnitId = 0",
    "GroupId = 3",
    "Max Inquiry Period = 5",
    "Min Inquiry Period = 4",
    "Max Inquiry Time Units = 3",
    "Max Devices To Report = 2",
    "ConfigEnd",
    nullptr,
};

KernThreadObj g_threadObjs[BT_THREAD_MAX];
bool g_threadObjUsed[BT_THREAD_MAX];
KernThread* g_threadHandle[BT_THREAD_MAX];  // what the table's objects run, for the stack sizes below
uint32_t g_threadStack[BT_THREAD_MAX];

IoDevice* g_link[BT_UART_SLOTS];

uint32_t (*g_controllerSetup)();
BthsHandle g_kitHandle;
uint32_t (*g_storeReadHook)(void*);
bool (*g_storeWriteHook)(const void*, uint32_t);

BtBspAssertion g_assertion = {"", "", "", 0};

[[noreturn]] void AssertFailed(const char* text, const char* function, uint32_t line) {
  g_assertion = {text, function, kSourcePath, line};
  char record[160];
  snprintf(record, sizeof record, "%s:%u: %s: assertion \"%s\" failed", kSourcePath, static_cast<unsigned>(line),
           function, text);
  log_Text(record);
  SYS_FATAL(BT_BSP_FATAL_ASSERT, line);
}

void ThreadEntry(uintptr_t arg) {
  (void)bt_BspThreadSelf();
  bths_ThreadBody(reinterpret_cast<void*>(arg));
  bt_BspThreadExit();
}

KernThreadObj* TakeThreadObj() {
  for (uint32_t i = 0; i < BT_THREAD_MAX; i++) {
    if (!g_threadObjUsed[i]) {
      g_threadObjUsed[i] = true;
      return &g_threadObjs[i];
    }
  }
  SYS_FATAL(BT_BSP_FATAL_THREADS, BT_THREAD_MAX);
}

void GiveThreadObj(KernThreadObj* obj) {
  for (uint32_t i = 0; i < BT_THREAD_MAX; i++) {
    if (&g_threadObjs[i] == obj) g_threadObjUsed[i] = false;
  }
}

void CheckSlot(uint8_t slot) {
  if (slot >= BT_UART_SLOTS) SYS_FATAL(BT_BSP_FATAL_UART_SLOT, slot);
}

// The read limit: the alarm wakes the blocked reader, whose read then
// answers 0 (the bytes that came stay in the driver for the next read).
void ReadLimitReached(KernAlarm*, uintptr_t data) { io_DevAbortWaits(reinterpret_cast<IoDevice*>(data)); }

uint32_t OwnerOpen(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) {
  bt_UartOpen(device);
  return 0;
}
void OwnerClose(IoDevice* device, PortBridge*, IoDevice*, IoDevice*) { bt_UartClose(device); }

bool SetupHook() { return g_controllerSetup != nullptr && g_controllerSetup() != 0; }

}  // namespace

const PortOwnerOps bt_UartPortOps = {OwnerOpen, OwnerClose};

/// Operating-system services ///

// The stack's allocator answers null when its heap cannot serve; the stack
// then fails its start with a memory error.
BspMutex* bt_BspMutexCreate() {
  void* block = bths_MemAlloc(sizeof(BspMutex));
  if (block == nullptr) return nullptr;
  auto* m = new (block) BspMutex{};
  kern_MutexInit(&m->m);
  return m;
}

void bt_BspMutexDestroy(BspMutex* m) {
  kern_MutexDestroy(&m->m);
  bths_MemFree(m);
}

void bt_BspMutexLock(BspMutex* m) { kern_MutexLock(&m->m); }
void bt_BspMutexUnlock(BspMutex* m) { kern_MutexUnlock(&m->m); }

BspSemaphore* bt_BspSemaphoreCreate(uint32_t initialCount) {
  void* block = bths_MemAlloc(sizeof(BspSemaphore));
  if (block == nullptr) return nullptr;
  auto* s = new (block) BspSemaphore{};
  kern_SemInit(&s->s, initialCount);
  return s;
}

BspSemaphore* bt_BspSemaphoreCreate2(uint32_t initialCount) { return bt_BspSemaphoreCreate(initialCount); }

void bt_BspSemaphoreDestroy(BspSemaphore* s) {
  kern_SemDestroy(&s->s);
  bths_MemFree(s);
}

void bt_BspSemaphoreAcquire(BspSemaphore* s) {
  const bool retValue = kern_SemWait(&s->s);
  if (!retValue) AssertFailed("retValue", "void bt_BspSemaphoreAcquire(BspSemaphore*)", __LINE__);
}

void bt_BspSemaphoreRelease(BspSemaphore* s) { kern_SemPost(&s->s); }

int32_t bt_BspSemaphoreAcquireTimed(BspSemaphore* s, uint32_t ms) {
  return kern_SemTimedWait(&s->s, kern_RtcTicks() + ms / 10) ? 0 : -1;
}

BspThread* bt_BspThreadCreate(void* entryArg, const char* name, uint32_t stackSize) {
  const int priority = strcmp(name, BT_THREAD_UART_NAME) == 0 ? BT_THREAD_PRIORITY_UART : BT_THREAD_PRIORITY_OTHER;
  if (stackSize == 0) stackSize = BT_THREAD_STACK_DEFAULT;
  void* block = bths_MemAlloc(BT_THREAD_BLOCK);
  void* stack = bths_MemAlloc(stackSize);
  if (block == nullptr || stack == nullptr) return nullptr;
  auto* t = new (block) BspThread{};
  t->stack = stack;
  t->obj = TakeThreadObj();
  t->handle = kern_ThreadCreate(t->obj, priority, ThreadEntry, reinterpret_cast<uintptr_t>(entryArg), name, t->stack,
                                stackSize);
  for (uint32_t i = 0; i < BT_THREAD_MAX; i++) {
    if (&g_threadObjs[i] == t->obj) {
      g_threadHandle[i] = t->handle;
      g_threadStack[i] = stackSize;
    }
  }
  kern_ThreadResume(t->handle);
  return t;
}

void bt_BspThreadDestroy(BspThread* t) {
  const bool f = t->handle != nullptr;
  if (f) kern_ThreadDelete(t->handle);
  if (!f) AssertFailed("f", "void bt_BspThreadDestroy(BspThread*)", __LINE__);
  if (t->stack == nullptr) AssertFailed("thread_->stack_", "void bt_BspThreadDestroy(BspThread*)", __LINE__);
  GiveThreadObj(t->obj);
  bths_MemFree(t->stack);
  bths_MemFree(t);
}

void bt_BspThreadExit() { kern_ThreadExit(); }
void bt_BspThreadYield() { kern_ThreadYield(); }
void* bt_BspThreadSelf() { return kern_ThreadSelf(); }
void bt_BspSleepMs(uint32_t ms) { kern_ThreadDelay(ms / 10); }
uint32_t bt_BspNowMs() { return static_cast<uint32_t>(kern_RtcTicks() * 10); }
void bt_BspPrint(const char*) {}

BtBspAssertion bt_BspLastAssertion() { return g_assertion; }

uint32_t bt_BspThreadStackSize(const void* kernelThread) {
  for (uint32_t i = 0; i < BT_THREAD_MAX; i++) {
    if (g_threadObjUsed[i] && g_threadHandle[i] == kernelThread) return g_threadStack[i];
  }
  return 0;
}

__attribute__((noinline)) void bt_PortFatal(uint32_t code, uint32_t a, uint32_t b) {
  sys_Fatal(code, (a << 16) | (b & 0xFFFF), HAL_CALLER());
}

/// UART link ///

uint32_t bt_UartAcquire() {
  io_PortPostEvent(BT_UART_PORT);
  io_PortPostAssign(BT_UART_PORT, BT_UART_OWNER, &bt_UartPortOps);
  return 1;
}

void bt_UartRelease() { io_PortPostEvent(BT_UART_PORT); }

void bt_UartOpen(IoDevice* dev) {
  if (g_link[0] != nullptr) SYS_FATAL(BT_BSP_FATAL_UART_OPEN, 0);
  g_link[0] = dev;
  const SerialPortConfig config = {BT_UART_RATE_CODE, 0, 0, 0, 0};
  io_DevSetConfig(dev, &config);
  bt_PowerPostEvent(BT_POWER_EV_LINK_OPEN);
}

void bt_UartClose(IoDevice* dev) {
  if (dev == nullptr || dev != g_link[0]) SYS_FATAL(BT_BSP_FATAL_UART_CLOSE, 0);
  io_DevAbortWaits(dev);
  g_link[0] = nullptr;
  bt_PowerPostEvent(BT_POWER_EV_LINK_CLOSED);
}

uint16_t bt_UartWrite(uint8_t slot, const void* buf, uint16_t len) {
  CheckSlot(slot);
  if (g_link[slot] == nullptr) return len;
  return io_DevWriteBlocking(g_link[slot], buf, len);
}

uint16_t bt_UartRead(uint8_t slot, void* buf, uint16_t len, uint32_t limitMs) {
  CheckSlot(slot);
  IoDevice* dev = g_link[slot];
  if (dev == nullptr) return 0;
  if (limitMs == 0) return io_DevReadBlocking(dev, buf, len);
  KernAlarm limit{};
  kern_AlarmCreate(&limit, ReadLimitReached, reinterpret_cast<uintptr_t>(dev));
  const KernTick ticks = limitMs / 10 == 0 ? 1 : limitMs / 10;
  kern_AlarmInitialize(&limit, kern_RtcTicks() + ticks, 0);
  const uint16_t n = io_DevReadBlocking(dev, buf, len);
  kern_AlarmDelete(&limit);
  return n;
}

uint16_t bt_KitUartRead(void* buf, uint16_t len) {
  // The stack's receive thread waits here for its bytes in rounds of the
  // link's limit. A closed link answers 0 after one round's pause: the
  // stack asks again at once, and at its priority (4) an answer without a
  // pause would keep every lower task from running.
  for (;;) {
    if (g_link[0] == nullptr) {
      bt_BspSleepMs(BT_KIT_UART_LIMIT_MS);
      return 0;
    }
    const uint16_t n = bt_UartRead(0, buf, len, BT_KIT_UART_LIMIT_MS);
    if (n != 0) return n;
  }
}

uint16_t bt_KitUartWrite(const void* buf, uint16_t len) {
  const uint16_t n = bt_UartWrite(0, buf, len);
  if (n != len) SYS_FATAL(BT_BSP_FATAL_UART_SHORT_WRITE, (static_cast<uint32_t>(len) << 16) | n);
  return len;
}

void bt_KitUartUnsupported() { SYS_FATAL(BT_BSP_FATAL_UART_UNSUPPORTED, 0); }

void bt_KitUartHooksInstall() { bths_SetUartHooks(bt_KitUartUnsupported, bt_KitUartRead, bt_KitUartWrite); }

/// Kit store ///

namespace {

struct KitRecord {
  uint32_t length;
  uint8_t data[BT_KIT_STORE_MAX];
};
static_assert(sizeof(KitRecord) == BT_KIT_STORE_SIZE);

KitRecord g_record;  // the record image written to variable 16

}  // namespace

uint32_t bt_KitStoreRead(void* dst) {
  KitRecord r{};
  if (!nv_Read(BT_KIT_STORE_VARIABLE, &r, sizeof r) || r.length > BT_KIT_STORE_MAX) return 0;
  memcpy(dst, r.data, r.length);
  return r.length;
}

bool bt_KitStoreWrite(const void* src, uint32_t len) {
  if (len > BT_KIT_STORE_MAX) {
    log_Error(BT_BSP_LOG_STORE_TOO_LONG, HAL_HERE(), len, 0);
    return false;
  }
  g_record.length = len;
  memcpy(g_record.data, src, len);
  memset(g_record.data + len, 0, BT_KIT_STORE_MAX - len);
  if (!nv_BeginUpdate()) return false;
  nv_Write(BT_KIT_STORE_VARIABLE, &g_record, sizeof g_record);
  nv_EndUpdate(nullptr);
  if (g_storeReadHook == nullptr) {
    g_storeReadHook = bt_KitStoreRead;
    bths_SetStoreReadHook(bt_KitStoreRead);
  }
  return true;
}

void bt_KitStoreInit() {
  g_storeWriteHook = bt_KitStoreWrite;
  g_storeReadHook = nullptr;
  KitRecord r{};
  if (!nv_Read(BT_KIT_STORE_VARIABLE, &r, sizeof r)) return;
  if (r.length > BT_KIT_STORE_MAX) {
    log_Error(BT_BSP_LOG_STORE_DAMAGED, HAL_HERE(), r.length, 0);
    if (nv_BeginUpdate()) {
      const KitRecord empty{};
      nv_Write(BT_KIT_STORE_VARIABLE, &empty, sizeof empty);
      nv_EndUpdate(nullptr);
    }
    return;
  }
  if (r.length != 0) g_storeReadHook = bt_KitStoreRead;
}

/// Stack start ///

const char* const* bt_KitConfigLines() { return kConfigLines; }

BthsError bt_KitStart(const BthsParameters* params, BthsAppCallback app, BthsExceptionCallback exception,
                      uint32_t (*controllerSetup)()) {
  g_controllerSetup = controllerSetup;
  bths_SetControllerSetupHook(bt_KitControllerSetupHook);
  bths_SetConfigLines(kConfigLines);
  bths_SetStoreWriteHook(g_storeWriteHook);
  bths_SetStoreReadHook(g_storeReadHook);
  return bths_Init(params, false, app, exception, &g_kitHandle, false);
}

bool bt_KitControllerSetupHook() { return SetupHook(); }

BthsHandle bt_KitHandle() { return g_kitHandle; }

void bt_KitExceptionCallback(uint32_t a, uint32_t b) { sys_Fatal(a, b, HAL_HERE()); }

void bt_BspTestReset() {
  for (bool& used : g_threadObjUsed) used = false;
  for (IoDevice*& d : g_link) d = nullptr;
  g_controllerSetup = nullptr;
  g_kitHandle = nullptr;
  g_storeReadHook = nullptr;
  g_storeWriteHook = nullptr;
  g_assertion = {"", "", "", 0};
  bt_PoolReset();
}

void bt_BspTestLinkSet(IoDevice* dev) { g_link[0] = dev; }
