#include "cp/network/activity_monitor.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg_forms.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/us_callback.h"
#include "cp/audio/signal_monitor.h"
#include "cp/core/radio_owner.h"
#include "cp/core/shared_state.h"
#include "cp/network/radio_state.h"
#include "cp/network/tx_permission.h"
#include "cp/scan/conv_scan.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_ops.h"
#include "radio_hw/iotxrx_signal.h"
#include "radio_hw/iotxrx_status.h"
#include "radio_hw/iotxrx_status_lists.h"
#include "radio_hw/rx_mute_arbiter.h"
#include "radio_hw/sibt.h"
#include "radio_hw/subaudible.h"

namespace {

constexpr uint32_t kMonitorOrder = 2;
constexpr uint8_t kDecoderEarly = 0;
constexpr uint32_t kListAudioA = 0;
constexpr uint32_t kListAudioB = 1;
constexpr uint32_t kListActivityEnd = 2;
constexpr uint32_t kPathReevaluate = 8;
constexpr uint32_t kTrunkedNetwork = 3;
enum : uint32_t { kCodeLinkIdle = 4, kCodeLinkVoice = 5, kCodeLinkData = 6 };

struct Slot {
  uint8_t busy;
  uint8_t report;
};

struct Monitor {
  uint32_t decision;
  uint8_t armed;
  uint8_t decided_once;  // the evaluation listeners have been removed
  uint8_t mirror;        // armed and still undecided: an override re-evaluates
  ScanRxConfig s;
  Slot slots[CP_ACTIVITY_SLOTS];
  CpActivityListenerFn listener;
  uint32_t listener_word;
  uint8_t audio_open;
  uint8_t flag_a;  // RF status list 0
  uint8_t flag_b;  // RF status list 1 or the RF owner table
  uint8_t close_pending;
  SwTimer* close_timer;  // created on first use
};
Monitor g;
uint32_t g_override;
void ReportToCp(TaskMessage* report) { sys_SendMessage(TASK_CP, report->id, report); }
CpActivityReportFn g_report_send = ReportToCp;

enum Verdict { kNone, kHit, kMiss };

// ---- Slots ------------------------------------------------------------------------

// From the hardware-timer interrupt: only the message.
template <uint8_t N>
void SlotExpired() {
  sys_SendEvent(TASK_CP, CP_MSG_ACTIVITY_SLOT, N);
}
constexpr UsCallbackPlainFn kSlotFns[CP_ACTIVITY_SLOTS] = {SlotExpired<0>, SlotExpired<1>, SlotExpired<2>,
                                                           SlotExpired<3>, SlotExpired<4>};

void StartMissDelay(uint16_t ms) {
  if (ms > CP_ACTIVITY_MISS_DELAY_MAX_MS) SYS_FATAL(ms, CP_ACTIVITY_MISS_DELAY_MAX_MS);
  for (uint32_t i = 0; i < CP_ACTIVITY_SLOTS; ++i) {
    Slot& slot = g.slots[i];
    if (slot.busy != 0) continue;
    if (sys_CallAfterUs(static_cast<uint64_t>(ms) * 1000u, kSlotFns[i]) != 0) SYS_FATAL(i, ms);
    slot.busy = 1;
    slot.report = 1;
    return;
  }
  SYS_FATAL(CP_ACTIVITY_SLOTS, ms);
}

// ---- Reports and decisions --------------------------------------------------------

void Report(bool hit) {
  auto* m = static_cast<TaskMessage*>(sys_Malloc(CP_ACTIVITY_REPORT_BYTES));
  const uint16_t id = hit ? CP_MSG_ACTIVITY_HIT : CP_MSG_ACTIVITY_MISS;
  m->size = CP_ACTIVITY_REPORT_BYTES;
  m->id = id;
  m->kind = CP_ACTIVITY_REPORT_KIND;
  auto* b = reinterpret_cast<uint8_t*>(m);
  cp_ActivityReportPut(b, {cp_SignalMonitorValueGet(), sig_DecoderGetState(), cp_SharedStateGet()->LinkMode});
  g_report_send(m);  // takes m
  const uint8_t flag = hit ? 1 : 0;
  if (g.listener != nullptr) g.listener(&flag);
}

void RemoveEvaluationListeners();

void Decide(bool hit) {
  const uint32_t decision = hit ? CP_ACTIVITY_HIT : CP_ACTIVITY_MISS;
  if (g.decided_once == 0) {
    g.decided_once = 1;
    g.decision = decision;
    RemoveEvaluationListeners();
    g.mirror = 0;
  } else if (g.decision == decision) {
    return;
  } else {
    g.decision = decision;
  }
  Report(hit);
}

// ---- Evaluation ----------------------------------------------------------------------

Verdict ByClearQuery() {
  switch (cp_ChannelClearQuery()) {
    case 1:
      return kMiss;
    case 2:
      return kHit;
    default:
      return kNone;
  }
}

// Rule 2 on a P25 channel (ChannelKind 2).
Verdict P25Channel(uint32_t carrier) {
  const RadioSharedState* r = cp_SharedStateGet();
  if (g.s.carrier_hit != 0 && carrier == 1) return kHit;
  if (g.s.no_carrier_miss != 0 && carrier == 2) return kMiss;
  const bool trunked = r->NetworkType == kTrunkedNetwork;
  const bool quiet = g.s.keep_trunking_quiet != 0;
  if (!trunked && !quiet) trk_ChannelActivityNotify();
  switch (r->LinkMode) {
    case 1:
      iotxrx_ActivityCodeSet(kCodeLinkData);
      if (trunked) return kNone;
      return quiet ? kHit : kNone;
    case 2: {
      iotxrx_ActivityCodeSet(kCodeLinkVoice);
      if (trunked) {
        const uint32_t call = r->CallType;
        if (call == 1 || call == 2 || call == 4 || call == 8) return kMiss;
        if (call == 0) return kNone;
        return trk_IsOnTrunkedOrSpecialChannel() ? kHit : kNone;
      }
      if (quiet) return kHit;
      if (r->CallNac == 0xFFFF) return kNone;
      if (r->LinkFlag != 0 && g_override != 1) {
        if (g_override == 2 || g_override == 3) return kHit;
        const uint32_t verdict = trk_ChannelActivityVerdict();
        return verdict == 1 ? kHit : verdict == 2 ? kMiss : kNone;
      }
      return trk_IsOnTrunkedOrSpecialChannel() ? kHit : kMiss;
    }
    case 3:
      Decide(false);
      iotxrx_ActivityCodeSet(kCodeLinkIdle);
      return kNone;  // decided
    default:
      return kNone;
  }
}

Verdict DecodedActivity(uint32_t carrier) {
  const RadioSharedState* r = cp_SharedStateGet();
  switch (r->ChannelKind) {
    case 1:
      if (carrier == 2) return kMiss;
      if (carrier != 1) return kNone;
      if (g.s.decoder_check == 0 || !sig_DecoderConfigured()) return kHit;
      if (g_override == 0 || g_override == 1) {
        const uint32_t d = sig_DecoderGetState();
        return d == SIG_DETECT_FOUND ? kHit : d == SIG_DETECT_LOST ? kMiss : kNone;
      }
      return kHit;
    case 2:
      return P25Channel(carrier);
    case 3:
      return kNone;
    default:
      if (g.s.carrier_hit != 0 && carrier == 1) return kHit;
      if (g.s.no_carrier_miss != 0 && carrier == 2) return kMiss;
      return carrier == 2 && r->LinkMode == 3 ? kMiss : kNone;
  }
}

void Evaluate() {
  if (g.armed == 0) return;
  if (g.s.clear_check != 0 && cp_ChannelClearQuery() == 2) cp_ConvScanChannelClear();
  const uint32_t carrier = cp_SignalMonitorValueGet();
  Verdict v = kNone;
  switch (g.s.rule) {
    case 1:
      v = carrier == 1 ? kHit : carrier == 2 ? kMiss : kNone;
      break;
    case 2:
      v = DecodedActivity(carrier);
      break;
    case 3:
      v = ByClearQuery();
      break;
    default:
      break;
  }
  if (v != kNone) Decide(v == kHit);
}

// ---- Listeners ------------------------------------------------------------------------

void MonitorChanged(uint32_t) { Evaluate(); }
uint32_t DecoderChanged(uint32_t) {
  Evaluate();
  return 0;
}
template <uint32_t N>
void TrunkingChanged(const TrkChannelReport*, uint32_t) {
  Evaluate();
}
constexpr TrkChannelListenerFn kTrunkingListeners[3] = {TrunkingChanged<0>, TrunkingChanged<1>, TrunkingChanged<2>};

void ActivityEndOnCp(void* args) {
  uint32_t value = 0;
  std::memcpy(&value, args, sizeof value);
  if (g.armed == 0 || g.s.enabled == 0) return;
  if (value == 0) {
    Decide(false);
    cp_ConvScanChannelClear();
    return;
  }
  if (cp_SharedStateGet()->ChannelKind == 3) Evaluate();
}

void PostValue(DeferredFn fn, uint32_t value) {
  void* args = sys_PostCall(TASK_CP, fn, sizeof value);
  std::memcpy(args, &value, sizeof value);
  sys_PostCommit(TASK_CP);
}

// RF control's call-backs (IO_HI task): only post.
void ActivityEnd(const IotxrxStatusNotice* n) { PostValue(ActivityEndOnCp, n->value); }

void AudioUpdate();
void AudioFlagAOnCp(void* args) {
  g.flag_a = *static_cast<const uint8_t*>(args) != 0 ? 1 : 0;
  AudioUpdate();
}
void AudioFlagBOnCp(void* args) {
  g.flag_b = *static_cast<const uint8_t*>(args) != 0 ? 1 : 0;
  AudioUpdate();
}
void PostFlag(DeferredFn fn, uint32_t value) {
  auto* args = static_cast<uint8_t*>(sys_PostCall(TASK_CP, fn, 1));
  args[0] = value != 0 ? 1 : 0;
  sys_PostCommit(TASK_CP);
}
void AudioListA(const IotxrxStatusNotice* n) { PostFlag(AudioFlagAOnCp, n->value); }
void AudioListB(const IotxrxStatusNotice* n) { PostFlag(AudioFlagBOnCp, n->value); }
void RfOwner(const uint8_t* open) { PostFlag(AudioFlagBOnCp, *open); }

void AddListeners() {
  cp_SignalMonitorListenerAdd(MonitorChanged, kMonitorOrder);
  sig_AddStateListener(DecoderChanged, kDecoderEarly);
  iotxrx_StatusNoticeAdd(kListActivityEnd, ActivityEnd);
  for (TrkChannelListenerFn fn : kTrunkingListeners) trk_AddChannelListener(fn, 0);
  iotxrx_StatusNoticeAdd(kListAudioA, AudioListA);
  iotxrx_StatusNoticeAdd(kListAudioB, AudioListB);
  iotxrx_AddSquelchListener(RfOwner);
}

void RemoveEvaluationListeners() {
  cp_SignalMonitorListenerRemove(MonitorChanged);
  sig_RemoveStateListener(DecoderChanged);
  iotxrx_StatusNoticeRemove(kListActivityEnd, ActivityEnd);
  for (TrkChannelListenerFn fn : kTrunkingListeners) trk_RemoveChannelListener(fn);
}

// ---- Audio ---------------------------------------------------------------------------

void CloseTimerExpired() {
  static constexpr TaskMessage kClose = {sizeof(TaskMessage), CP_MSG_AUDIO_CLOSE, MSG_KIND_PLAIN};
  sys_SendCopy(TASK_CP, &kClose);
}

void AudioOpen() {
  g.audio_open = 1;
  if (sig_DecoderConfigured()) sig_DecoderStart();
  cp_RadioOwnerRxStart();
  if (sig_SibtGetConfig()->decode_enable != 0) sig_SibtStartDecoder();
  cp_RadioStateAudioOpen();
}

void AudioClose() {
  g.audio_open = 0;
  sig_DecoderStop();
  cp_RadioStateAudioRestore();
  cp_RadioStateCheck();
  cp_RadioOwnerRxStop();
}

void AudioUpdate() {
  if (g.flag_a != 0 || g.flag_b != 0 || g.close_pending != 0) {
    if (g.audio_open == 0 && iotxrx_FpgaStatus5Is2() && iotxrx_IsAudioFree()) AudioOpen();
    return;
  }
  if (g.audio_open == 0) return;
  if (g.close_timer == nullptr) g.close_timer = sys_TimerCreateFn(CloseTimerExpired);
  sys_TimerStart(g.close_timer, CP_ACTIVITY_CLOSE_MS);
  g.close_pending = 1;
}

void OverrideOnCp(void* args) {
  std::memcpy(&g_override, args, sizeof g_override);
  path_Request(kPathReevaluate);
  if (g.mirror != 0) Evaluate();
}

struct ListenerArgs {
  CpActivityListenerFn fn;
  uint32_t word;
};

}  // namespace

// ---- Entries ------------------------------------------------------------------------------

void cp_ActivityMonitorInit() {
  g = {};
  g_override = 0;
  cp_TxPermissionInit();
}

void cp_NetworkSelectionSet(const ScanRxConfig* config) {
  g.decision = CP_ACTIVITY_UNDECIDED;
  g.armed = 0;
  g.decided_once = 0;
  g.s = *config;
}

void cp_ActivityMonitorArm() {
  g.armed = 1;
  for (Slot& slot : g.slots) slot.report = 0;
  if (g.decision == CP_ACTIVITY_UNDECIDED && g.s.rule == 2 && g.s.keep_trunking_quiet != 0 &&
      cp_SharedStateGet()->NetworkType == 0 && g.s.miss_delay_ms != 0) {
    StartMissDelay(g.s.miss_delay_ms);
  }
  g.mirror = 1;
  AddListeners();
  Evaluate();
}

void cp_ActivityMonitorArmPost() {
  sys_PostCallNoArgs(TASK_CP, [](void*) { cp_ActivityMonitorArm(); });
}

void cp_ActivityMonitorDisarm() {
  g.decision = CP_ACTIVITY_UNDECIDED;
  for (Slot& slot : g.slots) slot.report = 0;
  g.armed = 0;
  g.mirror = 0;
  RemoveEvaluationListeners();
  iotxrx_StatusNoticeRemove(kListAudioA, AudioListA);
  iotxrx_StatusNoticeRemove(kListAudioB, AudioListB);
  iotxrx_RemoveSquelchListener(RfOwner);
}

bool cp_ActivityMonitorArmed() { return g.armed != 0; }

void cp_ActivityReevaluate() { Evaluate(); }

void cp_ActivityListenerSet(CpActivityListenerFn fn, uint32_t word) {
  auto* a = static_cast<ListenerArgs*>(sys_PostCall(
      TASK_CP,
      [](void* p) {
        const auto* args = static_cast<const ListenerArgs*>(p);
        if (g.listener != nullptr && g.listener != args->fn) SYS_FATAL(0, args->word);
        g.listener = args->fn;
        g.listener_word = args->word;
      },
      sizeof(ListenerArgs)));
  *a = {fn, word};
  sys_PostCommit(TASK_CP);
}

void cp_ActivityListenerClear(CpActivityListenerFn fn) {
  auto* a = static_cast<ListenerArgs*>(sys_PostCall(
      TASK_CP,
      [](void* p) {
        const auto* args = static_cast<const ListenerArgs*>(p);
        if (g.listener == args->fn) g.listener = nullptr;
      },
      sizeof(ListenerArgs)));
  *a = {fn, 0};
  sys_PostCommit(TASK_CP);
}

void cp_SquelchOverridePost(uint32_t value) { PostValue(OverrideOnCp, value); }
uint32_t cp_SquelchOverrideGet() { return g_override; }
void cp_ExclusiveRequestPost(uint32_t value) { cp_SquelchOverridePost(value); }

void cp_ActivityFlagsClear() {
  g.audio_open = 0;
  g.flag_a = 0;
  g.flag_b = 0;
  g.close_pending = 0;
}

void cp_ActivityAudioStop() {
  if (g.audio_open != 0) AudioClose();
  cp_ActivityFlagsClear();
}

void cp_ActivityDecoderStop() { sig_DecoderStop(); }

void cp_OnAudioCloseTimer(TaskMessage*) {
  g.close_pending = 0;
  if (g.flag_a == 0 && g.flag_b == 0 && g.audio_open != 0) AudioClose();
}

void cp_OnActivityReportRequest(TaskMessage*) {
  if (g.armed == 0) {
    Report(false);
    return;
  }
  const uint32_t before = g.decision;
  Evaluate();
  if (g.decision == before) Report(before == CP_ACTIVITY_HIT);
}

void cp_OnActivityMonitorMessage(TaskMessage* m) {
  if (m->size < sizeof(TaskMessage) + 1) {
    log_Error(CP_LOG_ACTIVITY_SHORT, HAL_HERE(), m->size, 0);
    return;
  }
  const uint8_t index = sys_EventValue(m);  // the slot, posted as an event
  if (index >= CP_ACTIVITY_SLOTS) SYS_FATAL(index, CP_ACTIVITY_SLOTS);
  Slot& slot = g.slots[index];
  slot.busy = 0;
  if (slot.report != 0 && g.armed != 0 && g.decision == CP_ACTIVITY_UNDECIDED) Decide(false);
}

// ---- Tests ------------------------------------------------------------------------------------

ActivityMonitorView cp_ActivityMonitorView() {
  ActivityMonitorView v{};
  v.decision = g.decision;
  v.armed = g.armed;
  v.decided_once = g.decided_once;
  v.armed_mirror = g.mirror;
  v.audio_open = g.audio_open;
  v.flag_a = g.flag_a;
  v.flag_b = g.flag_b;
  v.close_pending = g.close_pending;
  for (uint32_t i = 0; i < CP_ACTIVITY_SLOTS; ++i) {
    v.slot_busy[i] = g.slots[i].busy;
    v.slot_report[i] = g.slots[i].report;
  }
  v.settings = g.s;
  return v;
}

CpActivityReportFn cp_ActivityReportSendOwn() { return ReportToCp; }

CpActivityReportFn cp_ActivityReportSendTestSet(CpActivityReportFn send) {
  return sys_HookSet(g_report_send, send, ReportToCp);
}
void cp_ActivityMonitorTestReset() {
  cp_ActivityMonitorInit();
  g_report_send = ReportToCp;
  trk_ChannelActivityTestPowerUp();
  trk_AdmissionStart();
}
void cp_SquelchOverrideTestSet(uint32_t value) { g_override = value; }
