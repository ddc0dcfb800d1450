#include "radio_hw/rx_mute_arbiter.h"

#include <cstring>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "platform/hal/hal.h"
#include "radio_hw/audio_routes.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/rx_mute_arbiter_test_hooks.h"
#include "radio_hw/tone_test.h"
#include "radio_hw/upcalls.h"

namespace {

constexpr uint8_t kAudioUser = 0;

struct State {
  uint32_t on;            // 0 muted, 1 unmuted
  uint8_t hold;           // reason 17 .. 18
  uint8_t link_hold;      // reasons 14 / 15; nothing reads it
  uint32_t monitor;       // PATH_MONITOR_MODE_*
  uint32_t force_off;
  uint8_t data_call;
  uint8_t flag_a, flag_b; // CP message 0x1802 bytes 0 and 1
  PathListenerFn listeners[PATH_LISTENERS];
  SwTimer* settle;
};
State g;
uint32_t g_override;  // 0 at load; only path_SetMode changes it

struct OwnerArgs {
  PathListenerFn fn;
  uint32_t pc;
};

void Notify(uint32_t on) {
  for (PathListenerFn fn : g.listeners) {
    if (fn != nullptr) fn(&on);
  }
}

bool Signal() { return cp_SignalMonitorValueGet() == 1; }

// Subaudible decoding active with the decoder state 1, and the same for the
// single-tone decoder.
bool SubaudibleOpen() { return sig_DecoderConfigured() && sig_DecoderGetState() == SIG_DETECT_FOUND; }
bool ToneOpen() { return sig_SibtDecodeEnabled() && sig_SibtDetected(); }
bool NoDecoding() { return !sig_DecoderConfigured() && !sig_SibtDecodeEnabled(); }

// Trunking's condition for hearing a received call on a trunked channel: the
// test it installed in the network context (which also hears the group the
// scan selected on the control channel), the plain receive admission before
// one is installed.
bool ReceiveAccepted() {
  const PathReceiveAcceptFn test = cp_ReceiveAcceptTestGet();
  return (test != nullptr ? test() : trk_IsReceiveAllowed()) != 0;
}

// The decision of step 5 for exclusive request e; the first rule whose
// condition holds decides, even when it decides muted.
bool Decide(const RadioSharedState& s, uint32_t e) {
  const bool signal = Signal();
  const bool both2 = s.ChannelKind == 2 && s.LinkMode == 2;
  switch (e) {
    case 0:
      if (!signal && !both2) return false;
      if (g.monitor == PATH_MONITOR_MODE_ON) return true;
      if (g.flag_a != 0 && g.flag_b != 0 && s.ChannelKind != 3) {
        return s.ChannelKind == 2 ? trk_IsReceiveAllowedTrunked() != 0 : true;
      }
      if (g.data_call != 0) return signal && cp_ScanUnmuteCondition();
      if (s.ChannelKind == 2) return s.LinkMode == 2 && ReceiveAccepted();
      if (cp_SignalMonitorModeGet() == 3) return false;
      return NoDecoding() || SubaudibleOpen() || ToneOpen();
    case 1:
      if (signal && cp_SignalMonitorModeGet() == 3) return false;
      if (signal && SubaudibleOpen() && s.ChannelKind != 2) return true;
      if (signal && NoDecoding() && s.ChannelKind != 2) return true;
      if (signal && ToneOpen()) return true;
      if (g.monitor == PATH_MONITOR_MODE_ON && signal) return true;
      return both2 && trk_AlwaysAllowed() != 0 && trk_IsOnTrunkedOrSpecialChannel() && trk_IsCallUndecodable() == 0;
    case 2:
      if (!signal && !both2) return false;
      if (s.ChannelKind != 2) return true;
      return s.LinkMode == 2 && trk_AlwaysAllowed() != 0;
    case 3:
      return !cp_IsChannelLinkBusy();
    default:
      return false;
  }
}

void RegisterOnCp(void* args) {
  OwnerArgs a;
  memcpy(&a, args, sizeof a);
  for (PathListenerFn fn : g.listeners) {
    if (fn == a.fn) log_Error(PATH_LOG_LISTENER_TWICE, a.pc, 0, 0);
  }
  for (PathListenerFn& fn : g.listeners) {
    if (fn == nullptr) {
      fn = a.fn;
      return;
    }
  }
  sys_Fatal(0, 0, a.pc);
}

void UnregisterOnCp(void* args) {
  OwnerArgs a;
  memcpy(&a, args, sizeof a);
  for (PathListenerFn& fn : g.listeners) {
    if (fn == a.fn) {
      fn = nullptr;
      return;
    }
  }
}

void PostOwner(DeferredFn body, PathListenerFn fn, uint32_t pc) {
  const OwnerArgs a{fn, pc};
  void* args = sys_PostCall(TASK_CP, body, sizeof a);
  memcpy(args, &a, sizeof a);
  sys_PostCommit(TASK_CP);
}

void ForceOffOnCp(void* args) {
  uint32_t value = 0;
  memcpy(&value, args, sizeof value);
  path_SetForceOff(&value);
}

void Settled(void*) {
  cp_AudioEventPost(kAudioUser);
  if (g.settle != nullptr) sys_TimerDelete(&g.settle);
}

void SettleExpired() { sys_PostCallNoArgs(TASK_CP, Settled); }

void Settle(void*) {
  if (g.settle == nullptr) g.settle = sys_TimerCreate(SettleExpired);
  cp_AudioUpdate();
  ioapas_M1Route24Off();
  ioapas_ApplyAllRoutes();
  sys_TimerStart(g.settle, PATH_SETTLE_MS);
}

void Routes(void*) {
  cp_AudioUpdate();
  if (g_override == 1) {
    ioapas_M1Route24Off();
  } else {
    ioapas_M1Route24On();
  }
  ioapas_ApplyAllRoutes();
}

void Nothing(void*) {}

}  // namespace

void path_Init() {
  g.on = 0;
  g.monitor = PATH_MONITOR_MODE_OFF;
  g.data_call = 0;
  g.hold = 0;
  g.force_off = 0;
  for (PathListenerFn& fn : g.listeners) fn = nullptr;
  const CpAudioCallback callbacks[3] = {path_AudioCbSettle, path_AudioCbRoutes, path_AudioCbNone};
  cp_AudioClientRegister(kAudioUser, callbacks);
  sig_SetPreReportHook(path_RequestByMode);
  path_Request(PATH_REEVALUATE);
}

void path_Request(uint32_t type) {
  if (type >= PATH_REQUEST_TYPES) sys_Fatal(0, 0, HAL_CALLER());
  const RadioSharedState& s = *cp_SharedStateGet();
  switch (type) {
    case PATH_DECODER_MODE1:
    case PATH_DECODER_MODE2:
    case PATH_DECODER_MODE0:
    case PATH_TONE_DETECTED:
    case PATH_TONE_GONE:
      if (s.ChannelKind != 1) return;
      break;
    case PATH_MONITOR_ON:
      g.monitor = PATH_MONITOR_MODE_ON;
      break;
    case PATH_MONITOR_OFF:
      g.monitor = PATH_MONITOR_MODE_OFF;
      break;
    case PATH_CONV_11:
    case PATH_CONV_12:
      if (s.NetworkType == 0 && s.ChannelKind == 2) return;
      break;
    case PATH_LINK_HOLD_ON:
      g.link_hold = 1;
      break;
    case PATH_LINK_HOLD_OFF:
      g.link_hold = 0;
      break;
    case PATH_HOLD:
      g.hold = 1;
      break;
    case PATH_RELEASE:
      g.hold = 0;
      break;
    default:
      break;
  }
  if (g_override != 0 || g.hold != 0) return;
  const uint32_t old = g.on;
  uint32_t on = 0;
  if (s.NetworkType != 1 && s.ChannelKind == 0) {
    on = cp_ExclusiveRequestGet() == 3 ? 1 : 0;  // the force-off word does not apply here
  } else {
    if (cp_ConvModeGet() == 0) on = Decide(s, cp_ExclusiveRequestGet()) ? 1 : 0;
    if (g.force_off != 0) on = 0;
  }
  if (on == old) return;
  g.on = on;  // before the switch: cp_AudioUpdate reads path_IsOff
  if (on != 0) {
    path_SwitchOn(type);
  } else {
    path_SwitchOff(type);
  }
}

void path_RequestByMode(uint32_t mode) {
  switch (mode) {
    case 1:
      path_Request(PATH_DECODER_MODE1);
      return;
    case 2:
      path_Request(PATH_DECODER_MODE2);
      return;
    case 0:
      break;
    default:
      log_Error(PATH_LOG_DECODER_MODE, HAL_CALLER(), mode, 0);
      break;
  }
  path_Request(PATH_DECODER_MODE0);
}

void path_RequestWithFlag(const uint8_t* flag) {
  g.data_call = *flag;
  path_Request(PATH_REEVALUATE);
}

void path_ClearFlag() {
  g.data_call = 0;
  path_Request(PATH_REEVALUATE);
}

uint8_t path_DataCallFlagGet() { return g.data_call; }

void path_Reevaluate() { path_Request(PATH_REEVALUATE); }
void path_MonitorOn() { path_Request(PATH_MONITOR_ON); }
void path_MonitorOff() { path_Request(PATH_MONITOR_OFF); }
uint32_t path_MonitorModeGet() { return g.monitor; }

void path_SetMode(uint32_t mode) {
  if (mode == g_override) return;
  g_override = mode;
  if (mode == 1) {
    path_SwitchOff(PATH_REEVALUATE);
  } else if (mode == 2) {
    path_SwitchOn(PATH_REEVALUATE);
  } else {
    path_Request(PATH_REEVALUATE);
  }
}

void path_SetForceOffPosted(const uint32_t* value) {
  void* args = sys_PostCall(TASK_CP, ForceOffOnCp, sizeof *value);
  memcpy(args, value, sizeof *value);
  sys_PostCommit(TASK_CP);
}

void path_SetForceOff(const uint32_t* value) {
  if (*value == g.force_off) return;
  g.force_off = *value;
  path_Request(PATH_FORCE_OFF);
  cp_AudioUpdate();
}

uint32_t path_GetForceOff() { return g.force_off; }
uint32_t path_ModeWordGet() { return g_override; }
// No hold duration is configured: 0 keeps the signal hold armed without a timer.
uint32_t path_HoldDurationGet() { return 0; }

void path_SetMessageFlags(uint8_t a, uint8_t b) {
  g.flag_a = a;
  g.flag_b = b;
}

bool path_IsOff() { return g.on == 0; }

void path_RegisterOwner(const PathListenerFn* callback) { PostOwner(RegisterOnCp, *callback, HAL_CALLER()); }
void path_UnregisterOwner(const PathListenerFn* callback) { PostOwner(UnregisterOnCp, *callback, HAL_CALLER()); }

void path_SwitchOn(uint32_t reason) {
  iotxrx_TimingMark(IOTXRX_TIMING_UNMUTE);
  cp_AudioOwnerSet(kAudioUser, 1);
  p25_AudioTrace(1, reason);
  Notify(1);
}

void path_SwitchOff(uint32_t reason) {
  cp_AudioUpdate();
  ioapas_M1Route24Off();
  ioapas_ApplyAllRoutes();
  cp_AudioOwnerSet(kAudioUser, 0);
  p25_AudioTrace(0, reason);
  Notify(0);
}

void path_AudioCbSettle() { sys_PostCallNoArgs(TASK_CP, Settle); }
void path_AudioCbRoutes() { sys_PostCallNoArgs(TASK_CP, Routes); }
void path_AudioCbNone() { sys_PostCallNoArgs(TASK_CP, Nothing); }

void path_ArbiterTestReset() {
  g = {};
  g_override = 0;
}
