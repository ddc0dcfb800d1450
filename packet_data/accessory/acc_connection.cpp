#include "packet_data/accessory/acc_connection.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "drivers/framed_link.h"
#include "drivers/radio_inhibit.h"
#include "packet_data/accessory/acc_attach.h"
#include "packet_data/accessory/acc_config.h"
#include "packet_data/accessory/acc_link_tx.h"
#include "packet_data/accessory/acc_services.h"
#include "packet_data/accessory/acc_traffic.h"
#include "platform/hal/hal.h"
#include "radio_hw/upcalls.h"
#include "serial_cmd/scp_reports.h"
#include "storage/codeplug_db.h"
#include "trunking/registration_machine.h"
#include "trunking/registration_records.h"
#include "trunking/trk_config.h"
#include "trunking/trk_site.h"

namespace {

constexpr uint8_t kDatabase = 1;
constexpr uint32_t kTrunked = 3;

struct Connection {
  uint8_t enabled;
  uint32_t state;
  uint32_t operatingKind;
  SwTimer* tick;
  SwStartCount tickStarts;
  uint16_t pendingKind;
  uint8_t inhibited;
  uint8_t registered;
  uint8_t linkUp;
  uint8_t networkReady;
  uint8_t kindOk;
  uint8_t modesAgree;
  uint8_t peerReady;
  uint16_t regFirst;
  uint16_t regSecond;
  uint32_t regSlot;
  uint32_t requestsTaken;  // connection requests run on the CP task
  uint16_t lastRequest;    // the kind of the last of them
  uint32_t restartsTaken;  // restart commands run on the CP task
};
Connection g_c{};

bool Mode3() { return pd_AccIsType6Mode(); }
bool Mode2() { return pd_AccIsStandardMode(); }
bool ActiveState() { return g_c.state == ACC_CONN_READY || g_c.state == ACC_CONN_LINKED; }
bool OperatingTrunked() { return cp_SharedStateGet()->NetworkType == kTrunked; }

void SendEmpty(uint8_t type) { (void)io_LinkSendMessage(type, nullptr); }
void SendReadiness(uint8_t ready) { (void)io_LinkSendMessage(ACC_MSG_READINESS, &ready); }

/// Tick ///

void TickDelete() {
  if (g_c.tick == nullptr) return;
  (void)sys_StartCountBump(&g_c.tickStarts);
  sys_TimerDelete(&g_c.tick);
}

void RequestRun(void* args);

void PostRequest(uint16_t kind) {
  auto* a = static_cast<uint16_t*>(sys_PostCall(TASK_CP, RequestRun, sizeof(uint16_t)));
  *a = kind;
  sys_PostCommit(TASK_CP);
}

void RegistrationReportRun(void* args);

void TickRun(void* args) {
  if (!sys_StartCountCurrent(&g_c.tickStarts, *static_cast<const uint32_t*>(args))) return;
  switch (g_c.state) {
    case ACC_CONN_STARTING:
      pd_AccConnStateSet(ACC_CONN_SETTLING);
      pd_AccAvailabilitySend();
      io_AddInhibitListener(pd_AccInhibitListener);
      g_c.inhibited = io_IsInhibited() ? 1 : 0;
      if (Mode2()) sys_PostCallNoArgs(TASK_PERS, pd_AccRegistrationListenerAdd);
      g_c.registered = 0;
      break;
    case ACC_CONN_SETTLING:
      pd_AccConnStateSet(ACC_CONN_IDLE);
      if (g_c.pendingKind != 0) PostRequest(g_c.pendingKind);
      TickDelete();
      break;
    case ACC_CONN_READY:
    case ACC_CONN_LINKED:
      TickDelete();
      break;
    default:
      log_Error(PD_ACC_LOG_CONN_TICK, HAL_HERE(), g_c.state, 0);
      break;
  }
}

void TickFired() {
  auto* n = static_cast<uint32_t*>(sys_PostCall(TASK_CP, TickRun, sizeof(uint32_t)));
  *n = sys_StartCountNow(&g_c.tickStarts);
  sys_PostCommit(TASK_CP);
}

/// Restart ///

void Restart() {
  if (g_c.state == ACC_CONN_STARTING || g_c.state == ACC_CONN_SETTLING || g_c.state == ACC_CONN_IDLE) return;
  pd_AccNetworkTeardown();
  pd_AccConnStateSet(ACC_CONN_IDLE);
  pd_AccStatusCodeSet(PD_ACC_CODE_RESTARTED, 1);
  SendEmpty(ACC_MSG_RESTART);
}
void RestartRun(void*) { Restart(); }

void RestartCommandRun(void*) {
  ++g_c.restartsTaken;
  pd_AccDataInputsReset();
  if (g_c.state == ACC_CONN_IDLE || ActiveState()) sys_PostCallNoArgs(TASK_CP, RestartRun);
}

/// Requests ///

void IdleRun(void*) {
  if (g_c.state != ACC_CONN_IDLE) return;
  pd_AccConnStatusSend(0);
  pd_AccConnEvaluate();
}

bool KindPasses(uint16_t kind) {
  switch (kind) {
    case 1:
    case 2: return true;
    case 3: return Mode3();
    case 4: return pd_AccConnectKind4Allowed();
    default: return false;
  }
}

void RequestRun(void* args) {
  const uint16_t kind = *static_cast<const uint16_t*>(args);
  ++g_c.requestsTaken;
  g_c.lastRequest = kind;
  g_c.modesAgree = 0;
  g_c.peerReady = 0;
  if (!KindPasses(kind)) return;
  switch (g_c.state) {
    case ACC_CONN_IDLE: sys_PostCallNoArgs(TASK_CP, IdleRun); break;
    case ACC_CONN_STARTING:
    case ACC_CONN_SETTLING: g_c.pendingKind = kind; break;
    case ACC_CONN_OFF: log_Error(PD_ACC_LOG_CONN_REQUEST, HAL_HERE(), kind, 0); break;
    default: break;
  }
}

/// Listener posts ///

void LinkStateRun(void* args) {
  const uint8_t up = *static_cast<const uint8_t*>(args) != 0 ? 1 : 0;
  if (up == g_c.linkUp) return;
  g_c.linkUp = up;
  if (up != 0) {
    pd_AccConfigSend();
  } else {
    g_c.peerReady = 0;
    if (ActiveState()) pd_AccConnEvaluate();
  }
  pd_AccConnStatusSend(1);
}

void InhibitRun(void* args) {
  g_c.inhibited = *static_cast<const uint32_t*>(args) != 0 ? 1 : 0;
  if (ActiveState()) pd_AccConnEvaluate();
}

void EvaluateIfTrunkedActive() {
  if (ActiveState() && OperatingTrunked()) pd_AccConnEvaluate();
}

struct RegReport {
  uint8_t registered;
  uint16_t first;
  uint16_t second;
};

void RegistrationReportRun(void* args) {
  const auto* r = static_cast<const RegReport*>(args);
  const uint8_t before = g_c.registered;
  if (r->registered != 0) {
    g_c.registered = 1;
    g_c.regFirst = r->first;
    g_c.regSecond = r->second;
  } else if (!(trk_SiteStateCheckA(g_c.regFirst, g_c.regSecond, 0, 0) &&
               trk_SiteStateCheckB(g_c.regFirst, g_c.regSecond, 0, 0))) {
    g_c.registered = 0;
  }
  if (g_c.registered != before) EvaluateIfTrunkedActive();
}

void RegistrationQueryRun(void*) {
  if (g_c.registered != 0) {
    g_c.registered = 0;
    EvaluateIfTrunkedActive();
  }
  trk_ConfirmListenerRelease(g_c.regSlot);
}

// PERS task: the registration record's reports.
void OnRegistration(uint32_t kind, uint32_t) {
  auto* r = static_cast<RegReport*>(sys_PostCall(TASK_CP, RegistrationReportRun, sizeof(RegReport)));
  r->registered = kind == 0 ? 1 : 0;
  r->first = trk_GetRegisteredField0();
  r->second = trk_GetRegisteredField1();
  sys_PostCommit(TASK_CP);
}
void OnRelease() { sys_PostCallNoArgs(TASK_CP, RegistrationQueryRun); }

const RegistrationListenerOps kRegistrationOps = {OnRegistration, nullptr, OnRelease};

void StatusRxRun(const uint8_t* p) {
  pd_AccPeerValueSet(sys_GetBe32(p + 12));
  pd_AccServiceReportSend();
  const uint32_t mode = sys_GetBe32(p);
  const uint32_t kind = sys_GetBe32(p + 4);
  const uint32_t state = sys_GetBe32(p + 8);
  g_c.modesAgree = mode == pd_AccModeGet() ? 1 : 0;
  if (Mode3()) {
    // The kind selects the data kind and the transmitter: only 0, 1 and 3
    // have one. Another kind from the accessory is logged and not taken.
    if (kind == 0 || kind == 1 || kind == 3) {
      g_c.operatingKind = kind;
      if (g_c.state == ACC_CONN_LINKED) pd_AccOperatingKindChanged(kind);
    } else {
      log_Error(PD_ACC_LOG_CONN_KIND, HAL_HERE(), kind, 0);
    }
  }
  if (p[16] != 0) pd_AccConnStatusSend(0);
  if (!(state == ACC_CONN_IDLE && g_c.state == ACC_CONN_IDLE)) pd_AccConnEvaluate();
}

}  // namespace

/// Start-up ///

void pd_AccConnStart() {
  uint32_t enabled = 0;
  const bool open = db_IsInstanceOpen(kDatabase);
  const uint16_t n = open ? db_ReadArray(nullptr, PD_ACC_FIELD_ENABLED, 0, 1, DB_ARRAY_U32, &enabled, 0) : 0;
  if (n != 1) {
    // An optional field missing must not stop the radio at every start:
    // the connection stays off and the link is not started.
    log_Error(PD_ACC_LOG_CONN_NO_FIELD, HAL_HERE(), open ? 1 : 0, n);
    g_c.enabled = 0;
    return;
  }
  g_c.enabled = enabled != 0 ? 1 : 0;
  if (g_c.enabled == 0 || g_c.state != ACC_CONN_OFF) return;
  pd_AccDataInputsReset();
  pd_AccLinkStart(pd_AccLinkStateListener);
  pd_AccConfigInit();
  pd_AccAttachInit();
  pd_AccModeTrackInit(pd_AccOperatingModeChanged);
  pd_AccGpsHookInstall();
  g_c.networkReady = 0;
  pd_AccDataModeInput(PD_ACC_IN_TYPE6_MODE, pd_AccIsType6Mode() ? 1 : 0);
  if (g_c.tick == nullptr) g_c.tick = sys_TimerCreate(TickFired);
  (void)sys_StartCountBump(&g_c.tickStarts);
  sys_TimerStartPeriodic(g_c.tick, PD_ACC_CONN_TICK_MS);
  g_c.pendingKind = 0;
  pd_AccConnStateSet(ACC_CONN_STARTING);
}

/// Posts ///

void pd_AccConnRequestPost(const uint16_t* kind) { PostRequest(*kind); }
void pd_AccRestartCommandPost() { sys_PostCallNoArgs(TASK_CP, RestartCommandRun); }

bool pd_AccConnIsActive() { return ActiveState(); }
bool pd_AccConnIsLinked() { return g_c.state == ACC_CONN_LINKED; }

void pd_AccConnStatusEncode(uint32_t mode, uint32_t kind, uint32_t state, uint32_t identity, uint8_t reply,
                            uint8_t* out) {
  std::memset(out, 0, ACC_CONN_STATUS_BYTES);
  sys_PutBe32(out, mode);
  sys_PutBe32(out + 4, kind);
  sys_PutBe32(out + 8, state);
  sys_PutBe32(out + 12, identity);
  out[16] = reply;
}

void pd_AccConnStatusSend(uint8_t replyRequested) {
  if (g_c.linkUp == 0) return;
  uint8_t b[ACC_CONN_STATUS_BYTES];
  pd_AccConnStatusEncode(pd_AccModeGet(), g_c.operatingKind, g_c.state, trk_GetLinkIdentity(),
                         replyRequested != 0 ? 1 : 0, b);
  (void)io_LinkSendMessage(ACC_MSG_CONN_STATUS, b);
}

void pd_AccConnStateSet(uint32_t state) {
  g_c.state = state;
  if (state == ACC_CONN_LINKED) {
    scp_SendEventReport(PD_ACC_EVENT_LINK, 1, -1);
    pd_AccDataModeInput(PD_ACC_IN_LINK_UP, 1);
    pd_AccConnStatusSend(0);
    return;
  }
  if (state == ACC_CONN_IDLE) scp_SendEventReport(PD_ACC_EVENT_LINK, 0, -1);
  pd_AccDataModeInput(PD_ACC_IN_LINK_UP, 0);
  pd_AccDataModeInput(PD_ACC_IN_TRAFFIC_TX, 0);
}

void pd_AccConnEvaluate() {
  bool ready = g_c.networkReady != 0 && g_c.kindOk != 0 && g_c.modesAgree != 0 && g_c.linkUp != 0 &&
               g_c.inhibited == 0;
  if (Mode2() && OperatingTrunked()) ready = ready && g_c.registered != 0;
  const uint8_t r = ready ? 1 : 0;
  if (ActiveState() && ready && g_c.peerReady != 0) {
    SendEmpty(ACC_MSG_READY);
    return;
  }
  switch (g_c.state) {
    case ACC_CONN_IDLE:
      pd_AccConnStateSet(ACC_CONN_READY);
      pd_AccStatusCodeSet(PD_ACC_CODE_OFFERED, 1);
      pd_AccConnStatusSend(0);
      SendReadiness(r);
      break;
    case ACC_CONN_READY:
      pd_AccStatusCodeSet(PD_ACC_CODE_OFFERED, 0);
      if (ready) SendReadiness(1);
      break;
    case ACC_CONN_LINKED:
      pd_AccConnStateSet(ACC_CONN_READY);
      pd_AccStatusCodeSet(PD_ACC_CODE_OFFERED, 0);
      pd_AccNetworkTeardown();
      SendReadiness(r);
      break;
    default:
      break;
  }
}

void pd_AccNetworkTeardown() {
  if (Mode3())
    pd_AccNetworkDetach();
  else if (Mode2())
    pd_AccStandardDetach();
  else
    log_Error(PD_ACC_LOG_CONN_TEARDOWN_MODE, HAL_HERE(), pd_AccModeGet(), 0);
}

void pd_AccStandardAttach(uint32_t kind) {
  if (Mode3()) log_Error(PD_ACC_LOG_CONN_STANDARD_MODE3, HAL_HERE(), 1, 0);
  pd_AccModeSet(ACC_MODE_STANDARD);
  pd_AccTrafficKindSet(kind);
  pd_AccConfigSend();
  pd_AccRecordClear();
}

void pd_AccStandardDetach() {
  if (Mode3()) log_Error(PD_ACC_LOG_CONN_STANDARD_MODE3, HAL_HERE(), 2, 0);
  pd_AccTrafficStop();
}

/// Receive handlers (CP side) ///

void pd_AccRestartRx(const uint8_t*) { Restart(); }

void pd_AccConnStatusRx(const uint8_t* payload) { StatusRxRun(payload); }

void pd_AccReadinessRx(const uint8_t* payload) {
  g_c.peerReady = payload[0];
  if (g_c.linkUp == 0) {
    g_c.linkUp = 1;
    pd_AccConnStatusSend(0);
  }
  pd_AccConnEvaluate();
}

void pd_AccReadyRx(const uint8_t*) {
  g_c.peerReady = 1;
  if (g_c.state == ACC_CONN_LINKED) return;
  pd_AccConnStateSet(ACC_CONN_LINKED);
  if (Mode3())
    pd_AccNetworkAttach(g_c.operatingKind);
  else if (Mode2())
    pd_AccStandardAttach(g_c.operatingKind);
  else
    log_Error(PD_ACC_LOG_CONN_ATTACH_MODE, HAL_HERE(), pd_AccModeGet(), 0);
}

/// Listeners ///

void pd_AccLinkStateListener(const uint8_t* up) {
  auto* a = static_cast<uint8_t*>(sys_PostCall(TASK_CP, LinkStateRun, sizeof(uint8_t)));
  *a = up[0];
  sys_PostCommit(TASK_CP);
}

void pd_AccInhibitListener(const uint32_t* state) {
  auto* a = static_cast<uint32_t*>(sys_PostCall(TASK_CP, InhibitRun, sizeof(uint32_t)));
  *a = *state;
  sys_PostCommit(TASK_CP);
}

void pd_AccRegistrationListenerAdd(void*) { g_c.regSlot = trk_AddRegistrationListener(&kRegistrationOps); }

void pd_AccOperatingModeChanged(uint32_t trackedKind, uint32_t operatingMode) {
  if (trackedKind == 0) {
    g_c.networkReady = 0;
    if (ActiveState()) pd_AccConnEvaluate();
    return;
  }
  pd_AccDataModeInput(PD_ACC_IN_TYPE6_OPERATION, operatingMode == 6 ? 1 : 0);
  if (Mode3()) {
    g_c.kindOk = operatingMode == 6 ? 1 : 0;
    g_c.networkReady = trackedKind == 4 ? 1 : 0;
    pd_AccReloadForChannel(trk_GetConfigChannelIndex());
    if (g_c.state == ACC_CONN_LINKED) {
      pd_AccOperatingKindApply(g_c.operatingKind);
      pd_AccAttachRestart();
    }
  } else {
    uint32_t mode = operatingMode;
    // Operating mode 2: 1 (analog) unless the channel runs P25 digital.
    if (mode == 2) mode = cp_SharedStateGet()->DigitalActive == 0 ? 1 : 0;
    g_c.networkReady = (trackedKind >= 1 && trackedKind <= 3) || trackedKind == 5 || trackedKind == 6 ? 1 : 0;
    g_c.operatingKind = mode;
    g_c.kindOk = mode == 0 || mode == 1 || mode == 3 ? 1 : 0;
    if (mode != kTrunked) g_c.registered = 0;
    if (g_c.state == ACC_CONN_LINKED) {
      pd_AccTrafficKindStore(mode);
      pd_AccTrafficStop();
      pd_AccTrafficKindSet(mode);
    }
    if (ActiveState() && g_c.networkReady != 0 && g_c.kindOk != 0) pd_AccConfigSend();
  }
  pd_AccConnStatusSend(0);
  if (ActiveState()) pd_AccConnEvaluate();
}

/// Diagnostics and tests ///

AccConnView pd_AccConnView() {
  return {g_c.enabled,  g_c.state,       g_c.operatingKind, g_c.pendingKind, g_c.inhibited,
          g_c.registered, g_c.linkUp,    g_c.networkReady,  g_c.kindOk,      g_c.modesAgree,
          g_c.peerReady, g_c.regFirst,   g_c.regSecond,     g_c.tick != nullptr, g_c.requestsTaken,
          g_c.lastRequest, g_c.restartsTaken};
}

void pd_AccConnTestReset() { g_c = {}; }
void pd_AccConnTestState(uint32_t state) { g_c.state = state; }
