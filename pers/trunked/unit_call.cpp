#include "pers/trunked/unit_call.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "calls/call_features.h"
#include "calls/indications.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/node_id.h"
#include "core/state_machine.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "cp/core/shared_state.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_queries.h"
#include "pers/trunked/call_mark.h"
#include "pers/trunked/emergency_mode.h"
#include "pers/trunked/trunked_call_steps.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/end_reason_indication.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/report_hooks.h"
#include "trunking/trk_channel_context.h"
#include "trunking/site_events.h"
#include "trunking/unit_monitor.h"
#include "trunking/trk_event_bus.h"
#include "trunking/trk_traffic_clients.h"
#include "trunking/identity_texts.h"
#include "trunking/selected_group.h"

namespace {

/// Events and the table ///

enum : uint32_t {
  E_CONTINUE = 0,
  E_START = 1,
  E_STOP = 2,
  E_ANSWER_REQUEST = 3,
  E_DENY = 4,
  E_DENY_RETRY = 5,
  E_GRANT_OWN = 7,
  E_GRANT = 8,
  E_GRANT_UPDATE = 9,
  E_VOICE_USER = 10,
  E_REPORT_BUSY = 11,
  E_REPORT_IDLE = 12,
  E_CHANNEL_READY = 13,
  E_CHANNEL_LOST = 14,
  E_REQUESTER = 15,
  E_AUX = 17,
  E_FEATURE_DONE = 18,
  E_SERVICE_DONE = 19,
  E_TIMEOUT = 20,
};

// Trunking event ids.
enum : uint32_t {
  EV_UNIT_GRANT = 4,
  EV_UNIT_ANSWER = 5,
  EV_UNIT_UPDATE = 6,
  EV_QUEUED = 33,
  EV_DENY = 39,
  EV_58 = 58,
  EV_VOICE_USER = 68,
};

constexpr int32_t N = UNIT_CALL_STATES;
constexpr int32_t _ = sm_Ignore(N);   // nothing
constexpr int32_t X = sm_Invalid(N);  // fault logged
constexpr int32_t F = N + 3;          // fatal stop

// Row = state, column = event 0..20. State 5 event 14 is logged, not fatal:
// leaving any traffic channel runs the ended operation of every registered
// client, so the channel a pre-empted group call leaves reaches a unit call
// that is only answering and has asked for no channel.
constexpr int32_t kCells[UNIT_CALL_STATES * UNIT_CALL_EVENTS] = {
    //   0   1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18  19  20
    /* 0 */ _, 6, 0, 3, _, _, F, 1, 1, 1, 1, _, _, _, _, _, 0, _, _, _, F,
    /* 1 */ _, 2, 20, _, _, _, F, _, _, _, _, _, _, _, _, _, 20, _, _, _, 20,
    /* 2 */ 8, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, _, F,
    /* 3 */ _, 4, 15, _, 15, 15, F, _, _, _, _, _, _, _, _, _, _, _, _, _, 15,
    /* 4 */ _, _, 15, 4, 15, 15, F, _, _, _, _, _, _, _, _, 5, _, 5, _, _, 15,
    /* 5 */ _, F, 15, 5, 15, 15, F, 8, 8, 8, 9, _, _, _, X, _, 15, _, _, _, 15,
    /* 6 */ 7, F, 16, _, _, _, F, _, _, _, 16, 16, _, _, _, 7, 16, _, _, _, 16,
    /* 7 */ 8, F, 16, _, 17, 17, F, 8, 8, 8, 9, _, _, 9, _, _, 16, _, _, _, 16,
    /* 8 */ _, F, 20, _, _, _, F, 8, 8, 8, 9, 9, _, 9, 20, _, 20, _, _, _, 20,
    /* 9 */ _, F, 20, _, _, _, F, 8, 8, 8, 9, _, 10, _, 18, 11, 20, _, _, _, 20,
    /* 10 */ _, F, 20, _, _, _, F, 8, 8, 8, 9, 9, _, _, 18, 11, 20, _, _, _, 20,
    /* 11 */ _, F, 20, _, X, X, F, _, _, _, 9, _, _, 9, _, _, 20, _, 12, _, 10,
    /* 12 */ _, F, 16, _, 17, 14, F, 8, 13, _, _, _, _, _, _, _, 16, _, _, _, 16,
    /* 13 */ 8, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F,
    /* 14 */ _, F, 16, _, 17, _, F, 8, 8, 8, _, _, _, _, _, _, 16, _, _, _, 16,
    /* 15 */ 21, X, _, _, _, _, _, _, _, _, _, _, _, X, X, _, _, _, X, 21, 21,
    /* 16 */ 21, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, _, F,
    /* 17 */ 23, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, _, F,
    /* 18 */ 20, _, 20, 19, _, _, 20, _, 8, 8, _, _, _, _, _, 12, _, _, 20, _, 20,
    /* 19 */ 18, _, _, _, _, _, _, 8, 8, 8, _, _, _, _, _, _, _, _, _, _, 21,
    /* 20 */ 21, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, _, F,
    /* 21 */ _, _, 23, 22, _, _, 23, _, _, _, _, _, _, _, _, _, _, _, 23, _, 23,
    /* 22 */ 3, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, _, _, F,
    /* 23 */ 0, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, _, _, F,
};

/// Context ///

struct Context {
  uint8_t initialised;
  uint32_t pendingService;
  Suid party;
  uint32_t targetUnit;
  uint8_t fullAddress;
  uint8_t requested;
  uint32_t channelRule = 2;
  uint8_t inTrunkedService;
  SwTimer* stateTimer;
  SwStartCount starts;
  uint8_t clientSlot = 0xFF;
  uint32_t kind;
  ActivityCallbackFn ended, connected, incoming;
  TrunkedSteps deferred;
  TrunkedGrant grant;  // R at event bytes 44-47, explicit at 49, T at 40-43
  uint8_t onChannel;
  uint32_t channelMode;
  uint8_t emergency;
  uint8_t reportFlag;
  uint8_t channelRequested;
  uint8_t indicationId = 1;  // the unit-to-unit services' id of the indication slot
  uint32_t endReason;
  TrkEvent answerRequest;
  uint8_t denyReason = 82;
  uint8_t onGrantFlag;
  uint8_t networkByte;
  SmCellMachine machine;
  ServiceSlot slots[UNIT_CALL_SLOTS];
  // Event 58 while the activity hook is set.
  TrkEvent event58;
  uint8_t event58Received;
  uint8_t event58Subscribed;
  uint16_t event58Handle;
  // The two subscriber handles: A only while attached, B always.
  uint16_t handleA;
  uint16_t handleB;
  uint8_t subscribed;
  uint8_t attached;
};

Context g;

void LogState(uint32_t code, uint32_t aux1, uint32_t aux2) { log_Error(code, HAL_HERE(), aux1, aux2); }
bool Started() { return sm_CellStarted(&g.machine); }
uint32_t State() { return g.machine.state; }
void Raise(uint32_t event) { pers_UnitCallDispatch(event); }

template <typename T>
void PostPers(DeferredFn fn, const T& copy) {
  pers_PostCopy(fn, copy);
}
template <typename T>
T ArgsOf(const void* args) {
  return pers_PostedCopy<T>(args);
}

/// Timer ///

void StopTimer() {
  sys_StartCountBump(&g.starts);
  sys_TimerStopIfActive(g.stateTimer);
}
void StartTimer(uint32_t ms) {
  sys_StartCountBump(&g.starts);
  sys_TimerStart(g.stateTimer, ms);
}

void OnTimeout(void* args);
void TimerExpired() { PostPers(OnTimeout, sys_StartCountNow(&g.starts)); }

/// Deferred steps ///

void RegisterStep(TrunkedStep step) { pers_TrunkedStepAdd(&g.deferred, step, PERS_FATAL_UNIT_CALL_DEFERRED, State()); }
void Flush() { pers_TrunkedStepsFlush(&g.deferred); }

/// Requesters ///

void Notify(uint32_t value) {
  for (ServiceSlot& s : g.slots) {
    if (s.callback == nullptr) continue;
    const ServiceSlot copy = s;
    if (value != 4) s.callback = nullptr;
    const ServiceResult r = {value, copy.slot};
    copy.callback(&r);
  }
}
bool AnySlot() {
  for (const ServiceSlot& s : g.slots)
    if (s.callback != nullptr) return true;
  return false;
}

/// Small helpers ///

void SampleService() { g.inTrunkedService = pers_IsTrunkedScopeUnregistered() ? 1 : 0; }

void CancelPending() {
  if (g.pendingService != 0) trk_CancelServiceRequest(&g.pendingService);
  g.pendingService = 0;
}

void Indicate(uint32_t kind, uint32_t code) {
  if (!call_IsIndicationOwner(g.indicationId, nullptr)) LogState(PERS_LOG_UNIT_CALL_INDICATION, kind, code);
  const IndicationRecord r = {kind, code, 0};
  call_PostIndication(&r, 0, 0);
}
void EndIndication(uint8_t reason) {
  uint32_t code = 0, kind = 0;
  trk_MapEndReasonIndication(reason, &code, &kind);
  Indicate(kind, code);
}
void Claim() {
  if (!call_ClaimIndication(g.indicationId, nullptr)) LogState(PERS_LOG_UNIT_CALL_CLAIM, State(), g.indicationId);
}

// The end reason as the byte the end indication and the requesters see.
uint8_t MappedEndReason() {
  constexpr uint8_t kMap[] = {1, 2, 4, 3, 5, 1, 0x50};
  return g.endReason < sizeof kMap ? kMap[g.endReason] : 1;
}

// The deny response's reason as the end indication byte of state 17.
uint8_t MappedDenyReason(uint8_t reason) {
  switch (reason) {
    case 0x11:
    case 0x2F:
    case 0x50:
    case 0x60:
    case 0xF0:
    case 0xFF:
      return reason;
    case 0x20:
    case 0x26:
      return 0x20;
    case 0x25:
    case 0x27:
      return 0x27;
    case 0x55:
    case 0x5F:
      return 0x5F;
    default:
      return reason >= 0x21 && reason <= 0x24 ? 0x21 : 0x10;
  }
}

// The row call-backs get the party as the request record.
void TellRow(ActivityCallbackFn fn) {
  if (fn == nullptr) return;
  ActivityRequest record{};
  std::memcpy(&record, &g.party, sizeof g.party);
  fn(g.kind, &record);
}

void ClearCallData() {
  g.party = {};
  g.targetUnit = 0;
  g.fullAddress = 0;
  g.requested = 0;
  g.onChannel = 0;
  g.channelMode = 0;
  g.channelRequested = 0;
  g.emergency = 0;
  g.reportFlag = 0;
  g.onGrantFlag = 0;
  g.grant = {};
  g.denyReason = 82;
}

uint64_t SuidKey(const Suid& s) { return uint64_t{s.wacnId} << 36 | uint64_t{s.systemId} << 24 | s.unitId; }

Suid OwnParty() { return {trk_GetOwnUnitId(), trk_GetOwnSystemId(), trk_GetOwnWacnId()}; }

/// Call frame and party reports ///

// The alias of a unit, NUL-terminated (empty when there is none).
struct Alias {
  char text[46];
  uint32_t index;
};
Alias LookUp(const Suid& who) {
  Alias a{};
  uint8_t length = 0;
  uint16_t number = 0;
  if (!trk_FormatSuid(&who, trk_GetCurrentChannelIndex(), sizeof a.text, a.text, &length, &number)) a.text[0] = '\0';
  a.index = number;
  return a;
}

// A party block of the call frame: alias, unit, the unit as decimal text.
void FrameBlock(CallMessageFrame* f, uint32_t at, const Suid& who) {
  call_FrameSetText(f, at, 46, LookUp(who).text);
  call_FramePut32(f, at + 48, who.unitId);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(who.unitId));
  call_FrameSetText(f, at + 52, 16, digits);
}

// The 620-byte call frame (fields after the clear, offsets in the frame):
//   0 u16 registration word; 12 u32 flags (incoming: bit 4 for mode 2; for
//   mode 0 bit 5 in trunked service, else bit 4); 16 u32 1; 28 u16 option
//   field (bits 1-3 = 4 for an emergency call); 32 u32 1 incoming, 0
//   outgoing; 36 u8 indication id; 60 the caller's block; 244 the called
//   unit's block; 612 u8 the row's grant flag (outgoing); 616 u32 4.
void SendFrame(bool incoming, uint32_t mode) {
  CallMessageFrame f{};
  call_FramePut16(&f, 0, trk_GetRegisteredField0());
  uint32_t flags = 0;
  if (incoming) flags = mode == 2 || g.inTrunkedService == 0 ? 1u << 4 : 1u << 5;
  call_FramePut32(&f, 12, flags);
  call_FramePut32(&f, 16, 1);
  call_FramePut16(&f, 28, g.emergency != 0 ? 4u << 1 : 0);
  call_FramePut32(&f, 32, incoming ? 1 : 0);
  call_FramePut8(&f, 36, g.indicationId);
  const Suid own = OwnParty();
  FrameBlock(&f, CALL_FRAME_BLOCK0, incoming ? g.party : own);
  FrameBlock(&f, CALL_FRAME_BLOCK1, incoming ? own : g.party);
  if (!incoming) call_FramePut8(&f, 612, g.onGrantFlag);
  call_FramePut32(&f, CALL_FRAME_SERVICE_TYPE, 4);
  call_SendCallFrame(&f);
  if (incoming) pers_ReportCallParty(0, g.emergency, g.party.unitId);
}

// The party record of both reports: alias, the unit, and (hex form) the
// unit as six upper-case hex digits. The party joins the recent parties.
CallPartyRecord PartyRecord(bool hex) {
  CallPartyRecord r{};
  const Alias a = LookUp(g.party);
  call_PartySetText(&r, CALL_PARTY_TEXT_A, a.text);
  call_PartySetType(&r, g.party.unitId);
  if (hex) {
    char digits[9];
    sys_FormatHexN(g.party.unitId, 6, digits);
    digits[6] = '\0';
    call_PartySetText(&r, CALL_PARTY_TEXT_B, digits);
  }
  trk_RecordCaller(2, SuidKey(g.party), a.index);
  return r;
}
void ShortPartyReport() {
  const CallPartyRecord r = PartyRecord(false);
  call_SendMessage1C21(&r, 1, g.onGrantFlag);
}
void HexPartyReport() {
  const CallPartyRecord r = PartyRecord(true);
  CallReceivedRecords m{};
  m.record_a = &r;
  m.value384 = cfg_ChannelIndexToId(trk_GetCurrentChannelIndex());
  m.flag388 = g.emergency;
  m.node = sys_LocalNodeId();
  m.port = sys_LocalPortId();
  call_SendReceivedRecords(m);
}

/// Requests to trunking and the call features ///

void OnServiceResult(void* args);
void ServiceDone(const IspResult* r) { PostPers(OnServiceResult, *r); }

// A new answer supersedes the one still pending: the wait answer (34) is
// sent expecting a reaction the site never gives, so left in the request
// queue it would be repeated until given up and hold the proceed answer
// behind it.
void AnswerResponse(uint8_t answer, bool completion) {
  CancelPending();
  g.pendingService =
      trk_SendUnitAnswerResponse(g.party, answer, completion ? ServiceDone : nullptr, 1, g.fullAddress);
}
void VoiceRequest() { g.pendingService = trk_SendUnitCallRequest(g.party, ServiceDone); }

void OnFeatureDone(void* args);
void FeatureDone(uint32_t value) { PostPers(OnFeatureDone, value); }

void FeatureRequest(uint32_t mode) {
  CallFeatureCallRequest r{};
  r.callType = 4;
  r.two = 2;
  r.targetUnit = g.targetUnit;
  r.party = g.party;
  r.mode = mode;
  r.done = FeatureDone;
  call_FeatureRequest(&r);
}

void ChannelRequest() {
  pers_TrunkedChannelRequest(g.clientSlot, g.grant);
  g.channelRequested = 1;
}

/// Trunking client, reports and subscriptions ///

void OnChannelStatus(void* args);
void OnChannelResult(void* args);
void OnChannelEnded(void* args);
void StatusAdapter(const TrafficStatus* s) { PostPers(OnChannelStatus, *s); }
void ResultAdapter(const TrafficResult* r) { PostPers(OnChannelResult, *r); }
void EndedAdapter(const uint8_t* released) { PostPers(OnChannelEnded, *released); }
constexpr TrafficClientOps kClientOps = {StatusAdapter, ResultAdapter, EndedAdapter};

void OnReport(void* args);
template <uint32_t kReport>
uint32_t ReportHook(uint32_t value) {
  PostPers(OnReport, kReport);
  return value;
}
constexpr TrkReportHook kReportHooks[TRK_REPORT_KINDS] = {ReportHook<0>, ReportHook<1>, ReportHook<2>,
                                                         ReportHook<3>};

void OnEvent(void* args);
void EventAdapter(const TrkEvent* e) { PostPers(OnEvent, *e); }
void OnEvent58(void* args);
void Event58Adapter(const TrkEvent* e) { PostPers(OnEvent58, *e); }

void Subscribe(TrkEventFn fn, uint32_t id, uint16_t handle) {
  if (!trk_EventSubscribe(fn, id, handle)) LogState(PERS_LOG_UNIT_CALL_SUBSCRIBE, id, handle);
}

/// Entry actions ///

void RequesterCheck();

void Enter0() {
  StopTimer();
  g.endReason = 0;
  if (call_IsIndicationOwner(g.indicationId, nullptr))
    call_ReleaseIndication(sys_LocalNodeId(), sys_LocalPortId(), g.indicationId);
  pers_UnitCallAttach(0);
  ClearCallData();
  cp_PostEmergencyFlag(pers_GetEmergencyFlag());
  Notify(3);
  Flush();
  pers_CallMarkReset();
}

void Enter1() {
  StopTimer();
  SampleService();
  g.networkByte = trk_GetUnitCallNetworkByte();
  g.requested = 1;
  pers_UnitCallAttach(1);
  Claim();
  TellRow(g.incoming);
  StartTimer(3000);
  Flush();
}

void Enter2() {
  StopTimer();
  trk_CallTargetUnit(&g.party, g.targetUnit);
  TellRow(g.connected);
  SendFrame(true, g.inTrunkedService != 0 ? 2 : 0);
  Indicate(3, 0);
  pers_NetScanCallStarted();
  HexPartyReport();
  Raise(E_CONTINUE);
}

void Enter3() {
  StopTimer();
  Claim();
  const TrkEvent& e = g.answerRequest;
  g.party = {trk_EventRead(&e, TRK_EV_SRC_UNIT, 4), static_cast<uint16_t>(trk_EventRead(&e, TRK_EV_SRC_SYSTEM, 2)),
             trk_EventRead(&e, TRK_EV_SRC_WACN, 4)};
  g.fullAddress = static_cast<uint8_t>(trk_EventRead(&e, TRK_EV_EXPLICIT, 1));
  g.emergency = static_cast<uint8_t>(trk_EventRead(&e, 48, 1));
  SampleService();
  g.targetUnit = g.fullAddress != 0 && g.inTrunkedService != 0 ? 0 : g.party.unitId;
  TellRow(g.incoming);
  cp_PostEmergencyFlag(g.emergency);
  pers_UnitCallAttach(1);
  StartTimer(10000);
  Flush();
}

void Enter4() {
  TellRow(g.connected);
  SendFrame(true, 0);
  Indicate(5, 0);
  pers_NetScanCallStarted();
  if (g.inTrunkedService != 0) AnswerResponse(UNIT_ANSWER_WAIT, false);
  HexPartyReport();
}

void Enter5() {
  StopTimer();
  g.requested = 1;
  trk_CallTargetUnit(&g.party, g.targetUnit);
  if (g.inTrunkedService != 0) AnswerResponse(UNIT_ANSWER_PROCEED, true);
  Indicate(1, 6);
  StartTimer(10000);
  Flush();
}

void Enter6() {
  StopTimer();
  g.inTrunkedService = trk_GetCurrentNetworkType() == TRK_NETWORK_P25_TRUNKED && pers_IsTrunkedScopeUnregistered();
  g.networkByte = trk_GetUnitCallNetworkByte();
  Claim();
  TellRow(g.connected);
  SendFrame(false, 0);
  Indicate(3, 38);
  pers_NetScanCallStarted();
  StartTimer(4000);
  if (AnySlot())
    Raise(E_REQUESTER);
  else if (g.inTrunkedService != 0 && g.networkByte != 0)
    Raise(E_CONTINUE);
}

void Enter7() {
  StopTimer();
  g.requested = 1;
  Indicate(3, 39);
  pers_UnitCallAttach(1);
  trk_CallTargetUnit(&g.party, g.targetUnit);
  if (g.inTrunkedService != 0) {
    VoiceRequest();
    StartTimer(10000);
    Flush();
    return;
  }
  g.channelRequested = 0;
  g.onChannel = 1;
  g.channelMode = 1;
  Raise(E_CHANNEL_READY);
}

void Enter8() {
  StopTimer();
  trk_CallTargetOther(&g.party, g.targetUnit);
  CancelPending();
  if (g.inTrunkedService == 0) {
    pers_UnitCallChannelStatusPost(0, 1);
  } else if (g.channelRequested == 0) {
    ChannelRequest();
  }
  Flush();
}

void Enter9() {
  StopTimer();
  pers_CallMarkHold(0);
  g.onChannel = 1;
  if (g.reportFlag == 0 && !AnySlot()) {
    HexPartyReport();
    if (g.inTrunkedService == 0) {
      const uint32_t hang = trk_GetNetField1C843();
      StartTimer(hang < 2000 ? 2000 : hang);
    }
  }
  Notify(2);
  Indicate(2, 0);
  Flush();
}

void Enter10() {
  StopTimer();
  Flush();
  if (g.inTrunkedService != 0) return;
  const uint32_t hang = trk_GetNetField1C843();
  if (hang != 0)
    StartTimer(hang);
  else
    Raise(E_TIMEOUT);
}

void Enter11() {
  StopTimer();
  pers_CallMarkHold(1);
  if (g.reportFlag != 0 || (g.onChannel != 0 && pers_UnitCallDropRule()) || g.inTrunkedService == 0) {
    Raise(E_CHANNEL_READY);
    return;
  }
  FeatureRequest(2);
  StartTimer(5000);
}

void Enter12() {
  StopTimer();
  CancelPending();
  if (g.inTrunkedService != 0 && g.onChannel == 0) {
    VoiceRequest();
    g.requested = 1;
  }
  StartTimer(4000);
}

void Enter13() {
  StopTimer();
  CancelPending();
  Notify(1);
  Raise(E_CONTINUE);
}

void Enter14() {
  StopTimer();
  CancelPending();
  Notify(1);
  StartTimer(4000);
}

void Enter15() {
  const uint8_t b = MappedEndReason();
  StopTimer();
  CancelPending();
  Notify(1);
  if (b == 2 || b == 0x50) {
    Raise(E_CONTINUE);
    return;
  }
  EndIndication(b);
  if (g.inTrunkedService != 0) {
    AnswerResponse(UNIT_ANSWER_DENY, true);
    StartTimer(4000);
    return;
  }
  Raise(E_CONTINUE);
}

void Enter16() {
  const uint8_t b = MappedEndReason();
  StopTimer();
  g.reportFlag = 0;
  CancelPending();
  Notify(1);
  EndIndication(b);
  Raise(E_CONTINUE);
}

void Enter17() {
  StopTimer();
  g.reportFlag = 0;
  CancelPending();
  Notify(0);
  EndIndication(MappedDenyReason(g.denyReason));
  Raise(E_CONTINUE);
}

// The hang runs only with the network's hang switch on, a hang time and
// trunked service; otherwise the call ends at once. (With the switch off the
// call must not wait in its hang: no timer would end it, and the row would
// hold the radio at the unit call's priority for good.)
void Enter18() {
  ShortPartyReport();
  pers_CallMarkHangStart();
  const uint32_t hang = trk_GetNetField1C843();
  if (trk_GetNetFlag1C842() != 0 && hang != 0 && g.inTrunkedService != 0)
    StartTimer(hang);
  else
    Raise(E_CONTINUE);
}

void Enter19() {
  const uint32_t source = trk_EventRead(&g.answerRequest, TRK_EV_SRC_UNIT, 4);
  if (g.party.unitId != source) {
    Raise(E_CONTINUE);
    return;
  }
  if (g.inTrunkedService != 0) {
    AnswerResponse(UNIT_ANSWER_PROCEED, true);
    StartTimer(10000);
  }
}

void Enter20() {
  StopTimer();
  g.reportFlag = 0;
  CancelPending();
  Raise(E_CONTINUE);
}

void Enter21() {
  StopTimer();
  Notify(3);
  FeatureRequest(g.inTrunkedService != 0 && g.requested != 0 && g.endReason != 6 ? 0 : 2);
  StartTimer(g.endReason == 5 ? 4000 : 10000);
  Flush();
}

void Enter22() {
  call_FeatureEvent(4);
  TellRow(g.ended);
  ClearCallData();
  Raise(E_CONTINUE);
}

void Enter23() {
  StopTimer();
  CancelPending();
  trk_CallTargetGroup();
  pers_NetScanCallEnd();
  TellRow(g.ended);
  call_FeatureEvent(4);
  Raise(E_CONTINUE);
}

constexpr SmEntryFn kEntries[UNIT_CALL_STATES] = {
    Enter0,  Enter1,  Enter2,  Enter3,  Enter4,  Enter5,  Enter6,  Enter7,  Enter8,  Enter9,  Enter10, Enter11,
    Enter12, Enter13, Enter14, Enter15, Enter16, Enter17, Enter18, Enter19, Enter20, Enter21, Enter22, Enter23,
};

constexpr SmCellDef kDef = {UNIT_CALL_STATES, UNIT_CALL_EVENTS, kCells, kEntries, PERS_LOG_UNIT_CALL_INVALID, 0};

/// Requester check ///

void RequesterCheck() {
  if (!AnySlot()) return;
  if (Started()) {
    switch (State()) {
      case 1:
      case 5:
      case 7:
      case 8:
      case 11:
        RegisterStep(RequesterCheck);
        break;
      case 0:
      case 21:
        Notify(1);
        break;
      default:
        break;
    }
  }
  if (g.inTrunkedService == 0 || (g.channelMode == 1 && pers_UnitCallDropRule())) {
    if (trk_IsRadioUnitMonitorActive()) {
      Notify(1);
      return;
    }
  }
  Raise(E_REQUESTER);
}

/// Posted inputs ///

bool IsActiveUnit(uint32_t unit) { return unit == trk_GetActiveUnitId(); }

// A queued or deny response addressed to this call.
bool ResponseApplies(const TrkEvent& e, bool queued) {
  const uint32_t target = trk_EventRead(&e, TRK_EV_TARGET, 4);
  const bool extended = trk_EventRead(&e, TRK_EV_RESP_INFO_VALID, 1) != 0;
  const uint32_t source = trk_EventRead(&e, TRK_EV_RESP_INFO, 4);
  if (IsActiveUnit(target)) {
    if (!extended) return true;
    if (queued) return source == g.party.unitId || source == 0xFFFFFD || source == 0;
    return source != 0 && source != 0xFFFFFD;
  }
  return extended && IsActiveUnit(source) &&
         (target == g.targetUnit || target == 0xFFFFFD || target == 0);
}

void OnDeny(const TrkEvent& e) {
  const uint32_t service = trk_EventRead(&e, TRK_EV_RESP_SERVICE, 1);
  if (service != 4 && service != 5) return;
  if (!ResponseApplies(e, false)) return;
  g.denyReason = static_cast<uint8_t>(trk_EventRead(&e, TRK_EV_RESP_REASON, 1));
  CancelPending();
  Notify(1);
  if (State() == 3 || State() == 4 || State() == 5) g.endReason = 1;
  Raise(g.denyReason == 0x55 || g.denyReason == 0x5F ? E_DENY_RETRY : E_DENY);
}

void OnQueued(const TrkEvent& e) {
  if (trk_EventRead(&e, TRK_EV_RESP_SERVICE, 1) != 4) return;
  if (!ResponseApplies(e, true)) return;
  CancelPending();
  if (!Started()) return;
  switch (State()) {
    case 7:
      if (trk_EventRead(&e, TRK_EV_RESP_REASON, 1) == 0x40) Indicate(1, 2);
      StartTimer(10000);
      break;
    case 11:
      Notify(4);
      StartTimer(5000);
      break;
    case 5:
      Notify(4);
      StartTimer(10000);
      break;
    default:
      break;
  }
}

void OnAnswerRequest(const TrkEvent& e) {
  if (State() == 7 && trk_EventRead(&e, TRK_EV_SRC_UNIT, 4) == trk_GetOwnUnitId()) CancelPending();
  if (!IsActiveUnit(trk_EventRead(&e, TRK_EV_TARGET, 4))) return;
  g.answerRequest = e;
  Raise(E_ANSWER_REQUEST);
}

Suid EventSuid(const TrkEvent& e, uint32_t at) {
  uint16_t system = static_cast<uint16_t>(trk_EventRead(&e, at + 4, 2));
  uint32_t wacn = trk_EventRead(&e, at + 8, 4);
  if (system == 0) system = trk_GetRegisteredField2();
  if (wacn == 0) wacn = trk_GetRegisteredField3();
  return {trk_EventRead(&e, at, 4), system, wacn};
}
bool SameSuid(const Suid& a, const Suid& b) {
  return a.unitId == b.unitId && a.systemId == b.systemId && a.wacnId == b.wacnId;
}

void OnGrant(const TrkEvent& e) {
  const bool toMe = IsActiveUnit(trk_EventRead(&e, TRK_EV_TARGET, 4));
  const Suid who = EventSuid(e, toMe ? 52 : 64);
  const uint32_t target = toMe ? trk_EventRead(&e, 36, 4) : trk_EventRead(&e, TRK_EV_TARGET, 4);
  if (!(Started() && State() == 0) && !SameSuid(who, g.party)) return;
  g.party = who;
  g.targetUnit = target;
  g.grant = pers_TrunkedGrantRead(e, 44, 49, 40);
  if (trk_EventId(&e) == EV_UNIT_UPDATE)
    Raise(E_GRANT_UPDATE);
  else
    Raise(IsActiveUnit(trk_EventRead(&e, 36, 4)) ? E_GRANT_OWN : E_GRANT);
}

void OnVoiceUser(const TrkEvent& e) {
  g.emergency = static_cast<uint8_t>(trk_EventRead(&e, 48, 1));
  SampleService();
  const Suid who = {trk_EventRead(&e, TRK_EV_SRC_UNIT, 4), static_cast<uint16_t>(trk_EventRead(&e, TRK_EV_SRC_SYSTEM, 2)),
                    trk_EventRead(&e, TRK_EV_SRC_WACN, 4)};
  if (who.unitId != 0 || who.systemId != 0 || who.wacnId != 0) {
    g.party = who;
    g.targetUnit = trk_EventRead(&e, TRK_EV_LC_SOURCE, 4);
  }
  Raise(E_VOICE_USER);
}

void OnEvent(void* args) {
  const TrkEvent e = ArgsOf<TrkEvent>(args);
  switch (trk_EventId(&e)) {
    case EV_DENY:
      OnDeny(e);
      break;
    case EV_QUEUED:
      OnQueued(e);
      break;
    case EV_UNIT_ANSWER:
      OnAnswerRequest(e);
      break;
    case EV_UNIT_GRANT:
    case EV_UNIT_UPDATE:
      OnGrant(e);
      break;
    case EV_VOICE_USER:
      OnVoiceUser(e);
      break;
    default:
      break;
  }
}

void OnEvent58(void* args) {
  if (g.event58Subscribed == 0) return;
  g.event58 = ArgsOf<TrkEvent>(args);
  g.event58Received = 1;
}

void OnReport(void* args) {
  const uint32_t report = ArgsOf<uint32_t>(args);
  switch (report) {
    case 0:
    case 1:
      if (trk_IsRadioUnitMonitorActive()) {
        Raise(E_REPORT_BUSY);
      } else {
        call_SendMessage1C2A();
        Raise(E_REPORT_IDLE);
      }
      break;
    case 2:
      ShortPartyReport();
      g.reportFlag = 1;
      Raise(E_REPORT_BUSY);
      break;
    default:
      g.reportFlag = 0;
      Raise(E_REPORT_IDLE);
      break;
  }
}

void OnChannelStatus(void* args) {
  const TrafficStatus s = ArgsOf<TrafficStatus>(args);
  g.channelRequested = 0;
  if (s.klass != 0) {
    Notify(1);
    g.endReason = 2;
    Raise(E_CHANNEL_LOST);
    return;
  }
  g.onChannel = 1;
  g.channelMode = s.value;
  Raise(E_CHANNEL_READY);
}

void OnChannelResult(void*) { g.onChannel = 0; }

void OnChannelEnded(void* args) {
  const uint8_t released = ArgsOf<uint8_t>(args);
  g.onChannel = 0;
  if (State() == 9 || State() == 10) {
    if (released != 0) {
      g.requested = 0;
      g.endReason = 0;
    } else {
      g.endReason = 4;
    }
  }
  Raise(E_CHANNEL_LOST);
}

void OnServiceResult(void* args) {
  const IspResult r = ArgsOf<IspResult>(args);
  if (r.handle == 0 || r.handle != g.pendingService) return;
  switch (r.status) {
    case ISP_STATUS_SENT:
      Raise(E_SERVICE_DONE);
      break;
    case ISP_STATUS_GIVEN_UP:
      g.endReason = 6;
      Raise(E_TIMEOUT);
      break;
    case ISP_STATUS_NOT_GRANTED:
      break;
    default:
      SYS_FATAL(PERS_FATAL_UNIT_CALL_RESULT, r.status);
  }
}

void OnFeatureDone(void* args) {
  const uint32_t value = ArgsOf<uint32_t>(args);
  if (value == 3) LogState(PERS_LOG_UNIT_CALL_FEATURE, value, State());
  Raise(E_FEATURE_DONE);
}

void OnTimeout(void* args) {
  if (!sys_StartCountCurrent(&g.starts, ArgsOf<uint32_t>(args))) return;
  switch (State()) {
    case 7:
    case 10:
    case 12:
      g.endReason = 3;
      break;
    case 1:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
      g.endReason = 2;
      break;
    default:
      break;
  }
  Raise(E_TIMEOUT);
}

void OnStop(void* args) {
  if (ArgsOf<uint32_t>(args) != 1) {
    g.endReason = 0;
    Raise(E_STOP);
    return;
  }
  g.endReason = 5;
  if (g.onGrantFlag != 0) {
    trk_RunDeferredServiceCallback([] { PostPers(+[](void*) { Raise(E_STOP); }, uint8_t{0}); });
    return;
  }
  Raise(E_STOP);
}

}  // namespace

/// The row's entries ///

uint32_t pers_UnitCallInit(ActivityCallbackFn ended, ActivityCallbackFn connected, ActivityCallbackFn incoming, uint32_t kind) {
  SampleService();
  if (g.initialised == 0) {
    g.stateTimer = sys_TimerCreateFn(TimerExpired);
    g.kind = kind;
    g.ended = ended;
    g.connected = connected;
    g.incoming = incoming;
    for (uint32_t i = 0; i < UNIT_CALL_SLOTS; ++i) g.slots[i] = {nullptr, i, 0};
    g.machine.history = nullptr;
    sm_CellStart(&g.machine, kDef);
    g.initialised = 1;
    pers_UnitCallAttach(0);
  }
  Notify(1);
  return 1;
}

uint32_t pers_UnitCallStart(const ActivityRequest* request) {
  Suid want{};
  std::memcpy(&want, request, sizeof want);
  const bool trunked = g.inTrunkedService != 0;
  Suid own = OwnParty();
  if (trunked) {
    if (want.systemId == 0) want.systemId = own.systemId;
    if (want.wacnId == 0) want.wacnId = own.wacnId;
  } else {
    want.systemId = 0;
    want.wacnId = 0;
    own.systemId = 0;
    own.wacnId = 0;
  }
  if (SameSuid(want, own) || want.unitId == 0 || want.unitId >= 0xFFFFFF) {
    // Refused: the row was granted and waits for its activity, so the
    // refusal ends it at once; else the row would hold the arbiter for good.
    TellRow(g.ended);
    return 0;
  }
  uint32_t result = 0;
  if (Started() && State() == 0) {
    g.targetUnit = trunked ? 0 : want.unitId;
    g.party = want;
    result = 1;
  }
  g.channelRule = cfg_Read(0x1E628, trk_GetCurrentNetworkIndex(), 8);
  Raise(E_START);
  return result;
}

void pers_UnitCallStop(uint32_t abort) { PostPers(OnStop, abort); }

void pers_UnitCallEnd() {
  g.endReason = 0;
  Raise(E_STOP);
}

void pers_UnitCallOnGrant() { g.onGrantFlag = 1; }

void pers_UnitCallAux() {
  Raise(E_AUX);
}

void pers_UnitCallSlotHandover(const ServiceSlot* slot, uint32_t take) {
  if (slot->slot >= UNIT_CALL_SLOTS) {
    LogState(PERS_LOG_UNIT_CALL_SLOT, slot->slot, take);
    return;
  }
  ServiceSlot& mine = g.slots[slot->slot];
  if (take == 1) {
    mine = *slot;
    RequesterCheck();
    return;
  }
  if (take != 0 || State() == 5 || State() == 11 || mine.callback == nullptr) return;
  const ServiceSlot copy = mine;
  mine.callback = nullptr;
  const ServiceResult r = {3, copy.slot};
  copy.callback(&r);
}

void pers_UnitCallAttachEvent58() {
  g.event58Handle = trk_EventHandleAlloc();
  Subscribe(Event58Adapter, EV_58, g.event58Handle);
  g.event58Subscribed = 1;
  g.event58Received = 0;
}

void pers_UnitCallDetachEvent58() {
  if (g.event58Handle != 0) trk_EventHandleFree(g.event58Handle);
  g.event58Handle = 0;
  g.event58Subscribed = 0;
  g.event58Received = 0;
}

uint32_t pers_UnitCallEvent58State() {
  if (g.event58Received == 0) return 0;
  return trk_EventRead(&g.event58, 50, 1) != 0 ? 1 : 2;
}

/// Inner steps ///

void pers_UnitCallDispatch(uint32_t event) { sm_CellDispatch(&g.machine, kDef, event); }

void pers_UnitCallAttach(uint32_t on) {
  if (g.subscribed == 0) {
    g.subscribed = 1;
    g.handleA = trk_EventHandleAlloc();
    g.handleB = trk_EventHandleAlloc();
    if (on == 0) trk_EventHandleDisable(g.handleA);
    Subscribe(EventAdapter, EV_QUEUED, g.handleA);
    Subscribe(EventAdapter, EV_DENY, g.handleA);
    for (uint32_t id : {EV_UNIT_GRANT, EV_UNIT_UPDATE, EV_UNIT_ANSWER, EV_VOICE_USER})
      Subscribe(EventAdapter, id, g.handleB);
  }
  if (on != 0 && g.attached == 0) {
    for (uint32_t k = 0; k < TRK_REPORT_KINDS; ++k) trk_AddReportHook(k, kReportHooks[k]);
    g.clientSlot = trk_RegisterClient(&kClientOps);
    trk_EventHandleEnable(g.handleA);
    g.attached = 1;
  } else if (on == 0 && g.attached != 0) {
    for (uint32_t k = 0; k < TRK_REPORT_KINDS; ++k) trk_RemoveReportHook(kReportHooks[k]);
    trk_UnregisterClient(g.clientSlot);
    trk_EventHandleDisable(g.handleA);
    g.attached = 0;
  }
}

bool pers_UnitCallDropRule() {
  if (g.channelMode != 1) return pers_UnitCallEvent58State() == 2;
  return g.channelRule != 1 && (g.channelRule == 2 || pers_UnitCallEvent58State() != 1);
}

/// Tests ///

UnitCallView pers_UnitCallTestView() {
  UnitCallView v{};
  v.state = g.machine.state;
  v.previous = g.machine.previous;
  v.lastEvent = g.machine.last_event;
  v.party = g.party;
  v.targetUnit = g.targetUnit;
  v.pendingService = g.pendingService;
  v.endReason = g.endReason;
  v.denyReason = g.denyReason;
  v.requested = g.requested;
  v.onChannel = g.onChannel;
  v.channelMode = g.channelMode;
  v.channelRequested = g.channelRequested;
  v.emergency = g.emergency;
  v.reportFlag = g.reportFlag;
  v.onGrantFlag = g.onGrantFlag;
  v.inTrunkedService = g.inTrunkedService;
  v.attached = g.attached;
  v.clientSlot = g.clientSlot;
  v.channelRule = g.channelRule;
  v.deferredCount = g.deferred.count;
  v.timerRunning = sys_TimerActive(g.stateTimer);
  v.timerRemainingMs = v.timerRunning ? sys_TimerRemainingMs(g.stateTimer) : 0;
  v.staleExpiries = g.starts.stale;
  v.slots = g.slots;
  return v;
}

void pers_UnitCallTestReset() { g = Context{}; }

void pers_UnitCallTestSetState(uint32_t state) {
  StopTimer();
  g.machine.state = state;
}

void pers_UnitCallEventPost(const TrkEvent* event) { EventAdapter(event); }
void pers_UnitCallReportPost(uint32_t report) { PostPers(OnReport, report); }
void pers_UnitCallChannelStatusPost(uint32_t result, uint32_t mode) {
  const TrafficStatus s = {result, 0, mode};
  StatusAdapter(&s);
}
void pers_UnitCallChannelEndedPost(uint8_t released) { EndedAdapter(&released); }
void pers_UnitCallServiceResultPost(uint32_t handle, uint32_t status) {
  const IspResult r = {handle, status};
  ServiceDone(&r);
}
void pers_UnitCallTimeoutPost() { TimerExpired(); }
