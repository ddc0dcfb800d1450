#include "drivers/radio_inhibit.h"
#include "drivers/radio_inhibit_test_hooks.h"

#include <cstring>

#include "core/boot_params.h"
#include "core/fatal.h"
#include "core/flash_regions.h"
#include "core/heap.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/nv_store.h"

namespace {

bool g_prog_inhibit;

InhibitListener* g_listeners;  // null when empty
uint32_t g_listener_count;
uint32_t g_listener_room;

uint32_t StoreBase() { return (1u << sys_FlashRegionBlockShift(IO_KILL_REGION)) - 4096; }
uint32_t MarkerOffset() { return (1u << sys_FlashRegionBlockShift(IO_KILL_REGION)) - 4; }

bool ReadHalf(uint32_t offset, uint16_t* out) {
  uint8_t b[2];
  if (sys_FlashRead(IO_KILL_REGION, 0, offset, 2, b) == 0) return false;
  *out = static_cast<uint16_t>((b[0] << 8) | b[1]);
  return true;
}

bool WriteHalf(uint32_t offset, uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return sys_FlashWrite(IO_KILL_REGION, 0, offset, 2, b) != 0;
}

bool JournalRead(uint32_t k, uint16_t* out) { return ReadHalf(StoreBase() + 2 * k, out); }

bool MarkerValid(uint16_t m) { return (m & IO_KILL_MARKER_VALID) == IO_KILL_MARKER_VALID; }
bool MarkerFresh(uint16_t m) { return (m & IO_KILL_MARKER_FRESH) != 0; }

// Cleared bits from the top of the journal down; 0 on a read failure.
uint32_t CountToggles() {
  uint32_t lo = 0;
  uint32_t hi = IO_KILL_JOURNAL_WORDS;
  while (lo + 1 != hi) {  // bounded: the interval halves on every pass
    const uint32_t mid = (lo + hi) / 2;
    uint16_t h = 0;
    if (!JournalRead(mid, &h)) return 0;
    if (h != 0) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  uint16_t h = 0;
  if (!JournalRead(lo, &h)) return 0;
  const uint32_t zeros = h == 0 ? 16u : static_cast<uint32_t>(__builtin_ctz(h));
  return 16 * (IO_KILL_JOURNAL_WORDS - 1 - lo) + zeros;
}

bool MayWrite() { return sys_BootFlags()[1] != 0; }

uint32_t ReadRecordState() {
  uint8_t rec[8];
  (void)nv_Read(IO_INHIBIT_NV_INDEX, rec, sizeof rec);  // the default on false
  return (uint32_t{rec[0]} << 24) | (uint32_t{rec[1]} << 16) | (uint32_t{rec[2]} << 8) | rec[3];
}

}  // namespace

bool prog_InhibitFlag() { return g_prog_inhibit; }
void prog_SetInhibitFlag(bool on) { g_prog_inhibit = on; }

bool io_ReadInhibitState(InhibitState* out) {
  *out = io_ReadFlashKillFlag() ? IO_INHIBIT_KILLED : ReadRecordState();
  g_prog_inhibit = *out != IO_INHIBIT_NORMAL;
  return g_prog_inhibit;
}

bool io_IsInhibited() {
  InhibitState s = 0;
  return io_ReadInhibitState(&s);
}

bool io_IsKilled() {
  InhibitState s = 0;
  (void)io_ReadInhibitState(&s);
  return s == IO_INHIBIT_KILLED;
}

InhibitState io_SetInhibitState(InhibitState state, uint32_t argument) {
  InhibitState current = 0;
  (void)io_ReadInhibitState(&current);
  if (state == IO_INHIBIT_STUNNED && current == IO_INHIBIT_KILLED) state = IO_INHIBIT_KILLED;
  (void)io_WriteFlashKillFlag(state == IO_INHIBIT_KILLED);
  if (nv_BeginUpdate()) {
    uint8_t rec[8];
    for (int i = 0; i < 4; ++i) {
      rec[i] = static_cast<uint8_t>(state >> (24 - 8 * i));
      rec[4 + i] = static_cast<uint8_t>(argument >> (24 - 8 * i));
    }
    nv_Write(IO_INHIBIT_NV_INDEX, rec, sizeof rec);
    nv_EndUpdate(nullptr);
  }
  // Snapshot under the lock; call outside it (listeners may change the list).
  InhibitListener snapshot[IO_INHIBIT_LISTENERS_MAX];
  kern_SchedLock();
  const uint32_t n = g_listener_count;
  if (n != 0) std::memcpy(snapshot, g_listeners, n * sizeof(InhibitListener));
  kern_SchedUnlock();
  const uint32_t value = state;
  for (uint32_t i = 0; i < n; ++i) snapshot[i](&value);
  return state;
}

void io_AddInhibitListener(InhibitListener fn) {
  if (fn == nullptr) return;
  io_RemoveInhibitListener(fn);  // a listed call-back moves to the end
  kern_SchedLock();
  if (g_listener_count == IO_INHIBIT_LISTENERS_MAX) sys_Fatal(g_listener_count, 0, HAL_CALLER());
  if (g_listener_count == g_listener_room) {
    // The heap never returns null: no memory stops the system there.
    auto* grown = static_cast<InhibitListener*>(
        sys_Malloc((g_listener_room + IO_INHIBIT_LISTENERS_STEP) * sizeof(InhibitListener)));
    if (g_listener_count != 0) std::memcpy(grown, g_listeners, g_listener_count * sizeof(InhibitListener));
    if (g_listeners != nullptr) sys_Free(g_listeners);
    g_listeners = grown;
    g_listener_room += IO_INHIBIT_LISTENERS_STEP;
  }
  g_listeners[g_listener_count++] = fn;
  kern_SchedUnlock();
}

void io_InhibitListenersTestReset() {
  g_listeners = nullptr;
  g_listener_count = 0;
  g_listener_room = 0;
}

void io_RemoveInhibitListener(InhibitListener fn) {
  kern_SchedLock();
  for (uint32_t i = 0; i < g_listener_count; ++i) {
    if (g_listeners[i] != fn) continue;
    for (uint32_t j = i + 1; j < g_listener_count; ++j) g_listeners[j - 1] = g_listeners[j];
    --g_listener_count;
    break;
  }
  if (g_listener_count == 0 && g_listeners != nullptr) {
    sys_Free(g_listeners);
    g_listeners = nullptr;
    g_listener_room = 0;
  }
  kern_SchedUnlock();
}

bool io_ReadFlashKillFlag() {
  uint16_t m = 0;
  if (!ReadHalf(MarkerOffset(), &m)) return false;
  if (!MarkerValid(m) || MarkerFresh(m)) return false;
  return (CountToggles() & 1) != 0;
}

bool io_WriteFlashKillFlag(bool killed) {
  if (!MayWrite()) return false;
  uint16_t m = 0;
  if (!ReadHalf(MarkerOffset(), &m) || !MarkerValid(m)) return false;
  if (MarkerFresh(m) && !WriteHalf(MarkerOffset(), static_cast<uint16_t>(m & ~IO_KILL_MARKER_FRESH))) return false;
  const uint32_t n = CountToggles();
  if (((n & 1) != 0) == killed) return true;
  if (n + 1 > IO_KILL_TOGGLES_MAX) return false;
  const uint32_t k = IO_KILL_JOURNAL_WORDS - 1 - n / 16;
  return WriteHalf(StoreBase() + 2 * k, static_cast<uint16_t>(0xFFFFu << ((n % 16) + 1)));
}

bool io_KillStoreValid() {
  uint16_t m = 0;
  return ReadHalf(MarkerOffset(), &m) && MarkerValid(m);
}

uint32_t io_KillStoreCycles() { return io_KillStoreValid() ? CountToggles() / 2 : 0; }

uint32_t io_KillStoreRemaining() {
  uint16_t m = 0;
  if (!ReadHalf(MarkerOffset(), &m) || !MarkerValid(m)) return 0;
  return (IO_KILL_TOGGLES_MAX - CountToggles()) / 2;
}

bool io_KillStoreMark() {
  if (!MayWrite()) return false;
  uint16_t m = 0;
  if (!ReadHalf(MarkerOffset(), &m)) return false;
  return WriteHalf(MarkerOffset(), static_cast<uint16_t>(m & IO_KILL_MARKER_MARK));
}

bool io_KillStoreErase() {
  const uint32_t blocks = sys_FlashRegionBlocks(IO_KILL_REGION);
  for (uint32_t b = 0; b < blocks; ++b) {
    if (sys_FlashEraseBlock(IO_KILL_REGION, b) == 0) return false;
  }
  return true;
}
