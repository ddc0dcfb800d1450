#include "cp/channel/conv_requests.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/start_hook.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/time_base.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_profiles.h"
#include "cp/audio/tone_sequence_params.h"
#include "cp/channel/channel_modes.h"
#include "cp/channel/conv_machine.h"
#include "cp/channel/phys_channel.h"
#include "cp/channel/session_answers.h"
#include "cp/core/cp_task.h"
#include "cp/core/radio_owner.h"
#include "cp/network/burst_sender.h"
#include "cp/network/network_messages.h"
#include "cp/network/service_records.h"
#include "cp/network/signalling_services.h"
#include "cp/upcalls.h"
#include "drivers/radio_inhibit.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_audio.h"
#include "radio_hw/iotxrx_control.h"
#include "radio_hw/seq_tone_encoder.h"
#include "radio_hw/subaudible.h"
#include "radio_hw/tone_test.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kFieldNetRoute = 0x11507;        // network: audio route mode with the tone sends
constexpr uint32_t kFieldNetTonePlan = 0x11524;     // network: its record of table 0x135
constexpr uint32_t kFieldTonePlanExempt = 0x13503;  // table 0x135: time-out exemption option
constexpr uint32_t kHwResourceTail = 2;
constexpr uint32_t kAudioHoldRx = 2;
constexpr uint32_t kHangLimitMs = 7999;  // a hang further ahead ends at once
constexpr uint32_t kQueueEntries = 32;   // one per kind bit
constexpr uint32_t kTypes = 4;

// Hang time after an activity of each kind ends.
constexpr uint32_t kHangMs[16] = {8000, 2000, 2000, 8000, 8000, 8000, 8000, 8000,
                                  8000, 8000, 8000, 8000, 8000, 1500, 8000, 0};

enum : uint32_t { kIdle = 0, kDeciding = 1, kFinishing = 2, kPending = 3 };
enum : uint32_t { kQueueIdle = 0, kQueueRunning = 1, kQueueDraining = 2, kQueueCollecting = 3 };
enum : uint32_t {
  kPhaseIdle = 0,
  kPhaseKeying = 1,
  kPhaseTransmitting = 2,
  kPhasePass = 3,
  kPhaseInterrupted = 4,
  kPhaseEnding = 5,
  kPhaseEndingAgain = 6,
};

struct Client {
  uint8_t used;
  uint32_t code;
  const ConvClientOps* ops;
};

struct Slot {
  ConvRequest request;  // the request that started it (its kind and client words)
  uint32_t kind;
  uint8_t active;
  uint8_t held;           // start held back (the subaudible tail)
  uint8_t start_pending;  // its start event has not run yet
  uint8_t start_scheduled;
  uint8_t exempt;  // time-out exempt
  uint8_t flag_b;
  uint8_t flag_c;
  uint16_t start_delay_ms;
  uint16_t end_delay_ms;
  SwTimer* timer;
  uint16_t timer_msg;  // 0x1003 or 0x1004: what the running timer sends
};

struct Queued {
  ConvRequest request;
  ConvCompletionFn done;
  uint32_t argument;
};

struct Layer {
  Client clients[CP_CONV_CLIENTS];
  Slot slots[kTypes];  // index type - 1
  uint32_t request_state;
  uint32_t queue_phase;
  uint32_t phase;
  uint32_t refusal;
  ConvRequest current;
  ConvCompletionFn current_done;
  uint32_t current_argument;
  ConvFailureFn failure;
  ConvHookFn notify_cb;
  ConvHookFn start_hook;
  ConvHookFn tx_started_hook;
  uint32_t queued_mask;
  Queued queue[kQueueEntries];
  uint32_t queue_head;
  uint32_t queue_count;
  uint32_t hang_deadline_ms;
  uint8_t hang_set;
  uint8_t hang_waiting;
  uint8_t hang_done;
  uint8_t tail_done;  // the subaudible tail ran (or was asked for) in this keying
  uint8_t resource_held;
  uint8_t bulk_end;  // ending several activities: one pass afterwards
  uint8_t exempt_option;
  uint8_t alert_switch;
  uint8_t service_blocked;
  uint8_t alert_blocked;
  uint8_t abort_waiting;  // an abort found the layer busy: 0x0C0D once it is idle
  SwTimer* hang_timer;
};
Layer g;

uint32_t NowMs() { return static_cast<uint32_t>(sys_NowUs() / 1000); }

Slot& SlotOf(uint32_t type) { return g.slots[type - 1]; }
bool TypeValid(uint32_t type) { return type >= 1 && type <= kTypes; }
uint32_t KindBit(uint32_t kind) { return kind < 32 ? 1u << kind : 0x80000000u; }

bool AnyActive() {
  for (const Slot& s : g.slots)
    if (s.active != 0) return true;
  return false;
}

bool SubaudibleTxConfigured() {
  return sig_EncoderActive() && cp_SharedStateGet()->ChannelKind != 2 &&
         (sig_TransmitMode() == SIG_MODE_TONE || sig_TransmitMode() == SIG_MODE_CODE);
}
uint32_t TailKind() { return sig_TransmitMode() == SIG_MODE_TONE ? 11 : 12; }

// ---- Clients ----------------------------------------------------------------

// Calls one operation of the request's client. The entry is freed after the
// last report of a request (free set), once the client's call has returned:
// requesters register a new entry per request, and nothing else frees them.
void Tell(const ConvRequest& r, uint32_t op, uint32_t value, bool free) {
  const uint32_t index = r.client;
  if (index >= CP_CONV_CLIENTS || g.clients[index].used == 0) return;
  const Client& c = g.clients[index];
  ConvClientFn fn = nullptr;
  if (c.ops != nullptr) {
    switch (op) {
      case 0:
        fn = c.ops->refused;
        break;
      case 1:
        fn = c.ops->started;
        break;
      case 2:
        fn = c.ops->ended;
        break;
      default:
        fn = c.ops->flushed;
        break;
    }
  }
  if (fn != nullptr) fn(&r, index, c.code, value);
  if (free) cp_ConvClientFree(index);
}

void Complete(ConvCompletionFn done, uint32_t result) {
  if (done != nullptr) done(result);
}

// A request refused without a decision (collision): slot 0, listener, 0.
void RefuseAtOnce(const ConvRequest& r, ConvCompletionFn done, uint32_t bits) {
  Tell(r, 0, bits, true);
  if (g.failure != nullptr) g.failure(&r, bits);
  Complete(done, 0);
}

// ---- Messages ----------------------------------------------------------------

void SendCp(uint16_t id) { sys_SendEvent(TASK_CP, id, 0); }

void SendTypeEvent(uint16_t id, uint32_t type) { sys_SendEvent(TASK_CP, id, static_cast<uint8_t>(type)); }

// Slot timers run in timer context and only post the event of their type.
void SlotTimerExpired(uint32_t* arg) {
  const uint32_t type = *arg;
  if (!TypeValid(type)) return;
  SendTypeEvent(SlotOf(type).timer_msg, type);
}

void StopSlotTimer(Slot& s) {
  if (s.timer != nullptr && sys_TimerIsRunning(s.timer) != 0) (void)sys_TimerStop(s.timer);
}

// The event after delay ms, or at once.
void ScheduleEvent(uint32_t type, uint16_t id, uint32_t delay_ms) {
  Slot& s = SlotOf(type);
  if (delay_ms == 0) {
    SendTypeEvent(id, type);
    return;
  }
  if (s.timer == nullptr) s.timer = sys_TimerCreateArg(SlotTimerExpired, type);
  StopSlotTimer(s);
  s.timer_msg = id;
  sys_TimerStart(s.timer, delay_ms);
}

void ScheduleStart(uint32_t type) {
  Slot& s = SlotOf(type);
  s.start_scheduled = 1;
  ScheduleEvent(type, CP_MSG_CONV_ACTIVITY_START, s.start_delay_ms);
}

// ---- Codeplug --------------------------------------------------------------

bool PendingNetwork(uint16_t* network) { return cp_PendingChannelGet(network) != 0 && *network != 0xFFFF; }

uint32_t NetworkFlag(uint32_t field) {
  uint16_t network = 0;
  if (!PendingNetwork(&network)) return 0;
  return db_ReadField(nullptr, field, network, 0, 1, 0, 0);
}

// The pending channel's exemption options: its tone plan record's option.
void ApplyExemptOptions() {
  uint16_t network = 0;
  if (!PendingNetwork(&network)) {
    g.exempt_option = 0;
    return;
  }
  const uint32_t plan = db_ReadField(nullptr, kFieldNetTonePlan, network, 0, 16, 0, 0);
  g.exempt_option =
      static_cast<uint8_t>(db_ReadField(nullptr, kFieldTonePlanExempt, static_cast<uint16_t>(plan), 0, 1, 0, 0));
}

// The option byte of the pending channel's service record for a status
// activity's route: record 1 for kind 3, record 0 for kind 8; 0 without it.
uint8_t ServiceRecordRouteOption(uint32_t kind) {
  uint16_t network = 0;
  if (!PendingNetwork(&network)) return 0;
  ChannelServiceRecord records[CP_SERVICE_RECORDS] = {};
  const uint8_t count = cp_ServiceRecordsBuild(network, records);
  const uint32_t index = kind == 3 ? 1 : 0;
  return index < count ? records[index].option : 0;
}

// ---- Transmission phases ---------------------------------------------------

void ResetKeying() {
  g.hang_set = 0;
  g.hang_waiting = 0;
  g.hang_done = 0;
  g.tail_done = 0;
  if (g.hang_timer != nullptr && sys_TimerIsRunning(g.hang_timer) != 0) (void)sys_TimerStop(g.hang_timer);
}

void EnterKeying() {
  g.phase = kPhaseKeying;
  ResetKeying();
  if (g.start_hook != nullptr) g.start_hook();
  if (cp_ConvTxExempt()) ApplyExemptOptions();
  if (cp_CpStateGet() == 3) {
    if (cp_GetActiveChannelMode() == 2) {
      // The Phase 2 link keys by itself: it counts as transmitting at once.
      cp_ConvTxStarted();
    } else {
      p25_LinkResume();
    }
    return;
  }
  cp_ConvTxRequest();
}

void ReleaseResource() {
  g.resource_held = 0;
  cp_HwResourceAcquire(1, kHwResourceTail);
}

void HangEnd() {
  g.phase = kPhaseEnding;
  ReleaseResource();
  if (cp_CpStateGet() == 3) {
    if (cp_GetActiveChannelMode() == 2) {
      p25_Ph2LinkTxEnd();
    } else {
      p25_LinkRestartPost();
    }
    // The channel machine keyed nothing, so no transmission end of its own
    // (0x1005) follows: the layer's ending takes its own, or it would stay
    // busy and refuse every later keying of the link.
    if (!cp_ConvIsTransmitting()) {
      sys_SendEvent(TASK_PERS, CP_EVT_CONV_TX_ENDED, 0);
      SendCp(CP_MSG_CONV_TX_ENDED);
    }
    return;
  }
  cp_ConvTxEnd();
}

void Pass();

void HangOnCp(void*) {
  if (g.hang_waiting == 0) return;
  g.hang_waiting = 0;
  g.hang_done = 1;
  if (g.phase == kPhasePass) Pass();
}
void HangExpired() { sys_PostCallNoArgs(TASK_CP, HangOnCp); }

// Waits until the hang deadline; one further ahead than the limit, or
// already passed, ends the wait at once.
void HangWait() {
  const int32_t ahead = static_cast<int32_t>(g.hang_deadline_ms - NowMs());
  if (g.hang_set == 0 || ahead <= 0 || ahead > static_cast<int32_t>(kHangLimitMs)) {
    g.hang_done = 1;
    Pass();
    return;
  }
  if (g.hang_timer == nullptr) g.hang_timer = sys_TimerCreateFn(HangExpired);
  g.hang_waiting = 1;
  sys_TimerStart(g.hang_timer, static_cast<uint32_t>(ahead));
}

// The activity pass: schedules the starts still pending, starts the
// subaudible tail when it is the last activity, asks for the tail when none
// ran, waits the hang time, then ends the transmission.
void Pass() {
  g.phase = kPhasePass;
  static constexpr uint32_t kOrder[] = {2, 4, 1, 3};
  for (uint32_t type : kOrder) {
    const Slot& s = SlotOf(type);
    if (s.active != 0 && s.start_pending != 0 && s.start_scheduled == 0 && s.held == 0) ScheduleStart(type);
  }
  Slot& tail = SlotOf(1);
  bool others = false;
  for (uint32_t type = 2; type <= kTypes; ++type) others = others || SlotOf(type).active != 0;
  if (!others && tail.active != 0) {
    if (tail.held != 0) {
      tail.held = 0;
      g.resource_held = 1;
      cp_HwResourceAcquire(0, kHwResourceTail);
      SendCp(CP_MSG_CONV_TAIL_START);
    }
    return;
  }
  if (others) return;
  if (g.tail_done == 0 && SubaudibleTxConfigured()) {
    g.tail_done = 1;  // asked for once per keying
    SendCp(CP_MSG_CONV_TAIL_REQUEST);
    return;
  }
  if (g.hang_waiting != 0) return;
  if (g.hang_done == 0) {
    HangWait();
    return;
  }
  HangEnd();
}

// After an activity ended: the pass runs in the transmitting phases.
void AfterEnd() {
  if (g.bulk_end != 0) return;
  if (g.phase == kPhaseTransmitting || g.phase == kPhasePass) Pass();
}

// ---- Activities -------------------------------------------------------------

uint32_t TypeOfKind(uint32_t kind) {
  if (kind == 11 || kind == 12) return 1;
  if (kind == 13) return 4;
  if (kind == 0) {
    // Kind 0 runs in slot 2 (a transmission) or slot 3 (a test).
    if (SlotOf(2).active != 0 && SlotOf(2).kind == 0) return 2;
    if (SlotOf(3).active != 0) return 3;
    return 2;
  }
  return 2;
}

void TailDone(uint32_t, uint32_t) {
  const Slot& tail = SlotOf(1);
  if (tail.active != 0) cp_ConvActivityEnd(tail.kind, true);
}

void RunStartAction(uint32_t type, uint32_t kind) {
  switch (type) {
    case 1:
      sig_EncoderEnd(TailDone);
      return;
    case 3:
      return;
    case 4:
      if (SlotOf(2).active == 0) cp_HwResourceAcquire(1, kHwResourceTail);
      return;
    default:
      break;
  }
  switch (kind) {
    case 1:
      cp_RadioOwnerTxStart();
      return;
    case 3:
    case 8:
      if (pers_StatusRecordReports(kind == 3 ? 1 : 0) != 0) {
        if (ServiceRecordRouteOption(kind) != 0) cp_AudioRouteModeStart(1);
        cp_AudioRouteModeMark();
      } else {
        log_Error(CP_LOG_CONV_ROUTE_STATE, HAL_HERE(), kind, 0);
      }
      return;
    case 5:
      sig_SeqTxStart();
      return;
    case 6:
      if (NetworkFlag(kFieldNetRoute) != 0) cp_AudioRouteModeStart(2);
      cp_SeqToneSendStart();
      return;
    case 7:
      if (sig_ToneTestEncoderStart()) {
        if (NetworkFlag(kFieldNetRoute) != 0) cp_AudioRouteModeStart(0);
        cp_AudioRouteModeMark();
      }
      return;
    case 14:
      cp_SibtModemBurstStart();
      if (cp_SibtModemNetworkFlagGet() != 0) cp_AudioRouteModeStart(0);
      return;
    case 2:
    case 11:
    case 12:
    case 13:
      log_Error(CP_LOG_CONV_ACTIVITY_KIND, HAL_HERE(), type, kind);
      return;
    default:
      return;  // 0, 4, 9, 10, 15: nothing at the start
  }
}

void RunEndAction(uint32_t type, uint32_t kind) {
  switch (type) {
    case 1:
      sig_EncoderRoutesOff();
      return;
    case 3:
      if (kind != 0) SYS_FATAL(kind, 0);
      return;
    case 4:
      return;  // the hang time only
    default:
      break;
  }
  switch (kind) {
    case 1:
    case 2:
      cp_RadioOwnerTxStop();
      return;
    case 3:
    case 8:
    case 10:
      pers_StatusRecordsUpdate(kind);
      return;
    case 4:
      pers_StatusRecordsUpdate(kind);
      cp_Subtype2Release();
      return;
    case 9:
      pers_StatusRecordsUpdate(kind);
      cp_ProfileHoldTimerStart();
      return;
    case 5:
      sig_SeqTxStop();
      return;
    case 6:
      cp_SeqToneSendStop();
      return;
    case 7:
      sig_ToneTestEncoderAbort();
      return;
    case 14:
      cp_SibtModemBurstStop();
      return;
    case 11:
    case 12:
    case 13:
      SYS_FATAL(kind, 0);
    default:
      return;  // 0 and 15
  }
}

void ResetSlot(Slot& s) {
  StopSlotTimer(s);
  SwTimer* timer = s.timer;
  s = Slot{};
  s.timer = timer;
  s.request.client = CP_CONV_CLIENT_NONE;
}

// The end of an activity: its end action, the hang deadline, its client.
void EndNow(uint32_t type) {
  Slot& s = SlotOf(type);
  if (s.active == 0) return;
  StopSlotTimer(s);
  const uint32_t kind = s.kind;
  const ConvRequest request = s.request;
  if (type == 1) g.tail_done = 1;
  RunEndAction(type, kind);
  const uint32_t deadline = NowMs() + kHangMs[kind & 15];
  if (g.hang_set == 0 || static_cast<int32_t>(deadline - g.hang_deadline_ms) > 0) g.hang_deadline_ms = deadline;
  g.hang_set = 1;
  ResetSlot(s);
  Tell(request, 2, 0, true);
  AfterEnd();
}

// Ends the activity of a type: one still in its start phase is reset and
// its client told at once (no end action, no hang); otherwise the end event
// follows after the end delay, or the end runs now when immediate.
void EndType(uint32_t type, bool immediate) {
  Slot& s = SlotOf(type);
  if (s.active == 0) return;
  if (s.start_pending != 0) {
    const ConvRequest request = s.request;
    ResetSlot(s);
    Tell(request, 2, 0, true);
    AfterEnd();
    return;
  }
  if (!immediate) {
    ScheduleEvent(type, CP_MSG_CONV_ACTIVITY_END, s.end_delay_ms);
    return;
  }
  EndNow(type);
}

// Takes the slot of a started request; its start waits for the transmitter.
void ActivityStart(const ConvRequest& r) {
  Slot& s = SlotOf(r.type);
  if (r.type == 2 && SlotOf(4).active != 0) cp_AudioRouteModeStop();
  StopSlotTimer(s);
  s.request = r;
  s.kind = r.activity_kind;
  s.active = 1;
  s.held = 0;
  s.start_pending = 1;
  s.start_scheduled = 0;
  s.flag_b = r.flag_b;
  s.flag_c = r.flag_c;
  s.start_delay_ms = r.start_delay_ms;
  s.end_delay_ms = r.end_delay_ms;
  // A new activity holds the transmitter: a hang wait in progress is over.
  if (g.hang_waiting != 0) {
    g.hang_waiting = 0;
    (void)sys_TimerStop(g.hang_timer);
  }
  g.hang_done = 0;
  switch (g.phase) {
    case kPhaseIdle:
      EnterKeying();
      break;
    case kPhaseTransmitting:
    case kPhasePass:
      ScheduleStart(r.type);
      break;
    case kPhaseEnding:
    case kPhaseInterrupted:
      g.phase = kPhaseEndingAgain;  // keyed again when the transmission's end arrives
      break;
    default:
      break;  // keying: the transmit-started step schedules it
  }
}

// The subaudible tail: slot 1, its start held until it is the last activity.
void TakeTail() {
  Slot& s = SlotOf(1);
  if (s.active != 0) return;
  ResetSlot(s);
  s.kind = TailKind();
  s.request.type = 1;
  s.request.activity_kind = s.kind;
  s.active = 1;
  s.held = 1;
  s.start_pending = 1;
}

// ---- Decisions --------------------------------------------------------------

void Outcome(bool accepted) {
  g.request_state = kFinishing;
  const ConvRequest request = g.current;
  const ConvCompletionFn done = g.current_done;
  if (accepted) {
    Tell(request, 1, 0, false);
    ActivityStart(request);
  } else {
    const uint32_t bits = cp_ConvRefusalTake();
    Tell(request, 0, bits, true);
    if (g.failure != nullptr) g.failure(&request, bits);
  }
  Complete(done, accepted ? 1 : 0);
  g.current = ConvRequest{};
  g.current.client = CP_CONV_CLIENT_NONE;
  g.current_done = nullptr;
  g.request_state = kIdle;
}

// Refusal bits of permission answers 1..4.
uint32_t AnswerBits(uint32_t answer) {
  switch (answer) {
    case 1:
      return CP_REFUSE_PERMIT_1;
    case 2:
      return CP_REFUSE_PERMIT_2;
    case 3:
      return CP_REFUSE_PERMIT_3;
    case 4:
      return CP_REFUSE_PERMIT_4;
    default:
      return 0;
  }
}

// Steps 2-8 of a decision: the first failing one gives its bits.
uint32_t Checks(const ConvRequest& r) {
  const bool inhibited = io_IsInhibited();
  if (r.kind <= 7 && (inhibited || cfg_GetOverrideFlag() != 0)) return CP_REFUSE_INHIBIT;
  if (r.kind == 9 && inhibited) return CP_REFUSE_INHIBIT;
  if (!TypeValid(r.type)) {
    log_Error(CP_LOG_CONV_ACTIVITY_TYPE, HAL_HERE(), r.type, 0);
    return CP_REFUSE_SLOT;
  }
  const Slot& s = SlotOf(r.type);
  if ((s.active != 0 && s.held == 0) || SlotOf(3).active != 0) return CP_REFUSE_SLOT;
  cp_ConvRefusalClear(CP_REFUSE_PERMIT_2 | CP_REFUSE_PERMIT_1 | CP_REFUSE_PERMIT_3 | CP_REFUSE_PERMIT_4 |
                      CP_REFUSE_NO_TX_FREQ | CP_REFUSE_TX_CLIENT);
  if (!cp_IsChannelLinkRunning()) return CP_REFUSE_LINK;
  if (!cp_HasTxFrequency()) return CP_REFUSE_NO_TX_FREQ;
  if (!iotxrx_TxClientValid(cp_GetTxClientHandle())) return CP_REFUSE_TX_CLIENT;
  // Bits set between requests (notify, client results) fail it here too,
  // like the hardware inhibit; the refusal takes them.
  if (iotxrx_TxDisabled()) cp_ConvRefusalSet(CP_REFUSE_SYNTH);
  return g.refusal & (CP_REFUSE_TX_STATUS | CP_REFUSE_SYNTH | CP_REFUSE_CLIENT_2);
}

}  // namespace

// ---- Requests ---------------------------------------------------------------

void cp_ConvRequestDecide(const ConvRequest* request, ConvCompletionFn done, uint32_t argument) {
  if (g.request_state != kIdle) {
    if (g.request_state <= kPending) log_Error(CP_LOG_CONV_STATE, HAL_HERE(), g.request_state, request->kind);
    return;
  }
  g.request_state = kDeciding;
  g.current = *request;
  g.current_done = done;
  g.current_argument = argument;
  const uint32_t bits = Checks(g.current);
  if (bits != 0) {
    cp_ConvRefusalSet(bits);
    Outcome(false);
    return;
  }
  const ChannelTxPermitFn check = cp_GetTxPermitCheck();
  if (cp_ConvIsBusy() != 0 || check == nullptr) {
    Outcome(true);
    return;
  }
  const uint8_t wait = g.current.no_check != 0 ? 0 : 1;
  const TxPermissionRequest block{cp_GetTxParam(), g.current.kind, wait, 1, static_cast<uint8_t>(1 - wait)};
  const uint32_t answer = check(block);
  if (answer == 0) {
    Outcome(true);
    return;
  }
  const uint32_t refuse = AnswerBits(answer);
  if (refuse != 0) {
    cp_ConvRefusalSet(refuse);
    Outcome(false);
    return;
  }
  if (g.current.no_check != 0) {
    // Told not to wait, the check never answers later: decide now by its own
    // time-out rule (check kind 2 refuses as busy, others are permitted).
    if (block.kind == 2) {
      cp_ConvRefusalSet(CP_REFUSE_PERMIT_1);
      Outcome(false);
    } else {
      Outcome(true);
    }
    return;
  }
  g.request_state = kPending;
}

namespace {

void Enqueue(const ConvRequest& r, ConvCompletionFn done, uint32_t argument) {
  const uint32_t bit = KindBit(r.kind);
  if (((g.queued_mask | KindBit(g.current.kind)) & bit) != 0 || g.queue_count == kQueueEntries) {
    RefuseAtOnce(r, done, CP_REFUSE_SLOT);
    return;
  }
  g.queue[(g.queue_head + g.queue_count) % kQueueEntries] = {r, done, argument};
  g.queue_count++;
  g.queued_mask |= bit;
}

bool Dequeue(Queued* out) {
  if (g.queue_count == 0) return false;
  *out = g.queue[g.queue_head];
  g.queue_head = (g.queue_head + 1) % kQueueEntries;
  g.queue_count--;
  g.queued_mask &= ~KindBit(out->request.kind);
  return true;
}

void Drain(void*) {
  if (g.queue_phase != kQueueIdle && g.queue_phase != kQueueCollecting) return;
  g.queue_phase = kQueueDraining;
  Queued q{};
  while (g.request_state != kPending && Dequeue(&q)) cp_ConvRequestDecide(&q.request, q.done, q.argument);
  g.queue_phase = g.request_state == kPending ? kQueueCollecting : kQueueIdle;
}

// Flushes every queued request: the client's operation (1 or 3), then the
// completion with 0; the entry is freed.
void FlushQueue(uint32_t op) {
  Queued q{};
  while (Dequeue(&q)) {
    Tell(q.request, op, 0, true);
    Complete(q.done, 0);
  }
}

// Ends the current request before its outcome: the client's operations, the
// completion with 0, and the channel's end notification.
void EndCurrent(uint32_t second_op) {
  if (g.request_state != kDeciding && g.request_state != kPending) return;
  const ConvRequest request = g.current;
  const ConvCompletionFn done = g.current_done;
  g.current = ConvRequest{};
  g.current.client = CP_CONV_CLIENT_NONE;
  g.current_done = nullptr;
  g.request_state = kIdle;
  Tell(request, 1, 0, false);
  Tell(request, second_op, 0, true);
  Complete(done, 0);
  const ChannelTxEndFn end = cp_GetTxEndNotify();
  if (end != nullptr) end();
}

// Ends the active activities of the types given, in order, at once; one pass
// afterwards unless the phase forbids it.
void EndTypes(const uint32_t* types, uint32_t n) {
  g.bulk_end = 1;
  for (uint32_t i = 0; i < n; ++i) EndType(types[i], true);
  g.bulk_end = 0;
  AfterEnd();
}

// The transmit-interrupted step, while keying, transmitting or in the pass
// (an interruption while transmitting must end the activities too); dekey:
// the caller is not the channel machine, which de-keys by itself after a
// transmit completion code 2.
void Interrupt(bool dekey) {
  if (g.phase != kPhaseKeying && g.phase != kPhaseTransmitting && g.phase != kPhasePass) return;
  g.phase = kPhaseInterrupted;
  cp_SessionClientsInterrupted();
  FlushQueue(3);
  static constexpr uint32_t kOrder[] = {3, 2, 4, 1};
  EndTypes(kOrder, 4);
  // Keying or keyed: the transmitter goes off (its end brings 0x1005).
  const uint32_t code = cp_ConvStateCode();
  if (dekey && cp_CpStateGet() != 3 && (code == 2 || code == 3)) cp_ConvTxEnd();
}

void NotifyCallOnCp(void* args) {
  ConvHookFn fn = nullptr;
  std::memcpy(&fn, args, sizeof fn);
  g.notify_cb = fn;
}

void PermissionOnCp(void* args) {
  uint32_t answer = 0;
  std::memcpy(&answer, args, sizeof answer);
  cp_ConvPermissionResult(answer);
}

void StartOwn(const ConvRequest* request, ConvCompletionFn done, uint32_t argument) {
  if (g.queue_phase == kQueueIdle && g.request_state != kPending) {
    g.queue_phase = kQueueRunning;
    cp_ConvRequestDecide(request, done, argument);
    if (g.queue_phase == kQueueRunning) g.queue_phase = kQueueIdle;
    return;
  }
  if (g.queue_phase == kQueueIdle || g.queue_phase == kQueueCollecting) {
    Enqueue(*request, done, argument);
    return;
  }
  log_Error(CP_LOG_CONV_REENTRY, HAL_HERE(), g.queue_phase, request->kind);
}

ConvStartFn g_start = StartOwn;

}  // namespace

void cp_ConvOperationStart(const ConvRequest* request, ConvCompletionFn done, uint32_t argument) {
  g_start(request, done, argument);
}

void cp_ConvOperationPost(uint8_t op_byte, uint32_t op_word, uint32_t two, uint32_t five, uint8_t flag28,
                          uint8_t flag27, uint32_t flag_word) {
  cp_ConvRequestReply(op_byte, op_word, two, five, flag28, flag27, flag_word);
}

void cp_ConvOperationEvent(uint32_t event, uint32_t argument) { cp_ConvActivityEnd(event, argument != 0); }

void cp_ConvRequestReply(uint8_t requester, uint32_t handle, uint32_t status, uint32_t code, uint8_t flag_c,
                         uint8_t no_check, uint32_t error) {
  ConvRequest r{};
  r.kind = handle;
  r.client = requester;
  r.type = status;
  r.activity_kind = code;
  r.no_check = no_check;
  r.flag_c = flag_c;
  Tell(r, 0, error, true);
  if (g.failure != nullptr) g.failure(&r, error);
}

void cp_ConvTxPermissionResult(uint32_t answer) {
  void* args = sys_PostCall(TASK_CP, PermissionOnCp, sizeof answer);
  std::memcpy(args, &answer, sizeof answer);
  sys_PostCommit(TASK_CP);
}

void cp_ConvPermissionResult(uint32_t answer) {
  if (g.request_state != kPending) {
    log_Error(CP_LOG_CONV_PERMIT_IDLE, HAL_HERE(), answer, g.request_state);
    return;
  }
  bool accepted = false;
  if (answer == 0) {
    accepted = true;
  } else if (AnswerBits(answer) != 0) {
    cp_ConvRefusalSet(AnswerBits(answer));
  } else if (answer == 5) {
    cp_ConvRefusalSet(CP_REFUSE_PERMIT_5);
    accepted = true;
  } else {
    log_Error(CP_LOG_CONV_PERMIT_ANSWER, HAL_HERE(), answer, g.current.kind);
    return;
  }
  g.request_state = kDeciding;
  if (g.queue_count != 0) sys_PostCallNoArgs(TASK_CP, Drain);
  Outcome(accepted);
}

uint32_t cp_ConvStopByKey(uint32_t client_index) {
  for (uint32_t i = 0; i < g.queue_count; ++i) {
    const uint32_t at = (g.queue_head + i) % kQueueEntries;
    if (g.queue[at].request.client != client_index) continue;
    const Queued q = g.queue[at];
    // Close the gap, keeping the order of the others.
    for (uint32_t j = i; j + 1 < g.queue_count; ++j)
      g.queue[(g.queue_head + j) % kQueueEntries] = g.queue[(g.queue_head + j + 1) % kQueueEntries];
    g.queue_count--;
    g.queued_mask &= ~KindBit(q.request.kind);
    Tell(q.request, 1, 0, true);
    Complete(q.done, 0);
    return 1;
  }
  if ((g.request_state == kDeciding || g.request_state == kPending) && g.current.client == client_index) {
    EndCurrent(2);
    return 1;
  }
  return 0;
}

uint32_t cp_ConvEndByClient(uint32_t client_index) {
  for (uint32_t type = 1; type <= kTypes; ++type) {
    const Slot& s = SlotOf(type);
    if (s.active == 0 || s.request.client != client_index) continue;
    EndType(type, true);
    return 1;
  }
  return 0;
}

// ---- Clients, listener and hooks --------------------------------------------

uint32_t cp_ConvClientRegister(uint32_t code, const ConvClientOps* ops) {
  for (uint32_t i = 0; i < CP_CONV_CLIENTS; ++i) {
    if (g.clients[i].used != 0) continue;
    g.clients[i] = {1, code, ops};
    return i;
  }
  SYS_FATAL(code, 0);
}

uint32_t cp_ConvClientRegisterDefault(const ConvClientOps* ops) {
  return cp_ConvClientRegister(CP_CONV_CODE_NONE, ops);
}

uint32_t cp_ConvClientFind(uint32_t code) {
  for (uint32_t i = 0; i < CP_CONV_CLIENTS; ++i)
    if (g.clients[i].used != 0 && g.clients[i].code == code) return i;
  return CP_CONV_CLIENT_NONE;
}

void cp_ConvClientTell(const ConvRequest* request, uint32_t slot, uint32_t value, bool free) {
  Tell(*request, slot, value, free);
}

void cp_ConvClientFree(uint32_t index) {
  if (index < CP_CONV_CLIENTS) g.clients[index] = Client{};
}

void cp_ConvFailureListenerSet(ConvFailureFn fn) { g.failure = fn; }

void cp_ConvNotifyCallbackSet(ConvHookFn fn) {
  void* args = sys_PostCall(TASK_CP, NotifyCallOnCp, sizeof fn);
  std::memcpy(args, &fn, sizeof fn);
  sys_PostCommit(TASK_CP);
}

void cp_ConvStartHookSet(ConvHookFn fn) { g.start_hook = fn; }
void cp_ConvTxStartedHookSet(ConvHookFn fn) { g.tx_started_hook = fn; }

// ---- Refusal word -------------------------------------------------------------

void cp_ConvRefusalSet(uint32_t bits) { g.refusal |= bits; }
void cp_ConvRefusalClear(uint32_t bits) { g.refusal &= ~bits; }
uint32_t cp_ConvRefusalTake() {
  const uint32_t word = g.refusal;
  g.refusal &= ~0x3FFFFFu;  // bits 0-21
  return word;
}

// ---- Activities ---------------------------------------------------------------

void cp_ConvActivityEnd(uint32_t kind, bool immediate) {
  if (kind > 15) {
    log_Error(CP_LOG_CONV_END_KIND, HAL_HERE(), kind, immediate ? 1 : 0);
    return;
  }
  EndType(TypeOfKind(kind), immediate);
}

bool cp_ConvTxExempt() {
  for (const Slot& s : g.slots)
    if (s.exempt != 0) return true;
  return false;
}

bool cp_ConvActivityActive(uint32_t type) { return TypeValid(type) && SlotOf(type).active != 0; }

uint8_t cp_ConvIsBusy() { return cp_ConvIsTransmitting() || g.phase != kPhaseIdle || AnyActive() ? 1 : 0; }

uint8_t cp_ConvIsEndingOnly() { return g.phase == kPhaseEnding && !AnyActive() ? 1 : 0; }

// ---- Channel mode operations ------------------------------------------------

// An abort that found the layer busy is reported (0x0C0D) once the layer is
// idle, as an abort of an idle layer reports at once; the transmission's
// own end has then sent 0x0C06. The emergency's channel step waits for
// 0x0C0D before it uses the channel, and without it would wait for ever.
// One report per abort however many ends follow.
namespace {
void AbortDoneIfIdle() {
  if (g.abort_waiting == 0 || cp_ConvIsBusy() != 0) return;
  g.abort_waiting = 0;
  sys_SendEvent(TASK_PERS, CP_EVT_CONV_ABORTED, 0);
}
}  // namespace

void cp_ConvAbort() {
  FlushQueue(1);
  EndCurrent(2);
  if (cp_ConvIsBusy() == 0) {
    g.abort_waiting = 0;
    sys_SendEvent(TASK_PERS, CP_EVT_CONV_TX_ENDED, 0);
    sys_SendEvent(TASK_PERS, CP_EVT_CONV_ABORTED, 0);
    return;
  }
  g.abort_waiting = 1;
  static constexpr uint32_t kOrder[] = {2, 4, 3, 1};
  EndTypes(kOrder, 4);
  // The transmission ends with its activities: a hang wait that the ended
  // activities left (1500 ms after a kind-13 request, 2000 ms after kinds 1
  // and 2) is over at once, or the aborted layer would stay busy that long
  // and hold the channel the abort was asked to free.
  if (g.phase == kPhasePass && g.hang_waiting != 0) {
    g.hang_waiting = 0;
    (void)sys_TimerStop(g.hang_timer);
    g.hang_done = 1;
    Pass();
  }
  AbortDoneIfIdle();
}

void cp_ConvRequestRelease() {
  FlushQueue(3);
  EndCurrent(3);
}

void cp_ConvNotify(bool is_current, uint32_t kind, bool flag) {
  switch (kind) {
    case 1:
      if (!flag) {
        iotxrx_AudioHoldRelease(kAudioHoldRx);
      } else if (is_current) {
        iotxrx_AudioHoldAcquire(kAudioHoldRx);
      }
      return;
    case 0:
    case 2: {
      // 2 the transmitter's RF status, 0 the synthesizer notice.
      const uint32_t bit = kind == 2 ? CP_REFUSE_TX_STATUS : CP_REFUSE_SYNTH;
      if (!flag) {
        cp_ConvRefusalClear(bit);
        return;
      }
      cp_ConvRefusalSet(bit);
      if (is_current) Interrupt(true);
      if (kind == 0 && g.notify_cb != nullptr) g.notify_cb();
      return;
    }
    default:
      log_Error(CP_LOG_CONV_NOTIFY_KIND, HAL_HERE(), kind, flag ? 1 : 0);
      return;
  }
}

// Stop record (the body of CP message 0x1806, checked for 8 bytes by the
// route): byte 0 the client code; bytes 4..7 a big-endian word whose bits
// 18-21 name what to end when the client has no request. A session command's
// record (the 8 bytes of its 0x1804: the word, the slot at byte 4, the flags)
// ends that command's activity first.
void cp_ConvStopRequest(const void* record) {
  const uint8_t* b = static_cast<const uint8_t*>(record);
  // A session command's record (its slot at byte 4): the command's request
  // or activity ends at once.
  const uint32_t session = cp_SessionClientFind(b[4]);
  if (session != CP_CONV_CLIENT_NONE) {
    if (cp_ConvStopByKey(session) == 0) (void)cp_ConvEndByClient(session);
    return;
  }
  const uint32_t code = b[0];
  if (code == CP_CONV_CODE_NONE) log_Error(CP_LOG_CONV_STOP_CODE, HAL_HERE(), code, 0);
  const uint32_t index = cp_ConvClientFind(code);
  if (index != CP_CONV_CLIENT_NONE && cp_ConvStopByKey(index) != 0) return;
  const uint32_t kind = (sys_GetBe32(b + 4) >> 18) & 0xF;
  switch (kind) {
    case 2:
      EndType(2, true);
      break;
    case 3:
      EndType(3, true);
      break;
    case 4:
      if (SlotOf(4).active != 0) cp_ConvActivityEnd(13, false);
      break;
    default:
      break;
  }
}

// ---- Transmission steps --------------------------------------------------------

void cp_ConvTxStarted() {
  if (g.phase == kPhaseKeying) g.phase = kPhaseTransmitting;
  cp_SessionClientsOnAir();
  if (g.tx_started_hook != nullptr) g.tx_started_hook();
  // The tail belongs to a keying of this layer, not to one the P25 link makes.
  if (g.phase == kPhaseTransmitting && SubaudibleTxConfigured()) TakeTail();
  static constexpr uint32_t kOrder[] = {2, 4, 1, 3};
  for (uint32_t type : kOrder) {
    const Slot& s = SlotOf(type);
    if (s.active != 0 && s.start_pending != 0 && s.start_scheduled == 0 && s.held == 0) ScheduleStart(type);
  }
  // Every activity may have ended while the transmitter was keying (a short
  // P25 control-channel burst ends before the machine reports transmitting
  // when the CP task runs late): their ends found no pass to run, so the pass
  // runs now and the hang wait and hang end follow. Without it the layer
  // stays transmitting, P25 link control is never told the transmission
  // ended, and its transmit supervision stops the radio 10 s later.
  if (g.phase == kPhaseTransmitting && !AnyActive()) Pass();
}

void cp_ConvTxInterrupted() { Interrupt(false); }

void cp_ConvTxLevelReport(uint8_t flag) {
  alignas(8) uint8_t m[CP_TX_LEVEL_REPORT_BYTES];
  *reinterpret_cast<TaskMessage*>(m) = {CP_TX_LEVEL_REPORT_BYTES, CP_MSG_TX_LEVEL_REPORT, MSG_KIND_PLAIN};
  m[CP_TX_LEVEL_REPORT_AT_LIMIT] = call_TxLevelAtLimit(cp_GetTxLevel()) ? 1 : 0;
  m[CP_TX_LEVEL_REPORT_AT_FLAG] = flag;
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void cp_ConvRequestsReset() {
  for (Slot& s : g.slots) ResetSlot(s);
  g.phase = kPhaseIdle;
  g.refusal = 0;
  g.resource_held = 0;
  g.exempt_option = 0;
  g.abort_waiting = 0;
  ResetKeying();
}

// ---- CP messages -----------------------------------------------------------------

void cp_ConvOnClientResult(uint32_t result) {
  if (result == 0) {
    cp_ConvRefusalClear(CP_REFUSE_TX_STATUS | CP_REFUSE_SYNTH | CP_REFUSE_TX_CLIENT | CP_REFUSE_CLIENT_2);
    return;
  }
  if (result == 1) cp_ConvRefusalSet(CP_REFUSE_SYNTH);
  if (result == 2) cp_ConvRefusalSet(CP_REFUSE_CLIENT_2);
  Interrupt(true);
}

void cp_ConvOnActivityStartEvent(uint8_t type) {
  if (!TypeValid(type)) {
    log_Error(CP_LOG_CONV_ACTIVITY_TYPE, HAL_HERE(), type, 0);
    return;
  }
  Slot& s = SlotOf(type);
  if (s.active == 0 || s.start_pending == 0) return;  // ended meanwhile
  s.start_pending = 0;
  s.start_scheduled = 0;
  RunStartAction(type, s.kind);
}

void cp_ConvOnActivityEndEvent(uint8_t type) {
  if (!TypeValid(type)) {
    log_Error(CP_LOG_CONV_ACTIVITY_TYPE, HAL_HERE(), type, 0);
    return;
  }
  EndNow(type);
  AbortDoneIfIdle();
}

void cp_ConvOnTxEnded() {
  switch (g.phase) {
    case kPhaseEnding:
    case kPhaseInterrupted:
      if (g.resource_held != 0) ReleaseResource();
      g.phase = kPhaseIdle;
      ResetKeying();
      AbortDoneIfIdle();
      return;
    case kPhaseEndingAgain:
      EnterKeying();
      return;
    default:
      return;
  }
}

void cp_ConvOnTailRequest() {
  if (g.phase != kPhasePass || !SubaudibleTxConfigured()) return;  // the transmission moved on
  TakeTail();
  Pass();
}

void cp_ConvOnTailStart() {
  const Slot& s = SlotOf(1);
  if (s.active != 0 && s.start_pending != 0 && s.start_scheduled == 0) ScheduleStart(1);
}

// ---- Read-outs -------------------------------------------------------------------

ConvRequestView cp_ConvRequestView() {
  ConvRequestView v{};
  v.request_state = g.request_state;
  v.queue_phase = g.queue_phase;
  v.phase = g.phase;
  v.refusal = g.refusal;
  v.queued = g.queue_count;
  v.hang_deadline_ms = g.hang_deadline_ms;
  for (uint32_t i = 0; i < kTypes; ++i) {
    v.slot_active[i] = g.slots[i].active;
    v.slot_started[i] = g.slots[i].start_pending;
    v.slot_kind[i] = g.slots[i].kind;
  }
  v.tail_done = g.tail_done;
  for (const Client& c : g.clients) v.clients_used += c.used;
  v.exempt_option = g.exempt_option;
  return v;
}

// The timers went with the previous machine's heap: nothing to delete.
// A session command (0x1804) the active mode does not take runs as a request
// of this layer {kind = the command word, client = an entry registered with
// the request slot as its code, activity type 2, kind 0, no delays, no-check
// = flags bit 6}: its client answers the PERS task's request slot (see
// session_answers.h); one too short to carry its flags is refused. (Type 4,
// the P25 link's channel access, would take the link's audio path on an
// analog channel.)
// An operation set given back (0x1008: event at 8, client handle at 12): the
// client's request is stopped, or the activity it started (a keyed
// transmission) ended, and its entry freed, so the transmitter and the ten
// entries come back whatever the owner did with them. A handle beyond the
// entries is logged.
void cp_ConvRequestMessage(TaskMessage* m) {
  constexpr uint32_t kSessionType = 2;
  constexpr uint32_t kSessionKind = 0;
  constexpr uint32_t kWordAt = sizeof(TaskMessage);
  constexpr uint32_t kCodeAt = kWordAt + 4;
  constexpr uint32_t kFlagsAt = kCodeAt + 1;
  constexpr uint8_t kNoCheckFlag = 0x40;
  if (m->id == CP_MSG_SESSION_COMMAND && m->size > kFlagsAt) {
    // The command runs as a voice transmission (type 2, kind 0) whose client
    // answers the command's request slot; its stop record (0x1806) names the
    // slot and ends it.
    const auto* b = reinterpret_cast<const uint8_t*>(m);
    ConvRequest r{};
    r.kind = sys_GetBe32(b + kWordAt);
    r.client = static_cast<uint8_t>(cp_SessionClientRegister(b[kCodeAt]));
    r.type = kSessionType;
    r.activity_kind = kSessionKind;
    r.no_check = (b[kFlagsAt] & kNoCheckFlag) != 0 ? 1 : 0;
    cp_ConvOperationStart(&r, nullptr, 0);
  } else if (m->id == CP_MSG_SESSION_COMMAND && m->size > kCodeAt) {
    cp_RefuseSessionCommand(reinterpret_cast<const uint8_t*>(m)[kCodeAt]);
  }
  if (m->id == CP_MSG_CONV_PERMIT_RESULT) {
    const uint32_t handle = m->size > CP_OPS_RELEASE_AT_HANDLE
                                ? reinterpret_cast<const uint8_t*>(m)[CP_OPS_RELEASE_AT_HANDLE]
                                : CP_CONV_CLIENT_NONE;
    if (handle >= CP_CONV_CLIENTS) {
      log_Error(CP_LOG_CONV_GIVE_BACK, HAL_HERE(), handle, m->size);
      return;
    }
    if (cp_ConvStopByKey(handle) == 0) (void)cp_ConvEndByClient(handle);
    cp_ConvClientFree(handle);
  }
}

void cp_ConvAlertSwitch(uint32_t on) {
  sys_PostValue(TASK_CP, [](void* args) { g.alert_switch = sys_ValueOf<uint32_t>(args) != 0 ? 1 : 0; }, on);
}
uint8_t cp_ConvAlertSwitchGet() { return g.alert_switch; }
uint8_t cp_ChannelServiceBlocked() { return g.service_blocked; }
uint8_t cp_AlertBlocked() { return g.alert_blocked; }

void cp_ConvRequestsTestReset() {
  g = Layer{};
  g.current.client = CP_CONV_CLIENT_NONE;
  for (Slot& s : g.slots) s.request.client = CP_CONV_CLIENT_NONE;
}

void cp_ConvTestSetPhase(uint32_t phase) { g.phase = phase; }

void cp_ConvTestSetExempt(uint32_t type, bool on) {
  if (TypeValid(type)) SlotOf(type).exempt = on ? 1 : 0;
}

ConvStartFn cp_ConvStartOwn() { return StartOwn; }

ConvStartFn cp_ConvStartTestSet(ConvStartFn start) { return sys_HookSet(g_start, start, StartOwn); }
