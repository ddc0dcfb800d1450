#include "trunking/trunked_indication.h"

#include <cstring>

#include "calls/arbiter/activity_arbiter.h"
#include "calls/slots/request_posting.h"
#include "core/task.h"
#include "cp/channel/channel_modes.h"
#include "cp/netscan/net_scan_queries.h"
#include "pers/status/request_gate.h"
#include "pers/trunked/emergency_mode.h"
#include "radio_hw/dsp_command.h"
#include "trunking/trk_config.h"
#include "trunking/site_events.h"  // trk_IsSiteEventActive

namespace {

constexpr uint32_t kLastLowKind = 2;  // kinds 0..2 low tone / pattern 4, 3..5 high / pattern 5
constexpr uint8_t kServiceTag = 1;

struct State {
  uint32_t kind;
  bool sessionActive;
  uint32_t sessionSlot;
  TrkIndicationDoneFn pendingDone;
};
State g = {TRK_INDICATION_NONE, false, 0, nullptr};
const TrkIndicationTestEnv* g_env;

bool InTrunkedService() { return g_env != nullptr ? g_env->inTrunkedService : pers_IsTrunkedScopeUnregistered(); }
bool OnTrunkingSide() {
  return (g_env != nullptr ? g_env->channelMode : cp_GetActiveChannelMode()) == TRK_INDICATION_CHANNEL_MODE;
}

void RunPendingDone() {
  const TrkIndicationDoneFn fn = g.pendingDone;
  g.pendingDone = nullptr;
  if (fn != nullptr) fn();
}

void EndSession(uint8_t slot) {
  if (g.sessionActive && slot == g.sessionSlot) g.sessionActive = false;
}

// The session's request slot operations.
void SlotResult(uint8_t slot, uint32_t, uint32_t*) { EndSession(slot); }
void SlotDoneA(uint8_t slot, uint32_t) {
  EndSession(slot);
  RunPendingDone();
}
void SlotDoneB(uint8_t slot, uint32_t, uint32_t*) { EndSession(slot); }
const RequestSlotOps kSessionOps = {nullptr, SlotResult, SlotDoneA, SlotDoneB, nullptr};

void GrantPosted(void* args) {
  ServiceResult r;
  std::memcpy(&r, args, sizeof r);
  if (trk_IndicationGrantOf(r.value) == TrkIndicationGrant::Granted) trk_StartIndication();
}

// The arbiter's answer to the acquire, moved onto the PERS task.
void GrantDone(const ServiceResult* r) {
  void* args = sys_PostCall(TASK_PERS, GrantPosted, sizeof *r);
  std::memcpy(args, r, sizeof *r);
  sys_PostCommit(TASK_PERS);
}

void StartPosted(void*) { trk_StartIndication(); }
// The trunking core prepared the channel (CP task).
void Prepared() { sys_PostCallNoArgs(TASK_PERS, StartPosted); }

void Pattern(uint32_t kind, uint8_t on) {
  if (kind <= kLastLowKind)
    dsp_Cmd105Sel4(on);
  else if (kind < TRK_INDICATION_NONE)
    dsp_Cmd105Sel5(on);
}

void Stop() {
  const uint32_t service = TRK_INDICATION_SERVICE;
  call_ArbiterWithdrawService(&service);
  trk_CloseIndicationSession(0, 0, 0, 0, 0);
  if (OnTrunkingSide())
    dsp_Cmd141(TRK_INDICATION_TONE_STOP);
  else
    Pattern(g.kind, 0);
  g.kind = TRK_INDICATION_NONE;
}

}  // namespace

TrkIndicationGrant trk_IndicationGrantOf(uint32_t arbiterValue) {
  for (const TrkIndicationGrantRow& row : kTrkIndicationGrantMap)
    if (row.arbiterValue == arbiterValue) return row.meaning;
  return TrkIndicationGrant::NotGranted;
}

void trk_RequestIndication(uint32_t kind) {
  if (kind > TRK_INDICATION_NONE) return;
  if (kind == TRK_INDICATION_NONE) {
    Stop();
    return;
  }
  if (g.sessionActive) return;
  g.kind = kind;
  if (InTrunkedService()) {
    const ServiceRequest request = {GrantDone, TRK_INDICATION_SERVICE, kServiceTag};
    call_ArbiterRequestService(&request);
  } else if (g_env != nullptr && g_env->prepare != nullptr) {
    g_env->prepare(kind == 2 || kind == 5, Prepared);
  } else if (kind == 2 || kind == 5) {
    const TrkRegisteredChannel channel = {1, 1, 0, Prepared};
    trk_PostRegisteredChannel(&channel);
  } else {
    const TrkForcedModeRequest mode = {1, Prepared};
    trk_PostForcedModeRequest(&mode);
  }
}

void trk_StartIndication() {
  if (g.sessionActive) return;
  // A stop came after the request: playing nothing behind an open session
  // would block every later request until another stop.
  if (g.kind == TRK_INDICATION_NONE) return;
  if (OnTrunkingSide()) {
    uint16_t code = g.kind <= kLastLowKind ? TRK_INDICATION_TONE_LOW : TRK_INDICATION_TONE_HIGH;
    if (InTrunkedService()) code = static_cast<uint16_t>(code - TRK_INDICATION_TONE_SERVICE_OFFSET);
    dsp_Cmd141(code);
  } else {
    Pattern(g.kind, 1);
  }
  trk_OpenIndicationSession();
}

// Only an open session's end calls pendingDone: without one (nothing
// requested, or requested but not started) fn runs now, so a caller waiting
// for the stop is never left waiting.
void trk_StopIndicationThen(TrkIndicationDoneFn fn) {
  RunPendingDone();
  if (g.kind != TRK_INDICATION_NONE && g.sessionActive)
    g.pendingDone = fn;
  else if (fn != nullptr)
    fn();
  Stop();
}

bool trk_IsIndicationAllowed() { return InTrunkedService() ? trk_IsSiteEventActive() : true; }

void trk_OpenIndicationSession() {
  if (g.sessionActive) return;
  g.sessionActive = true;
  g.sessionSlot = call_PostSessionCommand(0, &kSessionOps, false, pers_GetEmergencyFlag() != 0,
                                          TRK_INDICATION_SESSION_WORD);
}

void trk_CloseIndicationSession(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  if (!g.sessionActive) return;
  g.sessionActive = false;
  pers_SendRequestSlot(static_cast<uint8_t>(g.sessionSlot));
}

TrkIndicationView trk_IndicationTestView() { return {g.kind, g.sessionActive, g.sessionSlot, g.pendingDone != nullptr}; }

void trk_IndicationTestSetEnv(const TrkIndicationTestEnv* env) { g_env = env; }

void trk_IndicationTestReset() { g = {TRK_INDICATION_NONE, false, 0, nullptr}; }
