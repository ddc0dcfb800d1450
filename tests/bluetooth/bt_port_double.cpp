// Bluetooth host stack test harness; see bt_port_double.h.
#include "tests/bluetooth/bt_port_double.h"

#include <cstring>
#include <deque>

#include "Bluetooth/host_stack/host_stack.h"
#include "Bluetooth/port/bsp_os.h"
#include "Bluetooth/port/bt_kit_pool.h"
#include "platform/board/bt_controller_model.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr uint32_t kStoreMax = 1500;

std::deque<uint8_t> g_line_rx;  // from the controller model, not yet read
KernSem g_rxSem;           // posted once per delivery
bool g_setupAnswer = true;
std::string g_setupThread;
std::vector<uint8_t> g_store;  // survives MachineReset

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

}  // namespace

/// Test control ///

namespace btd {

void BtPortDoubleInstall() {
  bt_BspTestReset();
  g_line_rx.clear();
  kern_SemInit(&g_rxSem, 0);
  g_setupAnswer = true;
  g_setupThread.clear();
  board_BtControllerSetSink(Sink);
  bths_SetConfigLines(bt_KitConfigLines());
  bt_PoolHooksInstall();
  bths_SetUartHooks(Unsupported, Read, Write);
  bths_SetStoreReadHook(StoreRead);
  bths_SetStoreWriteHook(StoreWrite);
  bths_SetControllerSetupHook(DefaultSetup);
}

void BtPortDoubleSetSetup(bool (*setup)()) { bths_SetControllerSetupHook(setup); }
void BtPortDoubleSetupAnswer(bool answer) { g_setupAnswer = answer; }
const std::string& BtPortDoubleSetupThread() { return g_setupThread; }
std::vector<BtThreadRecord> BtPortDoubleThreads() {
  std::vector<BtThreadRecord> out;
  for (KernThread* t = kern_ThreadNext(nullptr); t != nullptr; t = kern_ThreadNext(t)) {
    out.push_back({kern_ThreadName(t), kern_ThreadPriority(t), bt_BspThreadStackSize(t)});
  }
  return out;
}
uint32_t BtPortDoubleHeapUsed() { return bt_PoolUsed(); }
const std::vector<uint8_t>& BtStoreImage() { return g_store; }
void BtStoreClear() { g_store.clear(); }

}  // namespace btd
