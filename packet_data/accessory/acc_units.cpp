#include "packet_data/accessory/acc_units.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "drivers/framed_link.h"
#include "packet_data/accessory/acc_config.h"
#include "platform/hal/hal.h"
#include "trunking/isp_queue.h"
#include "trunking/proxy_units.h"

namespace {

constexpr uint16_t kGrowBy = 2;

constexpr AccUnitEntry kEmpty = {ACC_UNIT_ADDRESS_NONE, 0, 0, nullptr, 0, 0, 0};

struct Table {
  bool ready;
  AccUnitEntry* entries;
  uint16_t count;
  uint16_t capacity;
  AccUnitListener* listeners;
  uint16_t listenerCount;
  uint16_t listenerCapacity;
};
Table g_units;

void Ready() {
  if (!g_units.ready) SYS_FATAL(PD_ACC_FATAL_UNIT_INIT, 0);
}

bool Mode3() { return pd_AccIsType6Mode(); }

AccUnitEntry* At(uint16_t i) {
  Ready();
  if (i >= g_units.count) SYS_FATAL(PD_ACC_FATAL_UNIT_INDEX, i);
  return &g_units.entries[i];
}

// Index of the new entry, or -1 when the array cannot grow.
int32_t Append(const AccUnitEntry& e) {
  Ready();
  // Indices travel as s16 (pd_AccUnitFind, pd_AccUnitRemove).
  if (g_units.count >= 0x7FFF) {
    log_Error(PD_ACC_LOG_UNIT_FULL, HAL_HERE(), e.address, 0);
    return -1;
  }
  if (g_units.count == g_units.capacity) {
    if (g_units.capacity > ACC_UNITS_MAX - kGrowBy) {
      log_Error(PD_ACC_LOG_UNIT_FULL, HAL_HERE(), e.address, 0);
      return -1;
    }
    const uint16_t capacity = static_cast<uint16_t>(g_units.capacity + kGrowBy);
    auto* grown = static_cast<AccUnitEntry*>(sys_Malloc(capacity * sizeof(AccUnitEntry)));
    if (g_units.count > 0) std::memcpy(grown, g_units.entries, g_units.count * sizeof(AccUnitEntry));
    sys_Free(g_units.entries);
    g_units.entries = grown;
    g_units.capacity = capacity;
  }
  g_units.entries[g_units.count] = e;
  return g_units.count++;
}

void NotifyChanged(uint32_t address) {
  for (uint16_t i = 0; i < g_units.listenerCount; ++i)
    if (g_units.listeners[i].changed != nullptr) g_units.listeners[i].changed(address);
}

void NotifyRemoved(uint32_t handle) {
  for (uint16_t i = 0; i < g_units.listenerCount; ++i)
    if (g_units.listeners[i].removed != nullptr) g_units.listeners[i].removed(&handle);
}

void SendEntry(uint8_t type, const AccUnitEntry& e) {
  uint8_t payload[ACC_UNIT_WIRE_BYTES];
  pd_AccUnitEncode(&e, payload);
  (void)io_LinkSendMessage(type, payload);
}

void SendState(uint16_t i, uint32_t state) {
  AccUnitEntry* e = At(i);
  e->state = state;
  SendEntry(ACC_MSG_UNIT_UPDATE, *e);
}

/// Presence check ///

void PresenceExpired(void* args);
void PresenceTimerFired(uint32_t* address) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_CP, PresenceExpired, sizeof(uint32_t)));
  *a = *address;
  sys_PostCommit(TASK_CP);
}

void CheckDoneRun(void* args);
void CheckDone(const IspResult* result) {
  auto* r = static_cast<IspResult*>(sys_PostCall(TASK_CP, CheckDoneRun, sizeof(IspResult)));
  *r = *result;
  sys_PostCommit(TASK_CP);
}

void StartPresence(AccUnitEntry* e, uint32_t ms) {
  if (e->presenceTimer == nullptr) e->presenceTimer = sys_TimerCreateArgChecked(PresenceTimerFired, e->address);
  sys_TimerStart(e->presenceTimer, ms);
}

void PresenceExpired(void* args) {
  if (!g_units.ready) return;
  const uint32_t address = *static_cast<const uint32_t*>(args);
  const int16_t i = pd_AccUnitFind(address);
  if (i < 0) return;
  AccUnitEntry* e = At(static_cast<uint16_t>(i));
  // An expiry posted before the timer was restarted, or while a check is in
  // flight, is stale: the unit's timer runs again or its check answers.
  if (e->presenceTimer == nullptr || sys_TimerIsRunning(e->presenceTimer) != 0 || e->checkHandle != 0) return;
  if (e->failures > ACC_UNIT_FAILURES_MAX) {
    pd_AccUnitRemove(i);
    return;
  }
  IspRequest* r = trk_IspCreate(ACC_UNIT_QUERY_OPCODE, 0, 0, 0);
  for (uint32_t k = 0; k < 3; ++k) {
    const uint16_t octet = static_cast<uint16_t>(address >> (16 - 8 * k) & 0xFF);
    r->words[4 + k] = octet;
    r->words[7 + k] = octet;
  }
  e->checkHandle = trk_QueueIsp(r, CheckDone);
}

void CheckDoneRun(void* args) {
  if (!g_units.ready) return;
  const auto* r = static_cast<const IspResult*>(args);
  for (uint16_t i = 0; i < g_units.count; ++i) {
    AccUnitEntry* e = &g_units.entries[i];
    if (r->handle == 0 || e->checkHandle != r->handle) continue;
    // A result of 0 counts as a failure, as the accessory's peers expect.
    if (r->status == 0) e->failures++;
    StartPresence(e, ACC_UNIT_RECHECK_MS);
    e->checkHandle = 0;
    return;
  }
}

bool Mirrored(uint8_t type) {
  if (!g_units.ready) {
    log_Error(PD_ACC_LOG_UNIT_NOT_READY, HAL_HERE(), type, 0);
    return false;
  }
  if (Mode3()) log_Error(PD_ACC_LOG_UNIT_MODE3_MIRROR, HAL_HERE(), type, 0);
  return true;
}

AccUnitEntry Decode(const uint8_t* p) {
  AccUnitEntry e = kEmpty;
  e.address = sys_GetBe32(p);
  e.group = sys_GetBe16(p + 4);
  e.state = sys_GetBe32(p + 8);
  return e;
}

// The trunking layer's extra-unit table is the PERS task's.
void ProxyAddRun(void* args) { trk_ProxyUnitAdd(*static_cast<const uint32_t*>(args)); }
void ProxyRemoveRun(void* args) { trk_ProxyUnitRemove(*static_cast<const uint32_t*>(args)); }
void ProxyClearRun(void*) { trk_ProxyUnitsClear(); }
void PostProxy(DeferredFn fn, uint32_t address) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_PERS, fn, sizeof(uint32_t)));
  *a = address;
  sys_PostCommit(TASK_PERS);
}

}  // namespace

void pd_AccUnitEncode(const AccUnitEntry* entry, uint8_t* out) {
  sys_PutBe32(out, entry->address);
  sys_PutBe16(out + 4, entry->group);
  sys_PutBe16(out + 6, 0);
  sys_PutBe32(out + 8, entry->state);
}

void pd_AccUnitTableInit() {
  if (g_units.ready) return;  // created once, never freed
  g_units.ready = true;
}

void pd_AccUnitListenerAdd(const AccUnitListener* listener) {
  Ready();
  if (listener == nullptr) return;
  if (g_units.listenerCount == g_units.listenerCapacity) {
    const uint16_t capacity = static_cast<uint16_t>(g_units.listenerCapacity + kGrowBy);
    auto* grown = static_cast<AccUnitListener*>(sys_Malloc(capacity * sizeof(AccUnitListener)));
    if (g_units.listenerCount > 0)
      std::memcpy(grown, g_units.listeners, g_units.listenerCount * sizeof(AccUnitListener));
    sys_Free(g_units.listeners);
    g_units.listeners = grown;
    g_units.listenerCapacity = capacity;
  }
  g_units.listeners[g_units.listenerCount++] = *listener;
}

bool pd_AccUnitUpdate(const AccUnitEvent* ev) {
  Ready();
  const int16_t found = pd_AccUnitFind(ev->address);
  const bool present = found >= 0;
  const uint16_t i = present ? static_cast<uint16_t>(found) : 0;
  const uint32_t state = present ? At(i)->state : 0;
  auto restart = [&] { pd_AccUnitPresenceRestart(ev->address); };
  switch (ev->kind) {
    case ACC_UNIT_EV_REG_REQUEST: {
      if (present) {
        SendState(i, ACC_UNIT_REG_REQUESTED);
        restart();
        return true;
      }
      if (g_units.count >= pd_AccUnitLimitGet()) return false;
      AccUnitEntry e = kEmpty;
      e.address = ev->address;
      e.state = ACC_UNIT_REG_REQUESTED;
      const int32_t at = Append(e);
      if (at < 0) return false;
      restart();
      SendEntry(ACC_MSG_UNIT_ENTRY, g_units.entries[at]);
      NotifyChanged(ev->address);
      return true;
    }
    case ACC_UNIT_EV_REG_ACCEPT:
      if (!present || state != ACC_UNIT_REG_REQUESTED) return false;
      SendState(i, ACC_UNIT_REGISTERED);
      return true;
    case ACC_UNIT_EV_REG_DENY:
    case ACC_UNIT_EV_DEREG:
      if (!present) return false;
      pd_AccUnitRemove(found);
      return true;
    case ACC_UNIT_EV_LOC_REQUEST:
      if (!present || (state != ACC_UNIT_AFFILIATED && state != ACC_UNIT_LOC_REQUESTED)) return false;
      SendState(i, ACC_UNIT_LOC_REQUESTED);
      restart();
      return true;
    case ACC_UNIT_EV_AFF_REQUEST:
      if (!present || state < ACC_UNIT_REGISTERED || state > ACC_UNIT_LOC_REQUESTED) return false;
      At(i)->group = ev->value;
      SendState(i, ACC_UNIT_AFF_REQUESTED);
      restart();
      NotifyChanged(ev->address);
      return true;
    case ACC_UNIT_EV_AFF_ACCEPT:
      if (!present || (state != ACC_UNIT_AFF_REQUESTED && state != ACC_UNIT_LOC_REQUESTED)) return false;
      SendState(i, ACC_UNIT_AFFILIATED);
      return true;
    case ACC_UNIT_EV_AFF_REFUSE:
      if (!present || state != ACC_UNIT_AFF_REQUESTED) return false;
      SendState(i, ACC_UNIT_REGISTERED);
      return true;
    case ACC_UNIT_EV_GROUP_CALL:
      if (!present || state != ACC_UNIT_AFFILIATED) return false;
      restart();
      return true;
    case ACC_UNIT_EV_QUERY_ANSWER:
      if (!present) return false;
      if (At(i)->failures == 0) return true;
      restart();
      return false;
    case ACC_UNIT_EV_OTHER:
      if (!present || (state != ACC_UNIT_REGISTERED && state != ACC_UNIT_AFFILIATED)) return false;
      restart();
      return true;
    default:
      return false;
  }
}

int16_t pd_AccUnitFind(uint32_t address) {
  Ready();
  for (uint16_t i = 0; i < g_units.count && i < 0x7FFF; ++i)
    if (g_units.entries[i].address == address) return static_cast<int16_t>(i);
  return -1;
}

bool pd_AccUnitExists(uint32_t address) { return pd_AccUnitFind(address) >= 0; }

AccUnitEntry pd_AccUnitGet(uint16_t index) {
  Ready();
  return index < g_units.count ? g_units.entries[index] : kEmpty;
}

uint16_t pd_AccUnitCount() { return g_units.ready ? g_units.count : 0; }

bool pd_AccUnitTableNotEmpty() {
  Ready();
  return g_units.count > 0;
}

bool pd_AccUnitGroupActive(uint16_t group) {
  Ready();
  for (uint16_t i = 0; i < g_units.count; ++i)
    if (g_units.entries[i].state == ACC_UNIT_AFFILIATED && g_units.entries[i].group == group) return true;
  return false;
}

bool pd_AccUnitRequestSet(uint32_t address, uint32_t handle) {
  const int16_t i = pd_AccUnitFind(address);
  if (i < 0) return false;
  AccUnitEntry* e = At(static_cast<uint16_t>(i));
  if (e->requestHandle != 0) NotifyRemoved(e->requestHandle);
  e->requestHandle = handle;
  return true;
}

uint32_t pd_AccUnitRequestTake(uint32_t address) {
  const int16_t i = pd_AccUnitFind(address);
  if (i < 0) return 0;
  AccUnitEntry* e = At(static_cast<uint16_t>(i));
  const uint32_t handle = e->requestHandle;
  e->requestHandle = 0;
  return handle;
}

void pd_AccUnitStateSet(uint16_t index, uint32_t state) {
  SendState(index, state);
  NotifyChanged(At(index)->address);
}

void pd_AccUnitRemove(int16_t index) {
  if (index < 0) SYS_FATAL(PD_ACC_FATAL_UNIT_INDEX, static_cast<uint16_t>(index));
  const uint16_t i = static_cast<uint16_t>(index);
  AccUnitEntry* e = At(i);
  const uint32_t address = e->address;
  if (Mode3()) {
    if (e->presenceTimer != nullptr) sys_TimerDelete(&e->presenceTimer);
    trk_CancelServiceRequest(&e->checkHandle);
    uint8_t payload[2];
    sys_PutBe16(payload, i);
    (void)io_LinkSendMessage(ACC_MSG_UNIT_REMOVED, payload);
  } else if (e->requestHandle != 0) {
    NotifyRemoved(e->requestHandle);
  }
  if (i + 1u < g_units.count)
    std::memmove(&g_units.entries[i], &g_units.entries[i + 1], (g_units.count - i - 1u) * sizeof(AccUnitEntry));
  g_units.count--;
  NotifyChanged(address);
}

void pd_AccUnitTableClear() {
  Ready();
  while (g_units.count > 0) pd_AccUnitRemove(static_cast<int16_t>(g_units.count - 1));
  if (Mode3()) (void)io_LinkSendMessage(ACC_MSG_UNITS_CLEARED, nullptr);
}

void pd_AccUnitPresenceRestart(uint32_t address) {
  const int16_t i = pd_AccUnitFind(address);
  if (i < 0) return;
  AccUnitEntry* e = At(static_cast<uint16_t>(i));
  StartPresence(e, ACC_UNIT_PRESENCE_MS);
  e->failures = 0;
  e->checkHandle = 0;
}

/// Mode 2 mirror ///

void pd_AccUnitAddRx(const uint8_t* payload) {
  if (!Mirrored(ACC_MSG_UNIT_ENTRY)) return;
  const AccUnitEntry e = Decode(payload);
  if (g_units.count >= ACC_UNITS_MIRROR_MAX) {
    log_Error(PD_ACC_LOG_UNIT_MIRROR_FULL, HAL_HERE(), e.address, g_units.count);
    return;
  }
  if (Append(e) < 0) return;
  PostProxy(ProxyAddRun, e.address);
  NotifyChanged(e.address);
}

void pd_AccUnitUpdateRx(const uint8_t* payload) {
  if (!Mirrored(ACC_MSG_UNIT_UPDATE)) return;
  const AccUnitEntry e = Decode(payload);
  const int16_t i = pd_AccUnitFind(e.address);
  if (i < 0) {
    log_Error(PD_ACC_LOG_UNIT_UPDATE_ABSENT, HAL_HERE(), e.address, 0);
    return;
  }
  AccUnitEntry* u = At(static_cast<uint16_t>(i));
  u->group = e.group;
  u->state = e.state;
  NotifyChanged(e.address);
}

void pd_AccUnitRemoveRx(const uint8_t* payload) {
  if (!Mirrored(ACC_MSG_UNIT_REMOVED)) return;
  const uint16_t index = sys_GetBe16(payload);
  if (index >= g_units.count) {
    log_Error(PD_ACC_LOG_UNIT_INDEX, HAL_HERE(), index, g_units.count);
    return;
  }
  const uint32_t address = g_units.entries[index].address;
  pd_AccUnitRemove(static_cast<int16_t>(index));
  PostProxy(ProxyRemoveRun, address);
}

void pd_AccUnitClearRx(const uint8_t*) {
  if (!Mirrored(ACC_MSG_UNITS_CLEARED)) return;
  pd_AccUnitTableClear();
  PostProxy(ProxyClearRun, 0);
}

void pd_AccUnitTestReset() { g_units = {}; }
