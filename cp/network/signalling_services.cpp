#include "cp/network/signalling_services.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/audio/audio_clients.h"
#include "cp/audio/audio_profiles.h"
#include "cp/channel/conv_requests.h"
#include "cp/network/service_block.h"
#include "cp/network/service_records.h"
#include "cp/upcalls.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_audio.h"
#include "storage/codeplug_db.h"

namespace {

constexpr uint32_t kServices = 2;
constexpr uint32_t kTypeProfileStatus = 1;
constexpr uint32_t kTypeSubtype2Status = 8;
constexpr uint32_t kQueueKind = 6;
constexpr uint32_t kListField = 0x14402;  // the list whose codes are kinds 2 and 0
constexpr uint32_t kElementsMax = 255;    // a codeplug element index is a byte
constexpr uint32_t kResourceAcquire = 0;
constexpr uint32_t kResourceRelease = 1;
constexpr uint32_t kRouteType = 1;
constexpr uint32_t kProfileHoldIndex = 7;  // 0x14806: the hold time (ms)
// The sub-type 2 area's timings (0x13F03, 0x13F05) and route flag (0x11507).
constexpr uint32_t kAreaTiming1 = 8;
constexpr uint32_t kAreaTiming2 = 9;
constexpr uint32_t kAreaRouteFlag = 11;
// The profile area's timings (0x14803, 0x14805).
constexpr uint32_t kProfileTiming1 = 5;
constexpr uint32_t kProfileTiming2 = 6;

struct Service {
  uint8_t busy;
  CpCodeSequence* sequence;  // heap; the code sequence in flight
};

struct State {
  Service services[kServices];
  Subtype2Area area;
  Subtype2Params params;
  uint8_t params_held;
  uint8_t* status;  // the sub-type 2 status buffer (heap)
  SwTimer* hold;
  uint8_t session_busy;
};
State g;

uint8_t Flag1(const CpSignallingRequest& r) { return static_cast<uint8_t>((r.option_word >> 11) & 1u); }
uint8_t Flag2(const CpSignallingRequest& r) { return static_cast<uint8_t>((r.option_word >> 12) & 1u); }

const uint16_t* Params(uint32_t service) {
  return service == CP_SERVICE_PROFILE ? cp_InbandServiceBlock()->profile : g.area.values;
}

void Timings(uint32_t service, uint16_t* first, uint16_t* second) {
  const uint16_t* p = Params(service);
  *first = p[service == CP_SERVICE_PROFILE ? kProfileTiming1 : kAreaTiming1];
  *second = p[service == CP_SERVICE_PROFILE ? kProfileTiming2 : kAreaTiming2];
}

void Reply(const CpSignallingRequest& r, uint32_t value) {
  cp_ConvRequestReply(r.index, r.handle, 2, CP_OP_SEQUENCE, Flag1(r), Flag2(r), value);
}

void FreeSequence(Service& s) {
  sys_Free(s.sequence);
  s.sequence = nullptr;
}

// Appends a code; returns false once the record is full (the rest is
// counted by the caller, not kept).
bool Append(CpCodeSequence* seq, uint32_t code, uint32_t kind) {
  if (seq->count >= CP_SIGNALLING_CODES) return false;
  seq->codes[seq->count] = code;
  seq->kinds[seq->count] = kind;
  seq->count++;
  return true;
}

// The codes of a text: unknown characters become gaps. Returns how many
// codes the text has.
uint32_t FromText(const char* text, CpCodeSequence* seq) {
  uint8_t repeat = 1;
  uint32_t total = 0;
  for (const char* c = text; *c != '\0'; c++, total++) {
    uint32_t code = call_SignallingCharToCode(*c);
    if (code == CALL_CODE_UNKNOWN) code = CP_SIGNALLING_GAP;
    (void)Append(seq, code, cp_TextClassify(code, &repeat));
  }
  return total;
}

// The codes of the codeplug list the request names. False when the list
// cannot be read; *total is the list's code count.
bool FromList(const CpSignallingRequest& r, CpCodeSequence* seq, uint32_t* total) {
  CpFieldRef ref{};
  const bool resolved = call_SignallingListResolve(r.value, r.word_b, &ref.field, &ref.record);
  ref.element = resolved ? 1 : 0;
  uint16_t count = 0;
  if (!cp_FieldCountGet(&ref, &count)) return false;
  const bool own_list = ref.field == kListField;
  bool first = true;
  *total = count;
  for (uint32_t i = 0; i < count && i < kElementsMax && seq->count < CP_SIGNALLING_CODES; i++) {
    const uint32_t code = db_ReadField(nullptr, ref.field, ref.record, static_cast<uint8_t>(i), 8, 0, 0);
    uint32_t kind = CP_CODE_GAP;
    if (code != CP_SIGNALLING_GAP) {
      kind = first ? (own_list ? CP_CODE_FIRST_LIST : CP_CODE_FIRST) : (own_list ? CP_CODE_NEXT_LIST : CP_CODE_NEXT);
      first = false;
    }
    (void)Append(seq, code, kind);
  }
  return true;
}

void SequenceDone(uint32_t service, uint32_t result) {
  Service& s = g.services[service];
  if (s.sequence == nullptr) SYS_FATAL(service, result);
  s.busy = 0;
  if (result != 0 && !pers_StatusSequenceReport(service, s.sequence)) SYS_FATAL(service, s.sequence->count);
  FreeSequence(s);
}

void SendSequence(uint32_t service, const CpSignallingRequest& r, ConvCompletionFn done) {
  Service& s = g.services[service];
  iotxrx_ResumeAudioService();
  if (s.sequence != nullptr) {
    Reply(r, CP_SIGNAL_BUSY);
    return;
  }
  auto* seq = static_cast<CpCodeSequence*>(sys_Malloc(sizeof(CpCodeSequence)));
  std::memset(seq, 0, sizeof *seq);
  uint32_t total = 0;
  const bool read = r.text != nullptr ? (total = FromText(r.text, seq), true) : FromList(r, seq, &total);
  if (total > CP_SIGNALLING_CODES) log_Error(CP_LOG_SIGNAL_CODES_CUT, HAL_HERE(), service, total);
  if (seq->count == 0) {
    sys_Free(seq);
    Reply(r, read ? CP_SIGNAL_EMPTY : CP_SIGNAL_UNREADABLE);
    return;
  }
  s.sequence = seq;
  uint16_t first = 0, second = 0;
  Timings(service, &first, &second);
  const ConvRequest op = {r.handle, r.index, 2, CP_OP_SEQUENCE, first, second, Flag1(r), Flag2(r), 0};
  cp_ConvOperationStart(&op, done, 0);
  s.busy = 1;
}

void SendStatus(const CpSignallingRequest& r, uint32_t op_code, ConvCompletionFn done) {
  const ConvRequest op = {r.handle, r.index, 2, op_code, 0, 0, Flag1(r), Flag2(r), 0};
  cp_ConvOperationStart(&op, done, 0);
}

// ---- Method tables ------------------------------------------------------------

void Begin(uint32_t service, uint32_t request) {
  iotxrx_ResumeAudioService();
  if (pers_StatusRequestAccept(request)) {
    call_SignallingQueueContinue();
    return;
  }
  log_Error(CP_LOG_SIGNAL_BEGIN_REFUSED, HAL_HERE(), service, 0);
}

void Complete(uint32_t service, uint32_t request) {
  if (service == CP_SERVICE_PROFILE) iotxrx_ResumeAudioService();
  pers_StatusNotify(request);
  call_SignallingQueueComplete();
}

void Abort(uint32_t) { sys_SendEvent(TASK_PERS, CP_EVT_SIGNALLING_ABORT, 0); }

void ProfileBegin(uint32_t request) { Begin(CP_SERVICE_PROFILE, request); }
void ProfileComplete(uint32_t request) { Complete(CP_SERVICE_PROFILE, request); }
void Subtype2Begin(uint32_t request) { Begin(CP_SERVICE_SUBTYPE2, request); }
void Subtype2Complete(uint32_t request) { Complete(CP_SERVICE_SUBTYPE2, request); }

constexpr SignallingMethods kMethods[kServices] = {
    {ProfileBegin, ProfileComplete, Abort},
    {Subtype2Begin, Subtype2Complete, Abort},
};

// Queues the service's status request; false when the operation did not
// start.
bool StatusStarted(uint32_t service, uint32_t result) {
  Service& s = g.services[service];
  if (result == 0) {
    s.busy = 0;
    return false;
  }
  s.busy = 1;
  call_SignallingRequestStart(kQueueKind, Params(service), &kMethods[service]);
  return true;
}

// ---- Hold timer ---------------------------------------------------------------

// The expiry only posts: the release runs on the CP task.
void HoldExpired(void*) { cp_ProfileHoldExpiry(); }
void OnHoldTimer() { sys_PostCallNoArgs(TASK_CP, HoldExpired); }

}  // namespace

/// Requests ///

void cp_ProfileSignallingSend(TaskMessage* m) {
  CpSignallingRequest r{};
  if (!cp_SignallingRequestParse(m, &r)) return;  // answered refused there
  cp_ProfileSignallingRequest(&r);
}

void cp_ProfileSignallingRequest(const CpSignallingRequest* request) {
  if (request->type == kTypeProfileStatus) {
    SendStatus(*request, CP_OP_PROFILE_STATUS, cp_ProfileStatusStarted);
    return;
  }
  SendSequence(CP_SERVICE_PROFILE, *request, cp_ProfileSequenceDone);
}

void cp_Subtype2SignallingSend(const CpSignallingRequest* request) {
  if (request->type == kTypeSubtype2Status) {
    SendStatus(*request, CP_OP_SUBTYPE2_STATUS, cp_Subtype2StatusStarted);
    return;
  }
  SendSequence(CP_SERVICE_SUBTYPE2, *request, cp_Subtype2SequenceDone);
}

/// Completions ///

void cp_ProfileStatusStarted(uint32_t result) {
  if (!StatusStarted(CP_SERVICE_PROFILE, result)) return;
  cp_ModeFlagTempSet();
  cp_HwResourceAcquire(kResourceAcquire, CP_PROFILE_HW_RESOURCE);
}

void cp_Subtype2StatusStarted(uint32_t result) {
  if (!StatusStarted(CP_SERVICE_SUBTYPE2, result)) return;
  if (g.area.values[kAreaRouteFlag] != 0) {
    cp_AudioRouteModeStart(kRouteType);
    cp_AudioRouteModeMark();
  }
}

void cp_ProfileSequenceDone(uint32_t result) { SequenceDone(CP_SERVICE_PROFILE, result); }
void cp_Subtype2SequenceDone(uint32_t result) { SequenceDone(CP_SERVICE_SUBTYPE2, result); }

/// CP messages ///

void cp_OnSignallingStep(TaskMessage*) {
  if (g.services[CP_SERVICE_PROFILE].busy != 0) cp_ConvStepRerun(CP_SERVICE_PROFILE);
  if (g.services[CP_SERVICE_SUBTYPE2].busy != 0) cp_ConvStepRerun(CP_SERVICE_SUBTYPE2);
}

// 0x1844 may come without a body (the status sender sends its 8-byte head
// only): the word is then 0.
// 0x1845, and a 0x1844 that ends before its word (the status sender's end:
// the head alone), are the stop mark: the sequence ends after what is
// queued. Read as a word, the end was a NUL digit, refused and logged.
void cp_SignallingQueueMessage(TaskMessage* m) {
  if (m->id == CP_MSG_SIGNALLING_MESSAGE || m->size < SIGNALLING_WORD_AT_WORD + 4) {
    call_SignallingQueueMessage(m);
    return;
  }
  call_SignallingQueueWord(msg_SignallingWord(m));
}

void cp_ConvStepRerun(uint32_t variant) {
  if (variant >= kServices) return;
  const ConvRequestView v = cp_ConvRequestView();
  constexpr uint32_t kSlot = 1;  // type 2
  if (v.slot_active[kSlot] == 0) return;
  const uint32_t kind = v.slot_kind[kSlot];
  const uint32_t status = variant == CP_SERVICE_PROFILE ? CP_OP_PROFILE_STATUS : CP_OP_SUBTYPE2_STATUS;
  if (kind != status && kind != CP_OP_SEQUENCE) return;
  if (v.slot_started[kSlot] != 0) {  // its start event has not run yet
    cp_ConvOnActivityStartEvent(2);
    return;
  }
  cp_ConvActivityEnd(kind, false);
}

/// Hold timer ///

void cp_ProfileHoldTimerStart() {
  call_SignallingRequestStop();
  cp_ModeFlagTempClear();
  if (g.hold == nullptr) g.hold = sys_TimerCreateFn(OnHoldTimer);
  const uint16_t ms = cp_InbandServiceBlock()->profile[kProfileHoldIndex];
  if (ms == 0) {
    OnHoldTimer();
    return;
  }
  sys_TimerStart(g.hold, ms);
}

void cp_ProfileHoldExpiry() {
  cp_HwResourceAcquire(kResourceRelease, CP_PROFILE_HW_RESOURCE);
  if (g.hold != nullptr) sys_TimerDelete(&g.hold);
}

/// Sub-type 2 service ///

void cp_Subtype2Release() {
  g.services[CP_SERVICE_SUBTYPE2].busy = 0;
  call_SignallingRequestStop();
}

void cp_Subtype2Start() {
  cp_Subtype2StatusBufferReset();
  cp_Subtype2StatusFrameReset();
}

void cp_Subtype2ParamsApply(const Subtype2Params* p) {
  const uint16_t values[CP_SUBTYPE2_VALUES] = {p->values[0], p->values[1], p->values[2], p->values[6], p->radio_value,
                                               p->flag_f08,  p->value_f28, p->value_f36, p->values[3], p->values[4],
                                               p->values[5], p->flag_f07,  p->flag_14001};
  std::memcpy(g.area.values, values, sizeof values);
  g.params = *p;
  g.params_held = 1;
  if (!pers_StatusSubtype2Set(&g.area)) SYS_FATAL(0, 0x13F00);
}

// The sub-type 2 service has no activity hook.
void cp_Subtype2Activity(uint32_t) {}

void cp_Subtype2ChannelApply() {
  if (g.params_held == 0) return;
  const Subtype2Params params = g.params;
  cp_Subtype2ParamsApply(&params);
}

void cp_Subtype2StatusBufferReset() {
  if (g.status != nullptr) {
    log_Error(CP_LOG_SIGNAL_STATUS_HELD, HAL_HERE(), 0, 0);
    sys_Free(g.status);
  }
  g.status = static_cast<uint8_t*>(sys_Malloc(CP_STATUS_BUFFER_BYTES));
  std::memset(g.status, 0, CP_STATUS_BUFFER_BYTES);
  sys_PutBe32(g.status + CP_STATUS_BUFFER_BYTES - 4, CP_STATUS_LAST_WORD);
}

void cp_Subtype2StatusFrameReset() {
  if (g.status != nullptr) g.status[CP_STATUS_PENDING_OFFSET] = 0;
  if (pers_GetStatusMode() <= 1) pers_StatusModeRefresh();
  if (pers_GetStatusModeSecondary() <= 1) pers_StatusCountersSet(0, 1);
}

/// Getters ///

uint8_t cp_ProfileBusyGet() { return g.services[CP_SERVICE_PROFILE].busy; }
uint8_t cp_Subtype2BusyGet() { return g.services[CP_SERVICE_SUBTYPE2].busy; }
uint8_t cp_ProfileFlagGet() { return cp_InbandServiceBlock()->status_flag; }

// Logical inverse of the low byte of 0x11536 while 0x11507 is set.
uint8_t cp_Subtype2OptionGet() {
  if (g.params.flag_f07 == 0) return 0;
  return (g.params.value_f36 & 0xFFu) == 0 ? 1 : 0;
}

void cp_SignallingSessionBusySet(uint8_t busy) { g.session_busy = busy; }
uint8_t cp_SignallingSessionBusyGet() { return g.session_busy; }

/// Tests ///

SignallingServicesView cp_SignallingServicesView() {
  SignallingServicesView v{};
  for (uint32_t i = 0; i < kServices; i++) {
    v.busy[i] = g.services[i].busy;
    v.in_flight[i] = g.services[i].sequence != nullptr ? 1 : 0;
    if (g.services[i].sequence != nullptr) v.sequence[i] = *g.services[i].sequence;
  }
  v.subtype2 = g.area;
  v.subtype2_status = g.status;
  v.hold_timer = g.hold != nullptr ? 1 : 0;
  return v;
}

// Nothing is freed: a new boot has a new heap and timer service.
void cp_SignallingServicesTestReset() { g = {}; }
