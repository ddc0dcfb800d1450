// Bluetooth port test double; see bt_port_double.h.
#include "tests/bluetooth/bt_port_double.h"

#include <cstring>
#include <deque>
#include <new>

#include "Bluetooth/host_stack/host_stack.h"
#include "platform/board/bt_controller_model.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

struct BspMutex {
  KernMutex m;
};
struct BspSemaphore {
  KernSem s;
};
struct BspThread {
  void* stack;
  KernThreadObj* obj;
  KernThread* handle;
};

namespace {

constexpr uint32_t kPoolSize = 256 * 1024;
constexpr uint32_t kMaxThreads = 8;
constexpr uint32_t kStoreMax = 1500;

const char* const kConfig[] = {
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

alignas(8) uint8_t g_pool[kPoolSize];
uint32_t g_bump;
KernThreadObj g_threadObjs[kMaxThreads];
uint32_t g_threadCount;
std::vector<btd::BtThreadRecord> g_threads;
std::deque<uint8_t> g_line_rx;  // from the controller model, not yet read
KernSem g_rxSem;           // posted once per delivery
bool g_setupAnswer = true;
std::string g_setupThread;
std::vector<uint8_t> g_store;  // survives MachineReset

void Check(void* p) {
  const auto* b = static_cast<uint8_t*>(p);
  if (b < g_pool || b >= g_pool + kPoolSize) hal_Panic("Bluetooth heap: %p is not a heap block", p);
}

void* Grow(uint32_t size) {
  const uint32_t rounded = (size + 7u) & ~7u;
  if (rounded > kPoolSize - g_bump) hal_Panic("Bluetooth heap exhausted (%u more bytes)", rounded);
  void* p = g_pool + g_bump;
  g_bump += rounded;
  return p;
}

void Reset() { g_bump = 0; }
void Unsupported() { hal_Panic("Bluetooth UART: unsupported hook called"); }

// Device-event context: the model's bytes arrive.
void Sink(const uint8_t* data, size_t n) {
  g_line_rx.insert(g_line_rx.end(), data, data + n);
  kern_SemPost(&g_rxSem);
}

// Blocks until len bytes have arrived, as the port's link read does.
uint16_t Read(void* buf, uint16_t len) {
  while (g_line_rx.size() < len) kern_SemWait(&g_rxSem);
  auto* out = static_cast<uint8_t*>(buf);
  for (uint16_t i = 0; i < len; i++) {
    out[i] = g_line_rx.front();
    g_line_rx.pop_front();
  }
  return len;
}

uint16_t Write(const void* buf, uint16_t len) {
  board_BtControllerFromHost(static_cast<const uint8_t*>(buf), len);
  return len;
}

uint32_t StoreRead(void* dst) {
  if (g_store.empty() || g_store.size() > kStoreMax) return 0;
  memcpy(dst, g_store.data(), g_store.size());
  return static_cast<uint32_t>(g_store.size());
}

bool StoreWrite(const void* src, uint32_t len) {
  if (len > kStoreMax) return false;
  const auto* p = static_cast<const uint8_t*>(src);
  g_store.assign(p, p + len);
  return true;
}

bool DefaultSetup() {
  g_setupThread = kern_ThreadName(kern_ThreadSelf());
  return g_setupAnswer;
}

void ThreadEntry(uintptr_t arg) {
  bths_ThreadBody(reinterpret_cast<void*>(arg));
  kern_ThreadExit();
}

}  // namespace

/// Operating-system operations ///

BspMutex* bt_BspMutexCreate() {
  void* p = bths_MemAlloc(sizeof(BspMutex));
  if (p == nullptr) return nullptr;
  auto* m = new (p) BspMutex{};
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
  void* p = bths_MemAlloc(sizeof(BspSemaphore));
  if (p == nullptr) return nullptr;
  auto* s = new (p) BspSemaphore{};
  kern_SemInit(&s->s, initialCount);
  return s;
}
BspSemaphore* bt_BspSemaphoreCreate2(uint32_t initialCount) { return bt_BspSemaphoreCreate(initialCount); }
void bt_BspSemaphoreDestroy(BspSemaphore* s) {
  kern_SemDestroy(&s->s);
  bths_MemFree(s);
}
void bt_BspSemaphoreAcquire(BspSemaphore* s) {
  if (!kern_SemWait(&s->s)) hal_Panic("retValue");
}
void bt_BspSemaphoreRelease(BspSemaphore* s) { kern_SemPost(&s->s); }
int32_t bt_BspSemaphoreAcquireTimed(BspSemaphore* s, uint32_t ms) {
  return kern_SemTimedWait(&s->s, kern_RtcTicks() + ms / 10) ? 0 : -1;
}

BspThread* bt_BspThreadCreate(void* entryArg, const char* name, uint32_t stackSize) {
  const int priority = strcmp(name, "UartReceiveThread") == 0 ? 4 : 28;
  if (stackSize == 0) stackSize = 8192;
  if (g_threadCount == kMaxThreads) return nullptr;
  void* block = bths_MemAlloc(256);
  void* stack = bths_MemAlloc(stackSize);
  if (block == nullptr || stack == nullptr) return nullptr;
  auto* t = new (block) BspThread{};
  t->stack = stack;
  t->obj = &g_threadObjs[g_threadCount++];
  t->handle = kern_ThreadCreate(t->obj, priority, ThreadEntry, reinterpret_cast<uintptr_t>(entryArg), name, stack,
                                stackSize);
  kern_ThreadResume(t->handle);
  g_threads.push_back(btd::BtThreadRecord{name, priority, stackSize});
  return t;
}
void bt_BspThreadDestroy(BspThread* t) {
  kern_ThreadDelete(t->handle);
  bths_MemFree(t->stack);
  bths_MemFree(t);
}
void bt_BspThreadExit() { kern_ThreadExit(); }
void bt_BspThreadYield() { kern_ThreadYield(); }
void* bt_BspThreadSelf() { return kern_ThreadSelf(); }
void bt_BspSleepMs(uint32_t ms) { kern_ThreadDelay(ms / 10); }
uint32_t bt_BspNowMs() { return static_cast<uint32_t>(kern_RtcTicks() * 10); }
void bt_BspPrint(const char*) {}

/// Test control ///

namespace btd {

void BtPortDoubleInstall() {
  g_bump = 0;
  g_threadCount = 0;
  g_threads.clear();
  g_line_rx.clear();
  kern_SemInit(&g_rxSem, 0);
  g_setupAnswer = true;
  g_setupThread.clear();
  board_BtControllerSetSink(Sink);
  bths_SetConfigLines(kConfig);
  bths_SetHeapHooks(Check, Grow, Reset, Reset);
  bths_SetUartHooks(Unsupported, Read, Write);
  bths_SetStoreReadHook(StoreRead);
  bths_SetStoreWriteHook(StoreWrite);
  bths_SetControllerSetupHook(DefaultSetup);
}

void BtPortDoubleSetSetup(bool (*setup)()) { bths_SetControllerSetupHook(setup); }
void BtPortDoubleSetupAnswer(bool answer) { g_setupAnswer = answer; }
const std::string& BtPortDoubleSetupThread() { return g_setupThread; }
const std::vector<BtThreadRecord>& BtPortDoubleThreads() { return g_threads; }
uint32_t BtPortDoubleHeapUsed() { return g_bump; }
const std::vector<uint8_t>& BtStoreImage() { return g_store; }
void BtStoreClear() { g_store.clear(); }

}  // namespace btd
