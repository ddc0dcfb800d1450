#include "trunking/unit_monitor.h"

#include <cstring>

#include "calls/channel_selection.h"
#include "core/fault_log.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "cp/channel/tx_timeout.h"
#include "cp/netscan/net_scan_queries.h"
#include "drivers/radio_inhibit.h"
#include "keymgmt/kmm_key_refs.h"
#include "pers/pers_post.h"
#include "pers/pers_task_services.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_network.h"
#include "trunking/group_crypto_state.h"
#include "trunking/isp_builders.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/selected_group.h"
#include "trunking/trk_config.h"
#include "trunking/trk_event_bus.h"
#include "trunking/scan_queries.h"
#include "trunking/unit_services_send.h"

namespace {

// Network fields read here.
constexpr uint32_t kFieldMonitorCommands = 0x1155A;  // commands 29 and 30 answered
constexpr uint32_t kFieldMonitorSeconds = 0x1155B;   // seconds per multiplier step (16 bits)
constexpr uint32_t kFieldClearRefused = 0x11579;     // a clear monitor of a variant command is refused

constexpr uint32_t kEventCommand = 29;
constexpr uint32_t kEventCommandVariant = 30;
constexpr uint32_t kEventAnswer = 32;
constexpr uint16_t kOwnNone = 64;
constexpr uint16_t kOwnPending = 29;
constexpr uint8_t kNoSlot = 0xFF;
constexpr uint32_t kAllServices = 0xFFFFFFFF;
constexpr uint32_t kServiceEnded = 5;
constexpr uint32_t kReplyGranted = 2;
constexpr uint32_t kReplyNoChange = 4;
constexpr uint32_t kReplyEnded = 5;
// Key reference look-up of the monitor's key: type 1, class 3 (no keyset rule).
constexpr uint32_t kKeyType = 1;
constexpr uint32_t kKeyClass = 3;
// Winner priorities during which an announced monitor waits to stop.
constexpr uint32_t kBusyPriorityA = 12;
constexpr uint32_t kBusyPriorityB = 17;

// A service request the arbiter handed over while the monitor ran.
struct QueuedRequest {
  ServiceResultFn callback;
  uint32_t argument;
  uint8_t pending;
};

struct RumState {
  uint32_t state = RUM_IDLE;
  uint32_t monitorUnit = 0;
  Suid commander{};
  uint8_t ackVariant = 0;
  uint8_t callStarted = 0;
  uint8_t announce = 0;
  uint8_t inTrunkedService = 0;
  uint8_t groupCommand = 0;
  uint8_t awaitAffiliation = 0;
  uint8_t reaffiliated = 0;
  uint8_t listenerSlot = kNoSlot;
  uint32_t txTimeMs = 0;
  uint16_t ownRequestKind = kOwnNone;
  int32_t arbiterHandler = -1;
  uint32_t ackHandle = 0;
  uint32_t arbiterArg = 0;
  Sgid commandedGroup{};
  Sgid savedGroup{};
  uint8_t busyAtStart = 0;
  uint16_t keyRef = 0;
  UnitResultFn resultFn = nullptr;
  uint32_t ownHandle = 0;
  QueuedRequest queued[RUM_QUEUED_MAX]{};
  uint32_t queuedCount = 0;
  TrkDeferredFn deferred[RUM_DEFERRED_MAX]{};
  uint32_t deferredCount = 0;
  SwTimer* stepTimer = nullptr;
  SwTimer* mainTimer = nullptr;
  SwTimer* stopTimer = nullptr;
  SwStartCount stepStarts{};
  SwStartCount mainStarts{};
  SwStartCount stopStarts{};
  uint16_t eventHandle = 0;
  bool commandsSubscribed = false;
};
RumState s;

void MainTimerEvent();
void StepTimerEvent();
void StopStep();
void Finish();
void OnRegistrationReport(uint32_t kind);

uint32_t U32(const TrkEvent* e, uint32_t at) { return trk_EvU32(e, at); }
uint16_t U16(const TrkEvent* e, uint32_t at) { return trk_EvU16(e, at); }
uint8_t U8(const TrkEvent* e, uint32_t at) { return trk_EvU8(e, at); }

bool Individual() { return s.groupCommand == 0; }

/// Timers (expiries only post; a stale one is dropped) ///

template <SwStartCount RumState::*Starts, void (*Handler)()>
void Posted(void* args) {
  uint32_t posted = 0;
  std::memcpy(&posted, args, sizeof posted);
  if (sys_StartCountCurrent(&(s.*Starts), posted)) Handler();
}

template <SwStartCount RumState::*Starts, void (*Handler)()>
void Expired() {
  const uint32_t now = sys_StartCountNow(&(s.*Starts));
  void* args = sys_PostCall(TASK_PERS, Posted<Starts, Handler>, sizeof now);
  std::memcpy(args, &now, sizeof now);
  sys_PostCommit(TASK_PERS);
}

void Start(SwTimer** timer, SwStartCount* starts, SwTimerFn expired, uint32_t ms) {
  if (*timer == nullptr) *timer = sys_TimerCreateFn(expired);
  sys_StartCountBump(starts);
  sys_TimerStart(*timer, ms);
}
void StartStep(uint32_t ms) { Start(&s.stepTimer, &s.stepStarts, Expired<&RumState::stepStarts, StepTimerEvent>, ms); }
void StartMain(uint32_t ms) { Start(&s.mainTimer, &s.mainStarts, Expired<&RumState::mainStarts, MainTimerEvent>, ms); }
void StartStop(uint32_t ms) { Start(&s.stopTimer, &s.stopStarts, Expired<&RumState::stopStarts, StopStep>, ms); }

void Stop(SwTimer* timer, SwStartCount* starts) {
  sys_StartCountBump(starts);
  if (timer != nullptr) sys_TimerStop(timer);
}

void Delete(SwTimer** timer, SwStartCount* starts) {
  sys_StartCountBump(starts);
  if (*timer != nullptr) sys_TimerDelete(timer);
  *timer = nullptr;
}

/// Requests ///

// The acknowledgement of a command to the commanding unit (service type 29
// for variant 0, else 30); priority 19.
uint32_t Acknowledge(uint8_t variant, IspDoneFn done) {
  const Suid party = {s.monitorUnit, s.commander.systemId, s.commander.wacnId};
  const uint8_t service = static_cast<uint8_t>(variant == 0 ? kEventCommand : kEventCommandVariant);
  return trk_IspAcknowledge(party, s.monitorUnit, trk_GetActiveUnitId(), service, {0, RUM_PRIORITY, done});
}

void SelectGroup(const Sgid& group) { trk_SelectGroup(&group, 0); }

void SwitchGroups() {
  s.state = RUM_GROUP_SELECT;
  SelectGroup(s.commandedGroup);
}

void ServiceRequestAnswer(ServiceResultFn callback, uint32_t argument) {
  const ServiceResult r = {kServiceEnded, argument};
  callback(&r);
}

/// The transmission ///

void ArbiterReply(const ServiceResult* r);

void EnableHandlerWhileRequested(void*) {
  if (s.state == RUM_TX_REQUESTED && s.arbiterHandler >= 0)
    call_ArbiterEnableHandler(static_cast<uint32_t>(s.arbiterHandler), RUM_PRIORITY);
}

void StartTransmission() {
  if (s.state < RUM_COMMANDED || s.state > RUM_GROUP_SELECT) return;
  s.state = RUM_TX_REQUESTED;
  // A talkgroup change of the call services in progress without a call.
  if (call_IsSelectionBusy() && !call_IsCallActive()) {
    MainTimerEvent();
    return;
  }
  const ServiceRequest event = {ArbiterReply, s.arbiterArg, 1};
  // Set before the request goes out: the hand-off may answer at once.
  s.callStarted = 1;
  if (Individual()) {
    pers_RadioUnitMonitorHandOff(&event);
    return;
  }
  if (s.inTrunkedService == 0) trk_LoadGroupKeySelection(s.commandedGroup.group, 2, 0);
  call_ArbiterRequestService(&event);
  // Enabled after the request is decided (both run in order on this task),
  // so that the request is not offered to this monitor's own handler.
  sys_PostCallNoArgs(TASK_PERS, EnableHandlerWhileRequested);
}

void ArbiterReply(const ServiceResult* r) {
  if (s.state != RUM_TX_REQUESTED) {
    MainTimerEvent();
    return;
  }
  switch (r->value) {
    case kReplyNoChange:
      return;
    case kReplyEnded:
      if (!Individual()) return;
      MainTimerEvent();
      return;
    case kReplyGranted:
      s.state = RUM_TRANSMITTING;
      cp_PostSuppressTxTimeout();
      StartMain(s.txTimeMs);
      return;
    default:
      MainTimerEvent();
      return;
  }
}

// The arbiter offers a service request to this handler while the monitor
// runs: it is kept (answered 5 at Finish) and the monitor gives way.
void ArbiterHandler(const ServiceRequest* request, uint32_t, uint32_t on) {
  if (s.queuedCount < RUM_QUEUED_MAX) {
    s.queued[s.queuedCount++] = {request->callback, request->slot, static_cast<uint8_t>(on)};
  } else {
    log_Error(TRK_LOG_RUM_QUEUE_FULL, HAL_HERE(), request->slot, 0);
    if (on != 0 && request->callback != nullptr) ServiceRequestAnswer(request->callback, request->slot);
  }
  Stop(s.mainTimer, &s.mainStarts);
  Stop(s.stepTimer, &s.stepStarts);
  MainTimerEvent();
}

/// Steps ///

void StepTimerEvent() {
  switch (s.state) {
    case RUM_BUSY_WAIT:
      if (s.awaitAffiliation != 0) {
        SwitchGroups();
      } else {
        StartTransmission();
      }
      return;
    case RUM_COMMANDED:
    case RUM_INDIVIDUAL_SETUP:
    case RUM_GROUP_SELECT:
      StartTransmission();
      return;
    default:
      log_Error(TRK_LOG_RUM_STEP_STATE, HAL_HERE(), s.state, 0);
      return;
  }
}

void Restore() {
  s.state = RUM_RESTORING;
  if (s.reaffiliated != 0) {
    StartMain(RUM_REAFFILIATION_MS);
    SelectGroup(s.savedGroup);
    s.reaffiliated = 0;
    return;
  }
  if (s.inTrunkedService == 0 && s.savedGroup.group != 0 && s.savedGroup.group != s.commandedGroup.group)
    trk_PostSharedDefaultGroup(s.savedGroup.group);
  Finish();
}

void StopStep() {
  if (s.state != RUM_STOPPING) return;
  if (s.announce != 0) {
    const uint32_t winner = call_ArbiterWinnerPriority();
    if (winner == kBusyPriorityA || winner == kBusyPriorityB) {
      StartStop(RUM_STOP_RETRY_MS);
      return;
    }
  }
  if (Individual()) {
    Finish();
  } else if (s.busyAtStart != 0) {
    s.state = RUM_GROUP_RESTORE_WAIT;
    StartMain(RUM_RESTORE_SETTLE_MS);
  } else {
    Restore();
  }
}

// Also the abort of every other path.
void MainTimerEvent() {
  switch (s.state) {
    case RUM_GROUP_RESTORE_WAIT:
      Restore();
      return;
    case RUM_RESTORING:
      Finish();
      return;
    case RUM_IDLE:
    case RUM_STOPPING:
      return;
    default:
      break;
  }
  s.state = RUM_STOPPING;
  cp_PostAllowTxTimeout();
  if (s.callStarted != 0) {
    trk_ResetPendingMode();
  }
  StopStep();
}

void AckDone(const IspResult* r) {
  if (r->handle != s.ackHandle || s.state == RUM_IDLE) return;
  s.ackHandle = 0;
  if (r->status > 1) {
    MainTimerEvent();
    return;
  }
  if (!Individual()) {
    if (s.busyAtStart == 0) {
      if (s.awaitAffiliation != 0) {
        SwitchGroups();
      } else {
        StepTimerEvent();
      }
    } else if (s.state == RUM_COMMANDED) {
      s.state = RUM_BUSY_WAIT;
      StartStep(RUM_BUSY_WAIT_MS);
    }
    return;
  }
  if (s.state == RUM_COMMANDED) {
    s.state = RUM_INDIVIDUAL_SETUP;
    trk_SendUnitCall(s.monitorUnit, 0, 0, 1);
    StartStep(RUM_INDIVIDUAL_SETUP_MS);
  }
}

/// Registration listener ///

void OnRegistrationReport(uint32_t kind) {
  if (s.state != RUM_GROUP_SELECT && s.state != RUM_RESTORING) return;
  if (kind == 0) {
    if (s.state == RUM_GROUP_SELECT) {
      s.reaffiliated = 1;
      StartStep(RUM_AFFILIATED_STEP_MS);
    } else if (s.announce != 0) {
      StartMain(RUM_ANNOUNCED_END_MS);
    } else {
      Finish();
    }
  } else if (kind == 2) {
    if (s.state == RUM_GROUP_SELECT) s.reaffiliated = 1;
    MainTimerEvent();
  }
}

const RegistrationListenerOps kListener = {
    [](uint32_t kind, uint32_t) { OnRegistrationReport(kind); },
    [](uint32_t kind) { OnRegistrationReport(kind); },
    nullptr,
};

/// Finish ///

void Finish() {
  s.state = RUM_IDLE;
  s.ackHandle = 0;
  if (s.listenerSlot != kNoSlot) {
    trk_RemoveRegistrationListener(s.listenerSlot);
    s.listenerSlot = kNoSlot;
  }
  if (s.arbiterHandler >= 0) {
    call_ArbiterDisableHandler(static_cast<uint32_t>(s.arbiterHandler));
    const uint32_t n = s.queuedCount;
    QueuedRequest queued[RUM_QUEUED_MAX];
    std::memcpy(queued, s.queued, sizeof queued);
    s.queuedCount = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (queued[i].pending != 0 && queued[i].callback != nullptr)
        ServiceRequestAnswer(queued[i].callback, queued[i].argument);
  }
  Delete(&s.stepTimer, &s.stepStarts);
  Delete(&s.mainTimer, &s.mainStarts);
  Delete(&s.stopTimer, &s.stopStarts);
  if (s.announce != 0) {
    pers_SendServiceRequest(sys_LocalNodeId(), sys_LocalPortId(), 4, 2, 2);
    s.announce = 0;
  }
  (void)trk_ReapplySelectedGroup();
  s.keyRef = 0;
  // Each kept call-back runs once, in the order they came; one that asks
  // again now finds the monitor idle and runs at once.
  const uint32_t n = s.deferredCount;
  TrkDeferredFn kept[RUM_DEFERRED_MAX];
  std::memcpy(kept, s.deferred, sizeof kept);
  s.deferredCount = 0;
  for (uint32_t i = 0; i < n; ++i) kept[i]();
}

/// Own request ///

void EndOwnRequest(uint32_t result) {
  s.ownRequestKind = kOwnNone;
  trk_CancelServiceRequest(&s.ownHandle);
  const UnitResultFn fn = s.resultFn;
  s.resultFn = nullptr;
  if (fn != nullptr) fn(static_cast<uint8_t>(result));
}

void OwnRequestDone(const IspResult* r) {
  if (r->handle != s.ownHandle || s.ownRequestKind != kOwnPending) return;
  s.ownHandle = 0;
  if (r->status == ISP_STATUS_SENT) {
    if (s.resultFn != nullptr) s.resultFn(USV_RESULT_SENT);
    return;
  }
  EndOwnRequest(USV_RESULT_FAILED);
}

/// Command ///

// While the own request waits, while inhibited and while a monitor runs.
bool Ignored() {
  return s.ownRequestKind == kEventCommand || s.ownRequestKind == kEventCommandVariant || io_IsInhibited() ||
         s.state != RUM_IDLE;
}

}  // namespace

void trk_OnRadioUnitMonitorCommand(const TrkEvent* e) {
  // 1.
  if (Ignored()) return;
  // 2.
  const uint32_t source = U32(e, TRK_EV_SECOND_ADDRESS) & 0xFFFFFF;
  s.monitorUnit = source == trk_GetActiveUnitId() ? U32(e, TRK_EV_TARGET) & 0xFFFFFF : source;
  s.commander = {U32(e, 44) & 0xFFFFFF, U16(e, 48), U32(e, 52)};
  const uint8_t variant = U8(e, 68);
  // 3. The multiplier is two bits: 0xFFFF x 3 x 1000 fits 32 bits.
  uint32_t seconds = U8(e, 40);
  const uint32_t multiplier = U8(e, 41) & 0x3;
  if (seconds == 0 && multiplier != 0)
    seconds = cfg_Read(kFieldMonitorSeconds, trk_GetCurrentNetworkIndex(), 16) * multiplier;
  const uint32_t txTimeMs = seconds * 1000;
  if (txTimeMs == 0) {
    (void)Acknowledge(variant, nullptr);
    return;
  }
  // 4.
  uint16_t keyRef = 0;
  if (variant != 0) {
    const uint8_t algorithm = U8(e, 82);
    if ((algorithm & 0x7F) != 0) {
      uint32_t found = 0;
      if (!kmm_KeyRefFindByAlgKey(&found, algorithm, U16(e, 80), kKeyType, kKeyClass)) {
        (void)Acknowledge(variant, nullptr);
        return;
      }
      uint16_t keyset = 0, alg = 0, storage = 0, keyId = 0;
      kmm_KeyRefFields(found, &keyset, &alg, &storage, &keyId);
      keyRef = storage;
    } else if (cfg_Read(kFieldClearRefused, trk_GetCurrentNetworkIndex(), 1) != 0) {
      (void)Acknowledge(variant, nullptr);
      return;
    }
  }
  // 5.
  s.txTimeMs = txTimeMs;
  s.keyRef = keyRef;
  s.ackVariant = variant;
  s.commandedGroup = {U16(e, 72), U16(e, 74), U32(e, 76)};
  s.groupCommand = s.commandedGroup.group != 0 ? 1 : 0;
  s.announce = U8(e, 42) != 0 ? 1 : 0;
  s.inTrunkedService = pers_IsTrunkedInService() ? 1 : 0;
  s.savedGroup = {};
  s.awaitAffiliation = 0;
  s.reaffiliated = 0;
  s.busyAtStart = 0;
  if (s.listenerSlot != kNoSlot) log_Error(TRK_LOG_RUM_LISTENER_HELD, HAL_HERE(), s.listenerSlot, s.state);
  // 6.
  if (!Individual()) {
    s.savedGroup = trk_GetSelectedSgid();
    if (s.inTrunkedService != 0) {
      if (s.savedGroup.group != s.commandedGroup.group) {
        s.awaitAffiliation = 1;
        if (s.listenerSlot == kNoSlot) s.listenerSlot = static_cast<uint8_t>(trk_AddRegistrationListener(&kListener));
      }
      if (call_IsChannelBusy()) s.busyAtStart = 1;
    }
  }
  // 7.
  if (s.arbiterHandler < 0)
    s.arbiterHandler = static_cast<int32_t>(call_ArbiterAddHandler(ArbiterHandler, 0, kAllServices));
  if (Individual()) call_ArbiterEnableHandler(static_cast<uint32_t>(s.arbiterHandler), RUM_PRIORITY);
  s.state = RUM_COMMANDED;
  // 8.
  if (s.announce != 0) pers_SendServiceRequest(sys_LocalNodeId(), sys_LocalPortId(), 4, 1, 1);
  // 9.
  s.ackHandle = Acknowledge(variant, AckDone);
  StartMain(RUM_ACK_GUARD_MS);
}

void trk_OnRadioUnitMonitorAnswer(const TrkEvent* e) {
  if (U8(e, TRK_EV_RESP_SERVICE) != kEventCommand || s.ownRequestKind != kOwnPending) return;
  EndOwnRequest(USV_RESULT_ACKNOWLEDGED);
}

void trk_RadioUnitMonitorUpdate() {
  if (s.eventHandle == 0) {
    s.eventHandle = trk_EventHandleAlloc();
    trk_EventSubscribe(trk_UnitDefer<trk_OnRadioUnitMonitorAnswer>, kEventAnswer, s.eventHandle);
  }
  const bool wanted = trk_IsUnitServiceFieldEnabled(kFieldMonitorCommands);
  if (wanted != s.commandsSubscribed) {
    if (wanted) {
      trk_EventSubscribe(trk_UnitDefer<trk_OnRadioUnitMonitorCommand>, kEventCommand, s.eventHandle);
      trk_EventSubscribe(trk_UnitDefer<trk_OnRadioUnitMonitorCommand>, kEventCommandVariant, s.eventHandle);
    } else {
      trk_EventUnsubscribe(kEventCommand, s.eventHandle);
      trk_EventUnsubscribe(kEventCommandVariant, s.eventHandle);
    }
    s.commandsSubscribed = wanted;
  }
  s.callStarted = 0;
  s.monitorUnit = 0;
}

void trk_RadioUnitMonitorRequest(uint32_t unit, UnitResultFn resultFn) {
  if (!trk_IsUnitServiceAllowed(4)) {
    if (resultFn != nullptr) resultFn(USV_RESULT_NOT_ALLOWED);
    return;
  }
  trk_CancelServiceRequest(&s.ownHandle);
  s.ownRequestKind = kOwnPending;
  s.resultFn = resultFn;
  s.ownHandle = trk_IspRadioUnitMonitorRequest(unit, RUM_REQUEST_VALUE, {1, RUM_PRIORITY, OwnRequestDone});
}

void trk_RadioUnitMonitorRequestEnd() {
  s.ownRequestKind = kOwnNone;
  s.resultFn = nullptr;
  trk_CancelServiceRequest(&s.ownHandle);
}

void trk_RunDeferredServiceCallback(TrkDeferredFn fn) {
  if (fn == nullptr) return;
  if (s.state == RUM_IDLE) {
    fn();
    return;
  }
  bool kept = false;
  for (uint32_t i = 0; i < s.deferredCount; ++i) kept = kept || s.deferred[i] == fn;
  if (!kept) {
    if (s.deferredCount == RUM_DEFERRED_MAX) {
      log_Error(TRK_LOG_RUM_DEFERRED_FULL, HAL_HERE(), s.state, s.deferredCount);
    } else {
      s.deferred[s.deferredCount++] = fn;
    }
  }
  if (s.state >= RUM_STOPPING) return;
  MainTimerEvent();
}

int32_t trk_RadioUnitMonitorArbiterHandler() { return s.arbiterHandler; }

bool trk_IsRadioUnitMonitorActive() { return s.state != RUM_IDLE; }
bool trk_IsRadioUnitMonitorAnnounced() { return s.state != RUM_IDLE && s.announce != 0; }
uint16_t trk_GetRadioUnitMonitorKeyRef() { return s.keyRef; }

uint8_t trk_IsIndividualMonitorTransmitting() {
  if (!Individual() || (s.state != RUM_INDIVIDUAL_SETUP && s.state != RUM_TX_REQUESTED)) return 0;
  return s.ackVariant;
}

uint8_t trk_GetMonitorGroup(Sgid* out) {
  if (out != nullptr) *out = s.commandedGroup;
  return s.state == RUM_INDIVIDUAL_SETUP || s.state == RUM_TX_REQUESTED ? s.groupCommand : 0;
}

RumTestView trk_RadioUnitMonitorTestView() {
  return {s.state,
          s.monitorUnit,
          s.ackVariant,
          s.callStarted,
          s.announce,
          s.inTrunkedService,
          s.groupCommand,
          s.awaitAffiliation,
          s.reaffiliated,
          s.busyAtStart,
          s.listenerSlot,
          s.txTimeMs,
          s.ownRequestKind,
          s.arbiterHandler,
          s.keyRef,
          s.commandedGroup,
          s.savedGroup,
          s.eventHandle,
          s.commandsSubscribed,
          s.deferredCount,
          s.queuedCount};
}

void trk_RadioUnitMonitorTestSet(const RumTestSetup& setup) {
  s.state = setup.state;
  s.ackVariant = setup.ackVariant;
  s.groupCommand = setup.groupCommand;
  s.announce = setup.announce;
  s.keyRef = setup.keyRef;
}

void trk_RadioUnitMonitorTestMainTimer() { MainTimerEvent(); }

void trk_RadioUnitMonitorPowerUp() { s = RumState{}; }
void trk_RadioUnitMonitorTestReset() { trk_RadioUnitMonitorPowerUp(); }
