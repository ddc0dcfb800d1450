#include "pers/trunked/interconnect_call.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "calls/call_features.h"
#include "calls/indications.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/node_id.h"
#include "core/sw_timer.h"
#include "core/text.h"
#include "core/timer_start_count.h"
#include "cp/netscan/interconnect_helpers.h"
#include "cp/netscan/net_scan.h"
#include "cp/netscan/net_scan_queries.h"
#include "pers/trunked/call_mark.h"
#include "pers/trunked/trunked_call_steps.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "trunking/end_reason_indication.h"
#include "trunking/isp_builders.h"
#include "trunking/isp_queue.h"
#include "trunking/registration_records.h"
#include "trunking/report_hooks.h"
#include "trunking/group_crypto_state.h"
#include "trunking/trk_channel_context.h"
#include "trunking/trk_event_bus.h"
#include "trunking/identity_texts.h"
#include "trunking/selected_group.h"

namespace {

enum : uint32_t {
  EV_PHONE_GRANT = 8,
  EV_PHONE_UPDATE = 9,
  EV_PHONE_ANSWER = 10,
  EV_QUEUED = 33,
  EV_DENY = 39,
};

enum : uint8_t {
  ANSWER_PROCEED = 32,
  ANSWER_DENY = 33,
  ANSWER_WAIT = 34,
};

constexpr uint32_t kStateTimerMs[PHONE_STATES] = {0, 15000, 20000, 15000, 0, 0, 0, 0, 500};
constexpr uint32_t kNoFeature = 64;
constexpr uint32_t kCallDialled = 8;
constexpr uint32_t kCallAnswered = 10;
constexpr char kPhoneCall[] = "Phone Call";
constexpr uint8_t kIndicationId = 1;  // the unit-to-unit services' id of the indication slot
// A queue time is 24 bits of seconds; the waits it makes are kept to a day
// so that the sums below cannot wrap.
constexpr uint64_t kMaxWaitMs = 24ull * 3600 * 1000;

struct Observer {
  ServiceResultFn callback;
  uint32_t slot;
  Observer* next;
};

struct Context {
  uint8_t initialised;
  uint32_t state;
  TrkEvent answerRequest;
  DialRecord request;
  SwTimer* stateTimer;
  SwTimer* retryTimer;
  SwStartCount stateStarts;
  SwStartCount retryStarts;
  TrunkedSteps deferred;
  DialRecord dial;
  uint8_t nameLength;
  char name[PHONE_NAME_CHARS + 1];
  uint8_t fullCount;
  Observer* observers;
  uint32_t pendingService;
  uint8_t queued;
  uint8_t clientSlot = 0xFF;
  uint32_t kind;
  ActivityCallbackFn ended, connected, incoming;
  TrunkedGrant grant;  // R at event bytes 40-43, explicit at 57, T at 36-39
  char digitsText[16];
  uint8_t channelRequested;
  uint32_t callType = kNoFeature;
  uint32_t lastFeature = kNoFeature;
  uint8_t dialFlag;
  uint8_t attached;
  uint8_t subscribed;
  uint16_t handleA;
  uint16_t handleB;
  // The call connected (the call mark was set for it): its end starts the
  // mark's hang and resets it, as the unit call's hang and idle states do.
  uint8_t markConnected;
  uint32_t interconnectTimeMs;  // trunking's interconnect time, as last re-read
};

Context g;

void LogInput(uint32_t what) { log_Error(PERS_LOG_PHONE_INPUT, HAL_HERE(), g.state, what); }

/// Timers, deferred steps, observers ///

void OnStateTimeout(void* args);
void OnRetry(void* args);
void StateExpired() { pers_PostCopy(OnStateTimeout, sys_StartCountNow(&g.stateStarts)); }
void RetryExpired() { pers_PostCopy(OnRetry, sys_StartCountNow(&g.retryStarts)); }

void StopTimers() {
  sys_StartCountBump(&g.stateStarts);
  sys_StartCountBump(&g.retryStarts);
  sys_TimerStopIfActive(g.stateTimer);
  sys_TimerStopIfActive(g.retryTimer);
}
void StartState(uint32_t ms) {
  sys_StartCountBump(&g.stateStarts);
  sys_TimerStart(g.stateTimer, ms);
}
void StartRetry(uint32_t ms) {
  sys_StartCountBump(&g.retryStarts);
  sys_TimerStart(g.retryTimer, ms);
}

void RegisterStep(TrunkedStep step) { pers_TrunkedStepAdd(&g.deferred, step, PERS_FATAL_PHONE_DEFERRED, g.state); }

// The end of every state entry.
void Common() {
  StopTimers();
  if (kStateTimerMs[g.state] != 0) StartState(kStateTimerMs[g.state]);
  pers_TrunkedStepsFlush(&g.deferred);
}

void NotifyAll(uint32_t value) {
  Observer* o = g.observers;
  g.observers = nullptr;
  while (o != nullptr) {
    Observer* next = o->next;
    const ServiceResult r = {value, o->slot};
    const ServiceResultFn fn = o->callback;
    sys_Free(o);
    fn(&r);
    o = next;
  }
}

/// Small helpers ///

void CancelPending() {
  if (g.pendingService != 0) trk_CancelServiceRequest(&g.pendingService);
  g.pendingService = 0;
}

void Indicate(uint32_t kind, uint32_t code) {
  const IndicationRecord r = {kind, code, 0};
  call_PostIndication(&r, 0, 0);
}
void EndIndication(uint8_t reason) { pers_TrunkedEndIndication(reason); }

void TellRow(ActivityCallbackFn fn) {
  if (fn == nullptr) return;
  ActivityRequest record{};
  std::memcpy(&record, &g.dial, sizeof g.dial);
  fn(g.kind, &record);
}

void SetName(const char* text, uint32_t length) {
  g.nameLength = static_cast<uint8_t>(std::min<uint32_t>(length, PHONE_NAME_CHARS));
  std::memcpy(g.name, text, g.nameLength);
  g.name[g.nameLength] = '\0';
}

// Codes as text, stopping at the end code; at most room - 1 characters.
void CodesToText(const uint8_t* codes, uint32_t count, char* out, uint32_t room) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count && n + 1 < room; ++i) {
    const char c = pers_DialDigitChar(codes[i]);
    if (c == '\0') break;
    out[n++] = c;
  }
  out[n] = '\0';
}

void NameReport() {
  CallPartyRecord r{};
  call_PartySetText(&r, CALL_PARTY_TEXT_A, g.name);
  call_SendMessage1C21(&r, 1, 0);
}

void PartyRecordReport() {
  CallPartyRecord r{};
  call_PartySetText(&r, CALL_PARTY_TEXT_A, g.name);
  CallReceivedRecords m{};
  m.a = 2;
  m.record_a = &r;
  m.value384 = cfg_ChannelIndexToId(trk_GetCurrentChannelIndex());
  m.node = sys_LocalNodeId();
  m.port = sys_LocalPortId();
  call_SendReceivedRecords(m);
}

/// Requests ///

void ServiceDone(const IspResult* r) {
  uint8_t bytes[PHONE_RESULT_BYTES];
  std::memcpy(bytes, &r->handle, 4);
  std::memcpy(bytes + 4, &r->status, 4);
  pers_InterconnectResultPost(bytes);
}

void Answer(uint8_t code, bool completion, uint8_t flag) {
  g.pendingService = trk_SendPhoneAnswerResponse(code, completion ? ServiceDone : nullptr, flag);
}
void Dial(uint32_t count, const uint8_t* codes, uint8_t flag) {
  g.pendingService = trk_SendPhoneDialRequest(count, codes, ServiceDone, flag);
}

void ChannelRequest() {
  if (g.channelRequested != 0) return;
  pers_TrunkedChannelRequest(g.clientSlot, g.grant);
  g.channelRequested = 1;
}

void GrantFrom(const TrkEvent& e) { g.grant = pers_TrunkedGrantRead(e, 40, 57, 36); }

/// Subscriptions, client and reports ///

void StatusAdapter(const TrafficStatus* s) { pers_InterconnectStatusPost(s); }
void ResultUnused(const TrafficResult*) {}
void EndedAdapter(const uint8_t* released) { pers_InterconnectEndedPost(*released); }
constexpr TrafficClientOps kClientOps = {StatusAdapter, ResultUnused, EndedAdapter};

void OnReport(void* args);
template <uint32_t kReport>
uint32_t ReportHook(uint32_t value) {
  pers_PostCopy(OnReport, kReport);
  return value;
}

void Subscribe(TrkEventFn fn, uint32_t id, uint16_t handle) {
  if (!trk_EventSubscribe(fn, id, handle)) log_Error(PERS_LOG_PHONE_SUBSCRIBE, HAL_HERE(), id, handle);
}

void EnsureSubscribed() {
  if (g.subscribed != 0) return;
  g.subscribed = 1;
  g.stateTimer = sys_TimerCreateFn(StateExpired);
  g.retryTimer = sys_TimerCreateFn(RetryExpired);
  g.handleA = trk_EventHandleAlloc();
  g.handleB = trk_EventHandleAlloc();
  trk_EventHandleDisable(g.handleA);
  for (uint32_t id : {EV_PHONE_GRANT, EV_QUEUED, EV_DENY}) Subscribe(pers_InterconnectEventPostA, id, g.handleA);
  Subscribe(pers_InterconnectEventPostB, EV_PHONE_ANSWER, g.handleB);
  Subscribe(pers_InterconnectEventPostC, EV_PHONE_UPDATE, g.handleB);
}

void Attach() {
  EnsureSubscribed();
  if (g.attached != 0) return;
  g.clientSlot = trk_RegisterClient(&kClientOps);
  trk_AddReportHook(0, ReportHook<0>);
  trk_AddReportHook(2, ReportHook<2>);
  trk_EventHandleEnable(g.handleA);
  g.attached = 1;
}

void Detach() {
  if (g.attached == 0) return;
  trk_UnregisterClient(g.clientSlot);
  trk_RemoveReportHook(ReportHook<0>);
  trk_RemoveReportHook(ReportHook<2>);
  trk_EventHandleDisable(g.handleA);
  g.attached = 0;
}

/// Steps ///

void OnTimeoutNow(void*);
void PostTimeoutUnlessKeyed() {
  if (!trk_KeySelectionDefined()) pers_PostCopy(OnTimeoutNow, uint8_t{0});
}

void EnterIdle();
void EnterRinging();
void EnterAnswering();
void EnterChannel();
void EnterConnected();
void EnterReleasing();
void EnterRefusing();
void EnterGrantIdle();

void EnterIdle() {
  g.state = PHONE_IDLE;
  g.queued = 0;
  g.channelRequested = 0;
  g.dialFlag = 0;
  if (g.lastFeature != kNoFeature) {
    call_FeatureEvent(g.lastFeature);
    g.lastFeature = kNoFeature;
  }
  NotifyAll(3);
  EnsureSubscribed();
  Detach();
  trk_CallTargetGroup();
  pers_NetScanCallEnd();
  TellRow(g.ended);
  if (g.markConnected != 0) {
    // The mark the connected call set is held for the hang time and then
    // cleared, as after a unit call; without this step category 27 would
    // go on reporting it.
    g.markConnected = 0;
    pers_CallMarkHangStart();
    pers_CallMarkReset();
  }
  Common();
}

void EnterRinging() {
  g.state = PHONE_RINGING;
  uint8_t n = 0;
  while (n < 10) {
    const uint8_t code = static_cast<uint8_t>(trk_EventRead(&g.answerRequest, 46 + n, 1));
    if (pers_DialDigitChar(code) == '\0') break;
    g.dial.digits[n++] = code;
  }
  g.dial.count = n;
  g.fullCount = n;
  CodesToText(g.dial.digits, n, g.digitsText, sizeof g.digitsText);
  Attach();
  Answer(ANSWER_WAIT, false, 0);
  g.callType = kCallAnswered;
  TellRow(g.incoming);
  trk_CallTargetPhone();
  PostTimeoutUnlessKeyed();
  SetName(kPhoneCall, sizeof kPhoneCall - 1);
  Common();
}

void EnterAnswering() {
  g.state = PHONE_ANSWERING;
  Answer(ANSWER_PROCEED, true, 1);
  g.callType = kCallAnswered;
  g.dialFlag = 1;
  NameReport();
  Common();
}

void EnterChannel() {
  g.state = PHONE_CHANNEL;
  g.callType = kCallDialled;
  ChannelRequest();
  Common();
}

void EnterConnected() {
  g.state = PHONE_CONNECTED;
  g.callType = kCallDialled;
  NotifyAll(2);
  Indicate(2, 0);
  Common();
}

void OnFeatureDone(uint32_t value);
void FeatureDone(uint32_t value) { pers_InterconnectWordPost(value); }

void EnterReleasing() {
  g.state = PHONE_RELEASING;
  CancelPending();
  g.lastFeature = g.callType;
  CallFeatureCallRequest r{};
  r.callType = g.callType;
  r.two = 2;
  r.targetUnit = 0xFFFFFD;
  r.mode = g.dialFlag != 0 ? 0 : 2;
  r.done = FeatureDone;
  call_FeatureRequest(&r);
  Common();
}

void EnterRefusing() {
  g.state = PHONE_REFUSING;
  Answer(ANSWER_DENY, true, 0);
  Common();
}

void EnterGrantIdle() {
  g.state = PHONE_GRANT_IDLE;
  g.callType = kCallDialled;
  Attach();
  TellRow(g.incoming);
  trk_CallTargetPhone();
  PostTimeoutUnlessKeyed();
  SetName(kPhoneCall, sizeof kPhoneCall - 1);
  g.dialFlag = 1;
  Common();
}

void Timeout() {
  switch (g.state) {
    case PHONE_RINGING:
      EnterRefusing();
      break;
    case PHONE_ANSWERING:
    case PHONE_DIALLING:
      EndIndication(80);
      EnterReleasing();
      break;
    case PHONE_CHANNEL:
      EnterReleasing();
      break;
    case PHONE_GRANT_IDLE:
      EnterIdle();
      break;
    default:
      break;
  }
}
void OnTimeoutNow(void*) { Timeout(); }
void OnStateTimeout(void* args) {
  if (sys_StartCountCurrent(&g.stateStarts, pers_PostedCopy<uint32_t>(args))) Timeout();
}

void OnRetry(void* args) {
  if (!sys_StartCountCurrent(&g.retryStarts, pers_PostedCopy<uint32_t>(args))) return;
  if (g.state == PHONE_ANSWERING) {
    Answer(ANSWER_PROCEED, true, 1);
    return;
  }
  if (g.state != PHONE_DIALLING || g.queued == 0) return;
  const bool served = trk_GetCurrentNetworkType() == TRK_NETWORK_P25_TRUNKED && pers_IsTrunkedScopeUnregistered() &&
                      trk_HasRegistration();
  if (!served) {
    EndIndication(5);
    EnterIdle();
    return;
  }
  g.queued = 0;
  Dial(g.fullCount, g.dial.digits, 1);
}

void RequesterCheck() {
  switch (g.state) {
    case PHONE_IDLE:
      NotifyAll(3);
      break;
    case PHONE_RINGING:
      RegisterStep(RequesterCheck);
      EnterAnswering();
      break;
    case PHONE_ANSWERING:
    case PHONE_DIALLING:
    case PHONE_CHANNEL:
    case PHONE_RELEASING:
    case PHONE_GRANT_IDLE:
      RegisterStep(RequesterCheck);
      break;
    case PHONE_CONNECTED:
      EnterConnected();
      break;
    default:
      break;
  }
}

void OnReport(void* args) {
  if (pers_PostedCopy<uint32_t>(args) == 0)
    PartyRecordReport();
  else
    NameReport();
}

void OnQueued(const TrkEvent& e) {
  CancelPending();
  if (g.state != PHONE_ANSWERING && g.state != PHONE_DIALLING) return;
  StopTimers();
  g.queued = 1;
  const uint64_t q = std::min<uint64_t>(uint64_t{trk_EventRead(&e, 44, 4)} * 1000, kMaxWaitMs);
  const uint64_t w = trk_GetNetworkResponseWaitMs();
  const uint64_t s = kStateTimerMs[g.state];
  const uint64_t r = q < w ? w : q + 5000;
  StartRetry(static_cast<uint32_t>(r));
  StartState(static_cast<uint32_t>(r < s ? s : r + 5000));
}

void OnDeny(const TrkEvent& e) {
  CancelPending();
  NotifyAll(3);
  EndIndication(static_cast<uint8_t>(trk_EventRead(&e, TRK_EV_RESP_REASON, 1)));
  switch (g.state) {
    case PHONE_RINGING:
    case PHONE_ANSWERING:
    case PHONE_DIALLING:
    case PHONE_GRANT_IDLE:
      EnterIdle();
      break;
    case PHONE_CHANNEL:
    case PHONE_CONNECTED:
      LogInput(PHONE_INPUT_DENY);
      break;
    default:
      break;
  }
}

void OnGrant(const TrkEvent& e) {
  CancelPending();
  GrantFrom(e);
  if (g.state == PHONE_ANSWERING || g.state == PHONE_DIALLING || g.state == PHONE_CONNECTED) EnterChannel();
}

void OnFeatureDone(uint32_t value) {
  if (value == 3) log_Error(PERS_LOG_PHONE_FEATURE, HAL_HERE(), value, g.state);
  if (g.state == PHONE_IDLE) return;
  EndIndication(value == 2 ? 80 : 1);
  EnterIdle();
}

// The digits of a record as the call keeps them: a count above the
// record's 34 codes is taken as 34.
DialRecord Clamped(const DialRecord& record) {
  DialRecord d = record;
  if (d.count > PHONE_DIGITS) d.count = PHONE_DIGITS;
  return d;
}

}  // namespace

/// The row's entries ///

uint32_t pers_PhoneInit(ActivityCallbackFn ended, ActivityCallbackFn connected, ActivityCallbackFn incoming, uint32_t kind) {
  if (g.initialised == 0) {
    g = Context{};
    g.kind = kind;
    g.ended = ended;
    g.connected = connected;
    g.incoming = incoming;
    EnsureSubscribed();
    Detach();
    g.initialised = 1;
  }
  NotifyAll(1);
  return kind;
}

uint32_t pers_PhoneStart(const ActivityRequest* request) {
  std::memcpy(&g.request, request, sizeof g.request);
  g.request = Clamped(g.request);
  switch (g.state) {
    case PHONE_IDLE: {
      pers_NetScanCallStarted();
      g.state = PHONE_DIALLING;
      Attach();
      trk_CallTargetPhone();
      PostTimeoutUnlessKeyed();
      g.dial = g.request;
      g.fullCount = g.dial.count;
      char full[PHONE_DIGITS + 1];
      CodesToText(g.dial.digits, g.fullCount, full, sizeof full);
      if (g.fullCount > PHONE_SHOWN_DIGITS) {
        g.dial.count = PHONE_SHOWN_DIGITS;
        CodesToText(g.dial.digits + g.fullCount - PHONE_SHOWN_DIGITS, PHONE_SHOWN_DIGITS, g.digitsText,
                    sizeof g.digitsText);
      } else {
        CodesToText(g.dial.digits, g.fullCount, g.digitsText, sizeof g.digitsText);
      }
      g.dialFlag = 1;
      Dial(g.fullCount, g.dial.digits, 1);
      g.callType = kCallDialled;
      char name[PHONE_NAME_CHARS + 1];
      uint8_t length = 0;
      if (trk_FindPhoneAlias(full, trk_GetCurrentChannelIndex(), name, sizeof name, &length) && length != 0)
        SetName(name, length);
      else
        SetName(g.digitsText, static_cast<uint32_t>(std::strlen(g.digitsText)));
      NameReport();
      TellRow(g.connected);
      Common();
      return 1;
    }
    case PHONE_RINGING:
      pers_NetScanCallStarted();
      TellRow(g.connected);
      return 1;
    case PHONE_GRANT_IDLE:
      pers_NetScanCallStarted();
      TellRow(g.connected);
      EnterChannel();
      return 1;
    default:
      LogInput(PHONE_INPUT_START);
      return 0;
  }
}

void pers_PhoneStop(uint32_t) {
  switch (g.state) {
    case PHONE_IDLE:
    case PHONE_GRANT_IDLE:
      EnterIdle();
      break;
    case PHONE_RINGING:
      EnterRefusing();
      break;
    case PHONE_ANSWERING:
    case PHONE_DIALLING:
    case PHONE_CHANNEL:
    case PHONE_CONNECTED:
      EnterReleasing();
      break;
    default:
      break;
  }
}

void pers_PhoneAux() {
  if (g.state != PHONE_RINGING) return;
  EnterAnswering();
}

void pers_PhoneSlotHandover(const ServiceSlot* slot, uint32_t take) {
  if (take != 1) return;
  if (slot->callback == nullptr) SYS_FATAL(PERS_FATAL_PHONE_OBSERVER, slot->slot);
  auto* o = static_cast<Observer*>(sys_Malloc(sizeof(Observer)));
  *o = {slot->callback, slot->slot, g.observers};
  g.observers = o;
  RequesterCheck();
}

void pers_PhoneConnected(uint32_t incoming) {
  if (call_IsIndicationOwner(kIndicationId, nullptr)) return;
  if (!call_ClaimIndication(kIndicationId, nullptr)) log_Error(PERS_LOG_PHONE_CLAIM, HAL_HERE(), g.state, 0);
  g.markConnected = 1;
  // The frame (offsets in the frame): 12 u32 flags (bit 5 incoming); 16 u32
  // 1; 24 u32 call type 2; 28 u16 option field, bit 4; 32 u32 direction
  // (1 incoming); 36 u8 indication id; 60 the caller's block, 244 the
  // called party's block; 616 u32 4. A block: 0 alias (1 + 45), 48 u32
  // unit, 52 short text (1 + 15), 68 long text (1 + 115).
  CallMessageFrame f{};
  call_FramePut32(&f, 12, incoming != 0 ? 1u << 5 : 0);
  call_FramePut32(&f, 16, 1);
  call_FramePut32(&f, 24, 2);
  call_FramePut16(&f, 28, 1u << 4);
  call_FramePut32(&f, 32, incoming != 0 ? 1 : 0);
  call_FramePut8(&f, 36, kIndicationId);
  const uint32_t phone = incoming != 0 ? CALL_FRAME_BLOCK0 : CALL_FRAME_BLOCK1;
  const uint32_t radio = incoming != 0 ? CALL_FRAME_BLOCK1 : CALL_FRAME_BLOCK0;
  call_FrameSetText(&f, phone, 46, g.name);
  call_FrameSetText(&f, phone + 52, 16, g.digitsText);
  call_FrameSetText(&f, phone + 68, 116, g.digitsText);
  const Suid own = {trk_GetOwnUnitId(), trk_GetOwnSystemId(), trk_GetOwnWacnId()};
  char alias[PHONE_NAME_CHARS + 1];
  uint8_t length = 0;
  if (!trk_FormatSuid(&own, trk_GetCurrentChannelIndex(), sizeof alias, alias, &length, nullptr)) alias[0] = '\0';
  call_FrameSetText(&f, radio, 46, alias);
  call_FramePut32(&f, radio + 48, own.unitId);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(own.unitId));
  call_FrameSetText(&f, radio + 52, 16, digits);
  call_FramePut32(&f, CALL_FRAME_SERVICE_TYPE, 4);
  call_SendCallFrame(&f);
  if (incoming != 0) pers_ReportCallParty(0, 0, 0);
  Indicate(incoming != 0 ? 5 : 4, 0);
}

void pers_PhoneOverdial(const DialRecord* record) {
  if (g.state == PHONE_IDLE) return;
  const DialRecord d = Clamped(*record);
  Dial(d.count, d.digits, 0);
}

/// Posted inputs ///

void pers_PhoneServiceResult(const uint8_t* result) {
  uint32_t handle = 0, value = 0;
  std::memcpy(&handle, result, 4);
  std::memcpy(&value, result + 4, 4);
  if (handle == 0 || handle != g.pendingService) return;
  if (g.state == PHONE_REFUSING) {
    EnterIdle();
    return;
  }
  if (value == ISP_STATUS_GIVEN_UP)
    OnFeatureDone(2);
  else if (value == ISP_STATUS_NOT_GRANTED)
    pers_PostCopy(OnTimeoutNow, uint8_t{0});
}

void pers_PhoneWord(uint32_t word) { OnFeatureDone(word); }

void pers_PhoneEventA(const TrkEvent* event) {
  const uint32_t service = trk_EventRead(event, TRK_EV_RESP_SERVICE, 1);
  switch (trk_EventId(event)) {
    case EV_PHONE_GRANT:
      OnGrant(*event);
      break;
    case EV_QUEUED:
      if (service == 8 || service == 10) OnQueued(*event);
      break;
    case EV_DENY:
      if (service == 8 || service == 10) OnDeny(*event);
      break;
    default:
      break;
  }
}

void pers_PhoneEventB(const TrkEvent* event) {
  // cfg_Read stops the radio when codeplug instance 1 is not open.
  if (cfg_Read(0x11577, trk_GetCurrentNetworkIndex(), 16) == 0) {
    Answer(ANSWER_DENY, false, 0);
    return;
  }
  g.answerRequest = *event;
  if (g.state == PHONE_IDLE)
    EnterRinging();
  else if (g.state == PHONE_CONNECTED)
    LogInput(PHONE_INPUT_ANSWER_REQUEST);
}

void pers_PhoneEventC(const TrkEvent* event) {
  CancelPending();
  GrantFrom(*event);
  if (g.state == PHONE_IDLE)
    EnterGrantIdle();
  else if (g.state == PHONE_ANSWERING || g.state == PHONE_DIALLING || g.state == PHONE_CONNECTED)
    EnterChannel();
}

void pers_PhoneChannelStatus(const TrafficStatus* status) {
  g.channelRequested = 0;
  const bool failed = status->klass != 0;
  if (g.state == PHONE_CHANNEL) {
    if (failed)
      EnterReleasing();
    else
      EnterConnected();
    return;
  }
  if (g.state == PHONE_IDLE || (g.state == PHONE_DIALLING && !failed)) return;
  LogInput(PHONE_INPUT_CHANNEL_STATUS);
}

void pers_PhoneChannelEnded(uint8_t released) {
  switch (g.state) {
    case PHONE_CONNECTED:
    case PHONE_GRANT_IDLE:
      if (released != 0) g.dialFlag = 0;
      EnterReleasing();
      break;
    case PHONE_RINGING:
    case PHONE_CHANNEL:
    case PHONE_REFUSING:
      LogInput(PHONE_INPUT_CHANNEL_ENDED);
      break;
    default:
      break;
  }
}

// The channel context loaded a channel: the interconnect takes trunking's
// interconnect time again.
void pers_InterconnectReread() { g.interconnectTimeMs = trk_GetInterconnectTimeMs(); }

/// Tests ///

PhoneView pers_PhoneTestView() {
  PhoneView v{};
  v.state = g.state;
  v.dial = g.dial;
  v.fullCount = g.fullCount;
  std::memcpy(v.digitsText, g.digitsText, sizeof v.digitsText);
  std::memcpy(v.callerName, g.name, sizeof v.callerName);
  v.pendingService = g.pendingService;
  v.callType = g.callType;
  v.lastFeature = g.lastFeature;
  v.dialFlag = g.dialFlag;
  v.queued = g.queued;
  v.attached = g.attached;
  v.channelRequested = g.channelRequested;
  for (const Observer* o = g.observers; o != nullptr; o = o->next) ++v.observers;
  v.stateTimerRunning = sys_TimerActive(g.stateTimer);
  v.stateTimerMs = v.stateTimerRunning ? sys_TimerRemainingMs(g.stateTimer) : 0;
  v.retryTimerRunning = sys_TimerActive(g.retryTimer);
  v.retryTimerMs = v.retryTimerRunning ? sys_TimerRemainingMs(g.retryTimer) : 0;
  v.staleExpiries = g.stateStarts.stale + g.retryStarts.stale;
  v.interconnectTimeMs = g.interconnectTimeMs;
  return v;
}

void pers_PhoneTestReset() { g = Context{}; }
void pers_PhoneTestStateTimeoutPost() { StateExpired(); }
void pers_PhoneTestRetryPost() { RetryExpired(); }
