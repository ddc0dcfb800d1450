#include "pers/status/request_services.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "calls/emergency/emergency_machine.h"
#include "calls/service_requests.h"
#include "calls/session_slots.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/power_down.h"
#include "core/task.h"
#include "cp/audio/audio_arbiter.h"
#include "cp/network/signalling_session.h"
#include "location/requests/request_sequencer.h"
#include "pers/core/pers_request_dispatch.h"
#include "pers/core/pers_startup.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "pers/services/report_cycle.h"
#include "pers/status/small_services.h"
#include "platform/hal/hal.h"
#include "storage/codeplug_db.h"
#include "storage/nv_store.h"

namespace {

struct State {
  bool ready;
  uint8_t started;  // cached persistent variable 58
  uint8_t hook_flags;
  uint32_t hw_flags;
};
State g;

struct HwFlags {
  uint32_t flags;
  uint16_t request;
  uint16_t inhibit;
};

void WriteNv58(uint8_t v) {
  if (!nv_BeginUpdate()) return;
  nv_Write(PERS_NV_STARTED, &v, sizeof v);
  nv_EndUpdate(nullptr);
}

void HookEventCall(void* args) {
  uint32_t w[2];
  std::memcpy(w, args, sizeof w);
  uint8_t bit = 0;
  switch (w[1]) {
    case 26:
      bit = 1;
      break;
    case 27:
      bit = 2;
      break;
    case 28:
      bit = 4;
      break;
    default:
      return;
  }
  g.hook_flags = static_cast<uint8_t>(w[0] != 0 ? g.hook_flags | bit : g.hook_flags & ~bit);
}

void HwFlagsCall(void* args) {
  HwFlags f;
  std::memcpy(&f, args, sizeof f);
  pers_OnHwFlagsChange(f.flags);
}

// The shutdown hook's deferred call: the power-down goes on from the PERS
// task, after what it had queued.
void RadioCall(void* args) {
  PathHookDone done;
  std::memcpy(&done, args, sizeof done);
  if (done != nullptr) done();
}

void PostRadioCall(PathHookDone done) {
  void* args = sys_PostCall(TASK_PERS, RadioCall, sizeof done);
  std::memcpy(args, &done, sizeof done);
  sys_PostCommit(TASK_PERS);
}

void HwFlagsListener(uint32_t active, const uint16_t* request, const uint16_t* inhibit) {
  pers_PostHwFlags(active, request, inhibit);
}

uint32_t TxLimitBit() {
  if (!db_IsInstanceOpen(1)) {
    log_Error(PERS_LOG_TX_LIMIT_UNREAD, HAL_HERE(), 0, 0);
    return 0;
  }
  return db_ReadField(nullptr, PERS_FIELD_TX_LIMIT, 0, 0, 1, 0, 0);
}

}  // namespace

void pers_RequestServicesStart() {
  call_LoadSelectionCopy();
  call_RequestManagerStartB();
  call_NetworkTrackingReset();
  alert_Init();
  call_ExclusiveStart();
  call_ServicesStartA();
  call_ServiceRequestInit();
  call_SessionPoolReset();
  cp_SignallingSessionInit();  // the CP side's session machine (started once)
  call_ServicesStartC();
  loc_RequestSeqReset();  // the location services' step: no programmed request runs across a mode start
  call_TxPowerLimitStart(TxLimitBit());
  pers_ReportCycleReset();
  call_EmergencyStart();
  pers_RequestSuspendClear();
  linkc_SetHooks(&linksvc_SessionHooks);
  cp_HwFlagsListenerAddPost(HwFlagsListener);
  path_AddShutdownHook(PostRadioCall);
}

void pers_SetRequestServicesReady() { g.ready = true; }
bool pers_RequestServicesReady() { return g.ready; }

void pers_OnRequest1C07() {
  if (g.ready && g.started == 0 && pers_GetMode() == PERS_MODE_RADIO) call_FirstChannelCheck();
  g.started = 1;
}

void pers_SetNv58() { WriteNv58(1); }
void pers_ClearNv58() { WriteNv58(0); }

void pers_ReadNv58() {
  uint8_t v = 0;
  g.started = nv_Read(PERS_NV_STARTED, &v, sizeof v) ? v : 0;
}

uint8_t pers_GetNv58Cached() { return g.started; }

void pers_HookFlagReset() { g.hook_flags = 0; }

void pers_PostHookEvent(uint32_t on, uint32_t event) {
  const uint32_t w[2] = {on, event};
  void* args = sys_PostCall(TASK_PERS, HookEventCall, sizeof w);
  std::memcpy(args, w, sizeof w);
  sys_PostCommit(TASK_PERS);
}

uint8_t pers_HookFlags() { return g.hook_flags; }

void pers_OnRequest1D31(TaskMessage*) {}

void pers_PostHwFlags(uint32_t flags, const uint16_t* request, const uint16_t* inhibit) {
  const HwFlags f = {flags, request != nullptr ? *request : uint16_t{0}, inhibit != nullptr ? *inhibit : uint16_t{0}};
  void* args = sys_PostCall(TASK_PERS, HwFlagsCall, sizeof f);
  std::memcpy(args, &f, sizeof f);
  sys_PostCommit(TASK_PERS);
}

void pers_OnHwFlagsChange(uint32_t flags) {
  if (flags == g.hw_flags) return;
  g.hw_flags = flags;
  pers_PostSessionFlag(flags != 1 ? 1 : 0);
}

void pers_PostSessionFlag(uint32_t flag) {
  alignas(8) uint8_t buf[PERS_SESSION_FLAG_BYTES];
  sys_AddressedPut(buf, sizeof buf, PERS_MSG_SESSION_FLAG, MSG_KIND_PLAIN, {4, 2, 0, 0});
  sys_PutBe32(buf + PERS_SESSION_FLAG_AT_FLAG, flag);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(buf));
}

uint32_t pers_SessionStateWord() { return pers_SessionFlagActive(); }

void pers_RequestServicesTestReset() { g = {}; }
