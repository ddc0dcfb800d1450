#include "pers/relay_state.h"

#include <cstring>

#include "calls/data_support.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "location/areas/area_actions.h"
#include "location/report/loc_report.h"  // loc_IsReporting
#include "pers/pers_post.h"
#include "pers/timed_switch.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_mode_listener.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

constexpr uint16_t kBlockSize = 48;  // u32 mode, u8 count, spare, u16 parameters[20], spare

struct Relay {
  uint8_t initialised;
  uint8_t enabled;
  uint8_t serial_source;
  uint8_t restart_on_change;
  uint8_t first_mode_sent;
  uint8_t location_flag;
  uint32_t phase;
  uint32_t kind;
  uint32_t hold_ms;
  SwTimer* hold;
  uint8_t hold_running;
  // The state block.
  uint32_t mode;
  uint8_t count;
  uint16_t params[PERS_RELAY_PARAMS];
};
Relay g = {};

void PutParams(uint8_t* p, const uint16_t* params) {
  for (uint32_t i = 0; i < PERS_RELAY_PARAMS; ++i) sys_PutBe16(p + 2 * i, params[i]);
}

void SendMode() {
  alignas(8) uint8_t buf[PERS_RELAY_MODE_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  m->size = PERS_RELAY_MODE_SIZE;
  m->id = PERS_MSG_RELAY_MODE;
  sys_PutBe32(buf + 8, g.mode);
  buf[12] = g.location_flag;
  buf[13] = g.count;
  PutParams(buf + 14, g.params);
  pers_PostToPers(m);
  g.first_mode_sent = 1;
}

void StoreBlock() {
  uint8_t block[kBlockSize] = {};
  sys_PutBe32(block, g.mode);
  block[4] = g.count;
  PutParams(block + 6, g.params);
  if (!nv_BeginUpdate()) return;  // the store is not loaded: nothing to keep yet
  nv_Write(PERS_RELAY_NV_ITEM, block, kBlockSize);
  nv_EndUpdate(nullptr);
}

void LoadBlock() {
  uint8_t block[kBlockSize] = {};
  (void)nv_Read(PERS_RELAY_NV_ITEM, block, kBlockSize);
  g.mode = sys_GetBe32(block);
  g.count = block[4] > PERS_RELAY_PARAMS ? PERS_RELAY_PARAMS : block[4];
  for (uint32_t i = 0; i < PERS_RELAY_PARAMS; ++i) g.params[i] = sys_GetBe16(block + 6 + 2 * i);
}

// On the PERS task: the hold time is over.
void HoldExpired(void*) {
  g.hold_running = 0;
  g.phase = PERS_RELAY_LAPSED;
  g.mode = PERS_RELAY_MODE_LAPSED;
  pers_RelayReport(PERS_RELAY_REASON_CHANGE);
  g.mode = 0;
  g.count = 0;
  std::memset(g.params, 0, sizeof g.params);
  g.params[0] = PERS_RELAY_LAPSED_PARAM;
  SendMode();
}

// Timer context: the expiry is handled on the PERS task.
void HoldTimerFired() { sys_PostCallNoArgs(TASK_PERS, HoldExpired); }

void StartHold() {
  if (g.hold_ms == 0) return;
  if (g.hold == nullptr) g.hold = sys_TimerCreate(HoldTimerFired);
  sys_TimerStart(g.hold, g.hold_ms);
  g.hold_running = 1;
}

void RefreshHold() {
  if (loc_IsReporting() == 0) return;
  if (g.restart_on_change) {
    StartHold();
  } else if (g.hold_running) {
    sys_TimerStop(g.hold);
    g.hold_running = 0;
  }
}

// On the PERS task: a mode change from the location service.
void OnLocationEvent(void* args) {
  LocModeEvent e;
  std::memcpy(&e, args, sizeof e);
  g.location_flag = e.flag;
  const uint8_t count = e.count > PERS_RELAY_PARAMS ? PERS_RELAY_PARAMS : e.count;
  switch (e.kind) {
    case 0: pers_RelayStateSet(7, 0, nullptr); break;
    case 1: pers_RelayStateSet(6, 0, nullptr); break;
    case 2: pers_RelayStateSet(2, count, e.parameters); break;
    case 3: pers_RelayStateSet(3, count, e.parameters); break;
    case 4: pers_RelayStateSet(5, count, e.parameters); break;
    case 5: pers_RelayStateSet(0, 0, nullptr); break;
    default: break;  // no such kind: the state stays
  }
  if (!g.first_mode_sent) SendMode();
}

void LocationListener(const LocModeEvent* event) {
  void* args = sys_PostCall(TASK_PERS, OnLocationEvent, sizeof(LocModeEvent));
  std::memcpy(args, event, sizeof(LocModeEvent));
  sys_PostCommit(TASK_PERS);
}

// On the PERS task: the serial mode command.
void OnSerialEvent(void* args) {
  ScpModeCommand c;
  std::memcpy(&c, args, sizeof c);
  const uint32_t mode = c.selector == 0 ? 1 : c.selector == 1 ? 4 : 0;
  const uint16_t param = static_cast<uint16_t>(c.number);
  pers_RelayStateSet(mode, 1, &param);
}

void SerialListener(const ScpModeCommand* command) {
  void* args = sys_PostCall(TASK_PERS, OnSerialEvent, sizeof(ScpModeCommand));
  std::memcpy(args, command, sizeof(ScpModeCommand));
  sys_PostCommit(TASK_PERS);
}

void ClearFlags() {
  SwTimer* hold = g.hold;
  const uint8_t running = g.hold_running;
  g = Relay{};
  g.hold = hold;  // a timer of an earlier init stays the same object
  g.hold_running = running;
}

}  // namespace

void pers_RelayReport(uint32_t reason) {
  static_assert(MSG_RELAY_STATE_AT_PARAMS + 2 * PERS_RELAY_PARAMS <= PERS_RELAY_STATE_SIZE);
  alignas(8) uint8_t buf[PERS_RELAY_STATE_SIZE] = {};
  auto* m = reinterpret_cast<TaskMessage*>(buf);
  m->size = PERS_RELAY_STATE_SIZE;
  m->id = PERS_MSG_RELAY_STATE;
  sys_PutBe32(buf + MSG_RELAY_STATE_AT_REASON, reason);
  sys_PutBe32(buf + MSG_RELAY_STATE_AT_KIND, g.mode);
  buf[MSG_RELAY_STATE_AT_RETRY] = pers_SwitchIsOn();
  buf[MSG_RELAY_STATE_AT_COUNT] = g.count;
  PutParams(buf + MSG_RELAY_STATE_AT_PARAMS, g.params);
  pers_PostToPers(m);
}

void pers_RelayInitWith(uint8_t enabled, uint8_t serial_source, uint32_t hold_ms) {
  ClearFlags();
  LoadBlock();
  g.enabled = enabled;
  g.serial_source = serial_source;
  g.hold_ms = hold_ms;
  g.restart_on_change = (serial_source && enabled) ? 1 : 0;
  pers_RelayReport(PERS_RELAY_REASON_STARTUP);
  g.initialised = 1;
}

// Without instance 1 (one that failed validation) the radio still has to
// reach service mode: the relay stays off instead of stopping the system.
void pers_RelayInit(uint8_t enabled) {
  if (!db_IsInstanceOpen(1)) {
    ClearFlags();
    log_Error(PERS_RELAY_LOG_NO_CODEPLUG, HAL_HERE(), 1, 0);
    return;
  }
  const auto hold_s = static_cast<uint16_t>(db_ReadField(nullptr, PERS_RELAY_HOLD_FIELD, 0, 0, 32, 0, 0));
  const uint8_t serial = db_ReadField(nullptr, PERS_RELAY_SOURCE_FIELD, 0, 0, 32, 0, 0) == 1 ? 1 : 0;
  pers_RelayInitWith(enabled, serial, hold_s * 1000u);
}

void pers_RelayStart() {
  if (!g.initialised) {
    log_Error(PERS_RELAY_LOG_NOT_INIT, HAL_HERE(), 0, 0);
    return;
  }
  if (g.serial_source) {
    scp_SetModeListener(SerialListener);
    SendMode();
    g.kind = PERS_SWITCH_KIND_TIMED;
  } else {
    loc_SelectionListenerSet(LocationListener);
    g.kind = 0;
  }
  pers_RelayReport(PERS_RELAY_REASON_START);
  StartHold();
}

void pers_RelayStateSet(uint32_t mode, uint8_t count, const uint16_t* parameters) {
  if (count > PERS_RELAY_PARAMS) count = PERS_RELAY_PARAMS;
  if (mode == g.mode && g.mode != 0 && g.phase == PERS_RELAY_ACTIVE) {
    if (count == g.count &&
        (count == 0 || parameters == nullptr || std::memcmp(parameters, g.params, count * sizeof(uint16_t)) == 0)) {
      RefreshHold();
      return;
    }
  } else if (mode == 0) {
    if (g.phase == PERS_RELAY_IDLE || g.phase == PERS_RELAY_ACTIVE) {
      StartHold();
      g.phase = PERS_RELAY_ENDING;
    }
    return;
  } else if (g.phase == PERS_RELAY_LAPSED) {
    pers_SwitchReturnCheckPost();
  }
  RefreshHold();
  g.phase = PERS_RELAY_ACTIVE;
  g.mode = mode;
  g.count = parameters == nullptr ? 0 : count;
  std::memset(g.params, 0, sizeof g.params);
  if (parameters != nullptr) std::memcpy(g.params, parameters, g.count * sizeof(uint16_t));
  if (mode >= 1 && mode <= 5) {
    g.kind = PERS_SWITCH_KIND_TIMED;
  } else if (mode == 8) {
    g.kind = PERS_SWITCH_KIND_TIMED;
  } else if (mode == 6 || mode == 7) {
    g.kind = 1;
  }
  pers_SwitchKindSet(g.kind);
  StoreBlock();
  pers_RelayReport(PERS_RELAY_REASON_CHANGE);
  SendMode();
}

uint32_t pers_RelayNotLapsed() { return g.phase != PERS_RELAY_LAPSED ? 1 : 0; }

void pers_RelayTestReset() { g = Relay{}; }
