#include "cp/audio/audio_clients.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/audio_services.h"

namespace {

constexpr uint32_t kUser14 = 14;
constexpr uint32_t kUser1 = 1;
constexpr uint32_t kRouteMode = 12;
constexpr uint32_t kRouteTypeGateway = 3;
constexpr uint32_t kRouteTypeNone = 4;

struct Gateway {
  CpAudioClientFn client;
  uint32_t state;
};

struct Clients {
  Gateway g14;
  uint8_t route_type_flag;
  Gateway g1;
  uint32_t mode;
  uint8_t mode1_flag;
  uint8_t path_mode2;
  uint8_t route_mode;
  uint8_t route_blocked;
  uint8_t rec_initialised;
  uint8_t rec_available;
  uint8_t rec_enabled;
  uint8_t rec_armed;
  uint8_t inhibit7;
  uint8_t hold_pending;
  SwTimer* hold_timer;
  SwTimer* event_timer;
};
Clients g;

CpAudioClientFn ClientOf(const void* args) {
  CpAudioClientFn fn = nullptr;
  std::memcpy(&fn, args, sizeof fn);
  return fn;
}

void PostClient(DeferredFn body, CpAudioClientFn fn) {
  void* args = sys_PostCall(TASK_CP, body, sizeof fn);
  std::memcpy(args, &fn, sizeof fn);
  sys_PostCommit(TASK_CP);
}

void UndoRouteType() {
  ioapas_ClearOutputType();
  ioapas_ApplyAllRoutes();
}

// ---- Gateway for user 14 --------------------------------------------------------------

void Start14OnCp(void*) {
  if (g.route_mode == 0 && g.route_type_flag == 0) {
    g.route_type_flag = 1;
    ioapas_SetOutputType(kRouteTypeGateway);
    ioapas_ApplyAllRoutes();
  }
  g.g14.state = CP_GATE_STARTED;
  if (g.g14.client != nullptr) g.g14.client(CP_CLIENT_STARTED);
}

void Granted14OnCp(void*) {
  g.g14.state = CP_GATE_GRANTED;
  if (g.g14.client != nullptr) g.g14.client(CP_CLIENT_GRANTED);
}

void Stop14OnCp(void*) {
  if (g.route_type_flag != 0) {
    g.route_type_flag = 0;
    UndoRouteType();
  }
  cp_AudioUserReleasedPost(kUser14);
  g.g14.state = CP_GATE_STOPPED;
  if (g.g14.client != nullptr) g.g14.client(CP_CLIENT_STOPPED);
}

void Start14() { sys_PostCallNoArgs(TASK_CP, Start14OnCp); }
void Granted14() { sys_PostCallNoArgs(TASK_CP, Granted14OnCp); }
void Stop14() { sys_PostCallNoArgs(TASK_CP, Stop14OnCp); }
constexpr CpAudioCallback kUser14Callbacks[3] = {Stop14, Start14, Granted14};

// The holder registering again: answered by the gateway's state.
void Again(const Gateway& gate, uint32_t user, CpAudioClientFn fn) {
  switch (gate.state) {
    case CP_GATE_STARTED: fn(CP_CLIENT_STARTED); break;
    case CP_GATE_GRANTED: fn(CP_CLIENT_GRANTED); break;
    case CP_GATE_STOPPED: fn(CP_CLIENT_STOPPED); break;
    case CP_GATE_REQUESTED: break;
    default: log_Error(CP_LOG_CLIENT_STATE_NONE, HAL_HERE(), user, 0); break;
  }
}

void Register14OnCp(void* args) {
  const CpAudioClientFn fn = ClientOf(args);
  if (fn == nullptr) {
    log_Error(CP_LOG_CLIENT_NULL, HAL_HERE(), kUser14, 0);
    return;
  }
  if (g.g14.client == nullptr) {
    g.g14 = {fn, CP_GATE_REQUESTED};
    g.route_type_flag = 0;
    cp_AudioUserCallbacksSet(kUser14, kUser14Callbacks);
    cp_HwFlagsRequest(kUser14, 1);
    return;
  }
  if (fn == g.g14.client) {
    Again(g.g14, kUser14, fn);
    return;
  }
  log_Error(CP_LOG_CLIENT_OTHER, HAL_HERE(), kUser14, g.g14.state);
  fn(CP_CLIENT_REFUSED);
}

void Unregister14OnCp(void* args) {
  const CpAudioClientFn fn = ClientOf(args);
  if (fn == nullptr || g.g14.client == nullptr) {
    log_Error(CP_LOG_CLIENT_NO_HOLDER, HAL_HERE(), kUser14, 0);
    return;
  }
  if (fn != g.g14.client) {
    fn(CP_CLIENT_NOT_HOLDER);
    return;
  }
  if (g.route_type_flag != 0) {
    g.route_type_flag = 0;
    UndoRouteType();
  }
  cp_HwFlagsRequest(kUser14, 0);
  cp_AudioUserCallbacksClear(kUser14);
  fn(CP_CLIENT_UNREGISTERED);
  g.g14 = {};
}

// ---- Gateway for user 1 -----------------------------------------------------------------

void SendModeReport(uint8_t on) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(20));
  std::memset(m, 0, 20);
  m->size = 20;
  m->id = CP_MSG_OUTPUT_MODE_REPORT;
  m->kind = MSG_KIND_HEAP_BUILT;
  uint8_t* b = reinterpret_cast<uint8_t*>(m + 1);
  b[0] = sys_LocalNodeId();
  b[2] = sys_LocalNodeId();
  b[8] = on;  // after the u32 0 at 4
  sys_SendMessage(TASK_PERS, CP_MSG_OUTPUT_MODE_REPORT, m);  // frees m
}

void ModeReport() {
  if (g.mode == 1 && g.mode1_flag == 0) {
    g.mode1_flag = 1;
    SendModeReport(1);
  } else if (g.mode != 1 && g.mode1_flag != 0) {
    g.mode1_flag = 0;
    SendModeReport(0);
  }
}

void Start1OnCp(void*) {
  ModeReport();
  (void)cp_AudioProfileTypeSet(g.mode);
  ioapas_EnterPathMode3();
  g.g1.state = CP_GATE_STARTED;
  if (g.g1.client != nullptr) g.g1.client(CP_CLIENT_STARTED);
}

void Granted1OnCp(void*) {
  g.g1.state = CP_GATE_GRANTED;
  if (g.g1.client != nullptr) g.g1.client(CP_CLIENT_GRANTED);
}

void Stop1OnCp(void*) {
  ioapas_LeavePathMode3();
  if (g.mode1_flag != 0) {
    g.mode1_flag = 0;
    SendModeReport(0);
  }
  cp_AudioUserReleasedPost(kUser1);
  g.g1.state = CP_GATE_STOPPED;
  if (g.g1.client != nullptr) g.g1.client(CP_CLIENT_STOPPED);
}

void Start1() { sys_PostCallNoArgs(TASK_CP, Start1OnCp); }
void Granted1() { sys_PostCallNoArgs(TASK_CP, Granted1OnCp); }
void Stop1() { sys_PostCallNoArgs(TASK_CP, Stop1OnCp); }
constexpr CpAudioCallback kUser1Callbacks[3] = {Stop1, Start1, Granted1};

struct ModeArgs {
  uint32_t mode;
  CpAudioClientFn fn;
};

void Register1OnCp(void* args) {
  ModeArgs a;
  std::memcpy(&a, args, sizeof a);
  if (a.fn == nullptr) {
    log_Error(CP_LOG_CLIENT_NULL, HAL_HERE(), kUser1, 0);
    return;
  }
  if (g.g1.client != nullptr && a.fn != g.g1.client) {
    log_Error(CP_LOG_CLIENT_OTHER, HAL_HERE(), kUser1, g.g1.state);
    a.fn(CP_CLIENT_REFUSED);
    return;
  }
  g.mode = a.mode;
  if (a.fn == g.g1.client) {
    switch (g.g1.state) {
      case CP_GATE_STARTED:
      case CP_GATE_GRANTED:
        ModeReport();
        (void)cp_AudioProfileTypeSet(g.mode);
        a.fn(g.g1.state == CP_GATE_STARTED ? CP_CLIENT_STARTED : CP_CLIENT_GRANTED);
        break;
      case CP_GATE_STOPPED: a.fn(CP_CLIENT_STOPPED); break;
      case CP_GATE_REQUESTED: break;
      default: log_Error(CP_LOG_CLIENT_STATE_NONE, HAL_HERE(), kUser1, 0); break;
    }
    return;
  }
  g.g1 = {a.fn, CP_GATE_REQUESTED};
  cp_AudioUserCallbacksSet(kUser1, kUser1Callbacks);
  cp_HwFlagsRequest(kUser1, 1);
}

void Unregister1OnCp(void* args) {
  const CpAudioClientFn fn = ClientOf(args);
  if (fn == nullptr || g.g1.client == nullptr) {
    log_Error(CP_LOG_CLIENT_NO_HOLDER, HAL_HERE(), kUser1, 0);
    return;
  }
  if (fn != g.g1.client) {
    fn(CP_CLIENT_NOT_HOLDER);
    return;
  }
  ioapas_LeavePathMode3();
  cp_HwFlagsRequest(kUser1, 0);
  fn(CP_CLIENT_UNREGISTERED);
  cp_AudioUserCallbacksClear(kUser1);
  g.g1 = {};
}

// ---- Posted path-mode requests ----------------------------------------------------------

void BlockOnCp(void*) { cp_AudioRouteModeBlock(); }
void UnblockOnCp(void*) { cp_AudioRouteModeUnblock(); }

void SpecialEnterOnCp(void* args) {
  uint32_t type = 0;
  std::memcpy(&type, args, sizeof type);
  cp_HwFlagsRequest(kUser14, 1);
  (void)cp_AudioProfileTypeSet(type);
  ioapas_Common2On();
  ioapas_ApplyAllRoutes();
}

void SpecialLeaveOnCp(void*) {
  ioapas_Common2Off();
  ioapas_ApplyAllRoutes();
  cp_HwFlagsRequest(kUser14, 0);
}

// ---- Timers (expiries only post) --------------------------------------------------------

void HoldStopOnCp(void*) { cp_Inhibit7HoldStop(); }
void HoldExpired() { sys_PostCallNoArgs(TASK_CP, HoldStopOnCp); }

}  // namespace

/// Gateways ///

void cp_AudioClientRegisterPost(CpAudioClientFn fn) { PostClient(Register14OnCp, fn); }
void cp_AudioClientUnregisterPost(CpAudioClientFn fn) { PostClient(Unregister14OnCp, fn); }

void cp_AudioOutputRegisterPost(uint32_t mode, CpAudioClientFn fn) {
  const ModeArgs a{mode, fn};
  void* args = sys_PostCall(TASK_CP, Register1OnCp, sizeof a);
  std::memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_CP);
}

void cp_AudioOutputUnregisterPost(CpAudioClientFn fn) { PostClient(Unregister1OnCp, fn); }

/// Path modes ///

void cp_AudioPathMode2Enter() {
  if (g.path_mode2 != 0) return;
  g.path_mode2 = 1;
  ioapas_EnterPathMode2();
  cp_HwFlagsRequest(kUser14, 1);
  ioapas_SetOutputType(kRouteTypeGateway);
  ioapas_ApplyAllRoutes();
}

void cp_AudioPathMode2Leave() {
  if (g.path_mode2 == 0) return;
  g.path_mode2 = 0;
  ioapas_EnterPathMode1();
  cp_HwFlagsRequest(kUser14, 0);
  UndoRouteType();
}

void cp_AudioRouteModeStart(uint32_t type) {
  if (g.route_blocked != 0) return;
  cp_AudioPathMode2Leave();
  g.route_mode = 1;
  cp_HwFlagsRequest(kRouteMode, 1);
  ioapas_SetOutputType(type <= 2 ? type : kRouteTypeNone);
  ioapas_ApplyAllRoutes();
}

void cp_AudioRouteModeStop() {
  if (g.route_mode == 0) return;
  g.route_mode = 0;
  cp_HwFlagsRequest(kRouteMode, 0);
  UndoRouteType();
}

uint32_t cp_AudioRouteModeActive() { return g.route_mode; }
void cp_AudioRouteModeMark() { g.route_mode = 1; }
void cp_AudioRouteModeBlock() { g.route_blocked = 1; }
void cp_AudioRouteModeUnblock() { g.route_blocked = 0; }
void cp_AudioRouteModeBlockPost() { sys_PostCallNoArgs(TASK_CP, BlockOnCp); }
void cp_AudioRouteModeUnblockPost() { sys_PostCallNoArgs(TASK_CP, UnblockOnCp); }

void cp_AudioSpecialEnterPost(uint32_t type) {
  void* args = sys_PostCall(TASK_CP, SpecialEnterOnCp, sizeof type);
  std::memcpy(args, &type, sizeof type);
  sys_PostCommit(TASK_CP);
}

void cp_AudioSpecialLeavePost() { sys_PostCallNoArgs(TASK_CP, SpecialLeaveOnCp); }

/// Recording ///

uint32_t cp_RecordingInit() {
  if (g.rec_initialised == 0) {
    g.rec_initialised = 1;
    if (ioapas_IsRecordingSupported()) {
      ioapas_RecordingInit();
      g.rec_available = 1;
    } else {
      g.rec_available = 0;
    }
  }
  return g.rec_available;
}

void cp_RecordingSet(uint8_t on) {
  if (on != 0) {
    ioapas_RecordingEnable();
    g.rec_enabled = 1;
  } else {
    ioapas_RecordingDisable();
    g.rec_enabled = 0;
  }
}

uint32_t cp_RecordingArm() {
  g.rec_armed = g.rec_available;
  return g.rec_armed;
}

void cp_RecordingDisarm() {
  if (g.rec_enabled != 0) ioapas_RecordingDisable();
  ioapas_RecordingStop();
  g.rec_armed = 0;
}

uint32_t cp_RecordingCheck() {
  if (g.rec_armed == 0) return 4;
  int32_t handle = -1;  // -1: not open yet
  ioapas_RecordingOpen(&handle);
  uint32_t result = 1;
  if (ioapas_GetRecordingLength() > 2) result = ioapas_RecordingQuery() == 0 ? 1 : 0;
  ioapas_RecordingClose(&handle);
  return result;
}

void cp_RecordingStop() { ioapas_RecordingStop(); }
uint32_t cp_RecordingTimeGet(struct tm* out) { return ioapas_GetRecordingTime(out); }

/// Inhibit-7 hold and the event timer ///

void cp_Inhibit7Set() {
  if (g.inhibit7 != 0) return;
  g.inhibit7 = 1;
  cp_HwFlagsInhibit(7, 1);
}

void cp_Inhibit7Clear() {
  if (g.inhibit7 == 0) return;
  g.inhibit7 = 0;
  cp_HwFlagsInhibit(7, 0);
}

void cp_Inhibit7HoldStart(uint32_t ms) {
  g.hold_pending = 1;
  if (ms == 0) return;
  if (g.hold_timer == nullptr) g.hold_timer = sys_TimerCreateFn(HoldExpired);
  sys_TimerStart(g.hold_timer, ms);
}

void cp_Inhibit7HoldStop() {
  if (g.hold_timer != nullptr) sys_TimerDelete(&g.hold_timer);
  g.hold_pending = 0;
}

void cp_Inhibit7HoldCommit() {
  if (g.hold_pending == 0) return;
  cp_Inhibit7Set();
  cp_Inhibit7HoldStop();
}

void cp_EventTimerStart(uint32_t ms) {
  if (ms == 0) return;
  if (g.event_timer == nullptr) g.event_timer = sys_TimerCreateEvent(CP_MSG_EVENT_TIMER, TASK_CP);
  sys_TimerStart(g.event_timer, ms);
}

void cp_EventTimerStop() {
  if (g.event_timer != nullptr) sys_TimerDelete(&g.event_timer);
}

/// Names the radio hardware layer calls these by ///

void cp_HoldTimerStart(uint32_t ms) { cp_EventTimerStart(ms); }
void cp_HoldTimerStop() { cp_EventTimerStop(); }
void cp_SignallingHoldRequest() { cp_Inhibit7Set(); }
void cp_SignallingHoldTake() { cp_Inhibit7HoldCommit(); }
void cp_SignallingHoldRelease() { cp_Inhibit7Clear(); }
void cp_SignallingAudioPrepare(uint32_t type) { cp_AudioRouteModeStart(type); }
void cp_SignallingTxMark() { cp_AudioRouteModeMark(); }

/// Test view ///

CpAudioClientsView cp_AudioClientsView() {
  return {g.g14.state,    g.route_type_flag, g.g1.state,      g.mode,         g.mode1_flag,
          g.path_mode2,   g.route_mode,      g.route_blocked, g.rec_available, g.rec_enabled,
          g.rec_armed,    g.inhibit7,        g.hold_pending,  g.hold_timer != nullptr,
          g.event_timer != nullptr};
}

// The timers went with the previous machine's heap: nothing to delete.
void cp_AudioClientsTestReset() { g = Clients{}; }
