#include "calls/service_requests.h"

#include <cstring>
#include <initializer_list>

#include "calls/activity_stack.h"
#include "calls/call_pers_services.h"
#include "calls/indications.h"
#include "calls/message_classes.h"
#include "calls/message_service.h"
#include "calls/data_path.h"
#include "calls/data_support.h"
#include "calls/outgoing_call.h"
#include "calls/received_classify.h"
#include "calls/received_framing.h"
#include "calls/short_data.h"
#include "storage/codeplug_db.h"
#include "calls/service_options.h"
#include "calls/session_slots.h"
#include "calls/status_transfer.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/task.h"
#include "drivers/radio_inhibit.h"
#include "pers/call_service_hooks.h"
#include "pers/core/pers_startup.h"
#include "pers/status/request_gate.h"
#include "pers/status/small_services.h"
#include "platform/hal/hal.h"
#include "radio_hw/event_listeners.h"
#include "trunking/cfg_hooks.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "trunking/cfg_override_flag.h"
#include "messages/pers.h"

namespace {

// ---- Classification ----------------------------------------------------------------
//
// One row per line of the class table, searched in order: a row matches when
// the kind is in its mask (kinds 0..15) or at least `kindFrom`, and the
// sub-kind in its mask (sub-kinds 0..31; kAnySub matches every value). Data
// requests put their data class in the kind.

constexpr uint32_t kAnySub = 0xFFFFFFFF;
constexpr uint32_t kNoFrom = 0xFFFFFFFF;

constexpr uint32_t Bits(std::initializer_list<uint32_t> v) {
  uint32_t m = 0;
  for (uint32_t b : v) m |= 1u << b;
  return m;
}

struct ClassRow {
  uint32_t type;
  uint32_t kindMask;
  uint32_t kindFrom;
  uint32_t subMask;
  ServiceClassification out;
};

constexpr ClassRow kClassRows[] = {
    {SVC_TYPE_MESSAGE, Bits({0}), kNoFrom, kAnySub, {0, 10, 3}},
    {SVC_TYPE_MESSAGE, Bits({1}), kNoFrom, Bits({3, 6}), {2, 7, 3}},
    {SVC_TYPE_MESSAGE, Bits({1}), kNoFrom, Bits({4, 5}), {2, 4, 3}},
    {SVC_TYPE_MESSAGE, Bits({1}), kNoFrom, kAnySub, {2, 6, 3}},
    {SVC_TYPE_MESSAGE, Bits({2}), kNoFrom, kAnySub, {4, 6, 3}},
    {SVC_TYPE_MESSAGE, Bits({3}), kNoFrom, kAnySub, {4, 1, 0}},
    {SVC_TYPE_MESSAGE, Bits({4}), kNoFrom, Bits({8, 9, 10}), {3, 2, 1}},
    {SVC_TYPE_MESSAGE, Bits({4}), kNoFrom, kAnySub, {3, 4, 3}},
    {SVC_TYPE_MESSAGE, Bits({5}), kNoFrom, kAnySub, {3, 3, 2}},
    {SVC_TYPE_MESSAGE, Bits({6}), kNoFrom, Bits({4, 5}), {2, 5, 3}},
    {SVC_TYPE_MESSAGE, Bits({6}), kNoFrom, kAnySub, {2, 7, 3}},
    {SVC_TYPE_MESSAGE, 0, 7, kAnySub, {0, 0, 4}},
    {SVC_TYPE_DATA, Bits({1, 2, 3}), kNoFrom, kAnySub, {1, 1, 0}},
    {SVC_TYPE_DATA, Bits({6, 7}), kNoFrom, kAnySub, {1, 8, 3}},
    {SVC_TYPE_DATA, Bits({4, 5, 8, 9}), kNoFrom, kAnySub, {1, 9, 3}},
    {SVC_TYPE_DATA, Bits({0}), 10, kAnySub, {1, 0, 4}},
};
static_assert(sizeof kClassRows / sizeof kClassRows[0] == 16, "twelve message rows and four data rows");

constexpr ServiceClassification kOtherType = {0, 0, 4};
constexpr uint32_t kInitialLevel = 4;
constexpr uint32_t kLevelDeferBusy = 2;  // above this a busy session layer defers
constexpr uint32_t kLevelDeferKilled = 3;

// Close reasons of the call activity (the activity stack's mayClose).
constexpr uint32_t kCloseDataDone = 11;
constexpr uint32_t kCloseMessageDone = 12;
constexpr uint32_t kCloseDataResult = 17;

// Details the routing of class-1 results sets.
constexpr uint32_t kDetailCancelled = 7;
constexpr uint32_t kDetailNotStarted = 8;
constexpr uint32_t kFailureNoAnswer = 5;  // the data path's failure code of an unanswered transfer

// Data call activity states the routing reads and sets.
enum : uint32_t {
  kCallDone = 1,
  kCallHandedOver = 2,
  kCallCancelled = 3,
  kCallYielded = 6,
  kCallFailed = 7,
};

constexpr uint32_t kRestrictedLow = 0xFFFEE0;
constexpr uint32_t kRestrictedHigh = 0xFFFEEF;
constexpr uint32_t kFieldConfirmation = 0x1150D;  // the network answers a cancelled wait with a confirmation

// PERS message layouts: 0x1402, 0x1403 and 0x1404-0x1406 as messages/pers.h
// gives them (a 0x1404 shorter than its confirmation is taken without it);
// 0x1C15 {12 request control}.
constexpr uint32_t kDoneReplyAt = TRANSFER_DONE_AT_CONFIRMATION;
static_assert(CALL_REPLY_BYTES == TRANSFER_CONFIRMATION_BYTES);
constexpr uint32_t kControlBytes = CALL_ACTION_AT_ACTION + 4;

struct Slots {
  ServiceRequestRecord* running[SVC_CLASS_DEFERRED + 1];  // index by class; 0 unused
  ServiceRequestRecord* pending[SVC_CLASS_4 + 1];         // classes 2, 3, 4
  // A data request admitted over a running one: its activity pre-empts the
  // running one's, which reports its 0x1402 first; this one runs next.
  ServiceRequestRecord* dataNext;
};
Slots g;

uint32_t Be32At(const uint8_t* p, uint32_t offset) { return sys_GetBe32(p + offset); }

const uint8_t* MessageBytes(const ServiceRequestRecord* r) { return static_cast<const uint8_t*>(r->payload); }
DataRequestPayload* DataOf(ServiceRequestRecord* r) { return static_cast<DataRequestPayload*>(r->payload); }

void Raise(const ServiceRequestRecord* r, uint32_t kind, uint32_t code) {
  const IndicationRecord rec = {kind, code, 0};
  call_PostIndicationFrom(&rec, static_cast<uint8_t>(r->clientNode), static_cast<uint8_t>(r->clientPort), 0, 0);
}

bool Killed() {
  InhibitState s = IO_INHIBIT_NORMAL;
  return io_ReadInhibitState(&s) && s == IO_INHIBIT_KILLED;
}

// Step 6: a data request, or any request while the deferred machine holds
// one, is dropped; otherwise the deferred machine takes it.
bool Defer(ServiceRequestRecord* r) {
  if (r->type != SVC_TYPE_MESSAGE || g.running[SVC_CLASS_DEFERRED] != nullptr) {
    call_FreeServiceRequest(r);
    return false;
  }
  g.running[SVC_CLASS_DEFERRED] = r;
  call_DeferredEvent(MSG_DEFERRED_HOLD);
  return false;
}

void StartClassService(uint32_t cls, ServiceRequestRecord* r) {
  if (g.running[cls] == nullptr) {
    g.running[cls] = r;
    call_ClassServiceStart(cls, r);
    return;
  }
  // The busy service ends its request and the new one waits for its 0x1402.
  call_FreeServiceRequest(g.pending[cls]);
  g.pending[cls] = r;
  call_ClassServicePreempt(cls);
}

void StartMessageService(ServiceRequestRecord* r) {
  if (call_MessageServiceBusy()) {
    // Only reached in the finishing state or for a more urgent request: the
    // machine finishes and 0x1402 restarts this one.
    call_FreeServiceRequest(g.pending[SVC_CLASS_MESSAGE]);
    g.pending[SVC_CLASS_MESSAGE] = r;
    return;
  }
  g.running[SVC_CLASS_MESSAGE] = r;
  call_MessageServiceSubmit(r);
}

// Step 5: admission against the running request of the class.
bool Admit(ServiceRequestRecord* r) {
  const ServiceRequestRecord* running = g.running[r->serviceClass <= SVC_CLASS_4 ? r->serviceClass : 0];
  switch (r->serviceClass) {
    case SVC_CLASS_DATA:
      if (msg_DataCallBusy() && running != nullptr && r->priority < running->priority) return Defer(r);
      if (running != nullptr) {
        // One request waits behind the running one; a third is refused
        // rather than losing the record of one whose requester waits.
        if (g.dataNext != nullptr) return Defer(r);
        g.dataNext = r;
      } else {
        g.running[SVC_CLASS_DATA] = r;
      }
      msg_DataCallPush(r);
      return true;
    case SVC_CLASS_MESSAGE:
      if (call_MessageServiceBusy() && !call_MessageServiceFinishing() && running != nullptr &&
          r->priority > running->priority)
        return Defer(r);
      StartMessageService(r);
      return true;
    case SVC_CLASS_3:
    case SVC_CLASS_4:
      if (running != nullptr && r->priority < running->priority) return Defer(r);
      StartClassService(r->serviceClass, r);
      return true;
    default:
      call_FreeServiceRequest(r);
      return true;
  }
}

void EndDataRequest(ServiceRequestRecord* r, uint32_t result, uint32_t detail) {
  DataRequestPayload* p = DataOf(r);
  if (p->end != nullptr) p->end(p->context, result, detail, p);
  call_FreeServiceRequest(r);
}

void SendSessionResult(uint32_t result, uint32_t detail) {
  alignas(8) uint8_t m[SESSION_RESULT_BYTES];
  msg_ServiceDonePut(m, MSG_ID_SESSION_RESULT, {0, result, detail});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void DoneData(uint32_t result, uint32_t detail) {
  ServiceRequestRecord* r = g.running[SVC_CLASS_DATA];
  if (r == nullptr) {
    // A 0x1402 after a cancel-all ended the request: nothing to call.
    log_Error(SVC_LOG_DONE_CLASS, HAL_HERE(), SVC_CLASS_DATA, result);
    return;
  }
  g.running[SVC_CLASS_DATA] = g.dataNext;
  g.dataNext = nullptr;
  EndDataRequest(r, result, detail);
  if (call_RequestActivityClose(kCloseDataDone) == 0) SendSessionResult(result, detail);
}

void StartPending(uint32_t cls) {
  ServiceRequestRecord* next = g.pending[cls];
  g.pending[cls] = nullptr;
  if (next == nullptr) return;
  if (cls == SVC_CLASS_MESSAGE) {
    StartMessageService(next);
  } else {
    StartClassService(cls, next);
  }
}

void FreeSlot(uint32_t cls) {
  call_FreeServiceRequest(g.running[cls]);
  g.running[cls] = nullptr;
}

// ---- Routing of class-1 transmit results ---------------------------------------------

bool IsDataClass89(const DataRequestPayload* p) { return p->dataClass == 8 || p->dataClass == 9; }

void DataFailed(ServiceRequestRecord* r, uint32_t code) {
  // The data path's failure code (0..9) is the detail the requester sees.
  r->result = 1;
  r->detail = code;
  if (code == kFailureNoAnswer) {
    call_SendMessage1C1D(0, static_cast<uint8_t>(r->clientNode), static_cast<uint8_t>(r->clientPort));
    if (!IsDataClass89(DataOf(r))) {
      Raise(r, 2, 0);
    } else {
      Raise(r, 1, 5);
      (void)call_RequestActivityClose(kCloseDataResult);
    }
  } else {
    Raise(r, 7, 5);
    (void)call_RequestActivityClose(kCloseDataResult);
  }
  msg_DataCallSetState(kCallFailed);
}

void DataCancelled(ServiceRequestRecord* r) {
  uint16_t network = 0;
  // Cancelled while waiting for the far end's confirmation: the network may
  // count the handed-over packet as delivered.
  if (msg_DataCallState() == kCallHandedOver && cfg_GetChannelNetwork(r->destination, &network) &&
      cfg_Read(kFieldConfirmation, network, 1) != 0) {
    r->result = 0;
    r->detail = 0;
    Raise(r, 2, 0);
  } else {
    r->result = 2;
    r->detail = kDetailCancelled;
  }
  msg_DataCallSetState(kCallCancelled);
}

void DataDone(ServiceRequestRecord* r, const uint8_t* m, uint32_t size) {
  r->result = 0;
  r->detail = 0;
  if (size >= TRANSFER_DONE_BYTES && m[TRANSFER_DONE_AT_CONFIRMED] == 1)
    call_ReportReceivedData(m + kDoneReplyAt, static_cast<uint8_t>(r->clientNode),
                            static_cast<uint8_t>(r->clientPort));
  const uint32_t cls = DataOf(r)->dataClass;
  if (cls == 5 || cls == 8 || cls == 9) {
    Raise(r, 1, 5);
    (void)call_RequestActivityClose(kCloseDataResult);
  } else {
    Raise(r, 2, 0);
  }
  msg_DataCallSetState(kCallDone);
}

void RouteData(uint16_t id, const uint8_t* m, uint32_t size) {
  ServiceRequestRecord* r = g.running[SVC_CLASS_DATA];
  if (r == nullptr) {
    log_Error(SVC_LOG_RESULT, HAL_HERE(), id, SVC_CLASS_DATA);
    return;
  }
  // After a yield the activity reports what the yield marked.
  if (msg_DataCallState() != kCallYielded) {
    if (id == MSG_ID_TRANSFER_FAILED) {
      DataFailed(r, Be32At(m, TRANSFER_FAILED_AT_CODE));
    } else if (id == MSG_ID_TRANSFER_CANCELLED) {
      DataCancelled(r);
    } else {
      DataDone(r, m, size);
    }
  }
  msg_DataCallReport();
}

uint32_t ClassResultOf(uint16_t id) { return id == MSG_ID_TRANSFER_DONE ? 0 : id == MSG_ID_TRANSFER_CANCELLED ? 2 : 1; }

void RouteResult(TaskMessage* msg) {
  const auto* m = reinterpret_cast<const uint8_t*>(msg);
  // 0x1405 carries the class only; 0x1406 also its failure code.
  if (msg->size < (msg->id == MSG_ID_TRANSFER_FAILED ? TRANSFER_FAILED_BYTES : TRANSFER_CANCELLED_BYTES)) {
    log_Error(SVC_LOG_SHORT, HAL_HERE(), msg->id, msg->size);
    return;
  }
  const uint32_t cls = Be32At(m, TRANSFER_AT_CLASS);
  switch (cls) {
    case SVC_CLASS_DATA:
      RouteData(msg->id, m, msg->size);
      return;
    case SVC_CLASS_MESSAGE:
      call_MessageServiceResult(msg->id);
      return;
    case SVC_CLASS_3:
    case SVC_CLASS_4:
      call_ClassServiceResult(cls, ClassResultOf(msg->id));
      return;
    case SVC_CLASS_DEFERRED:
      call_DeferredResult(ClassResultOf(msg->id));
      return;
    default:
      log_Error(SVC_LOG_RESULT, HAL_HERE(), msg->id, cls);
      return;
  }
}

// Path event 1 comes from the path service's caller's task: its work is moved
// onto the PERS task.
void PathEventOnPers(void*) {
  call_ServiceOptionsSetPathFlag();
  call_OutgoingCallRepeatNow();
}

void PathEventListener(uint32_t event) {
  if (event == 1) sys_PostCallNoArgs(TASK_PERS, PathEventOnPers);
}

void CancelAllOnPers(void*) { call_CancelAllRequests(); }

}  // namespace

ServiceClassification call_ClassifyServiceRequest(uint32_t type, uint32_t kind, uint32_t subKind) {
  for (const ClassRow& row : kClassRows) {
    if (row.type != type) continue;
    const bool kindIn = (kind < 32 && (row.kindMask >> kind & 1) != 0) || kind >= row.kindFrom;
    const bool subIn = row.subMask == kAnySub || (subKind < 32 && (row.subMask >> subKind & 1) != 0);
    if (kindIn && subIn) return row.out;
  }
  log_Error(SVC_LOG_TYPE, HAL_HERE(), type, 0);
  return kOtherType;
}

uint8_t call_RestrictedOf(uint32_t serviceClass, const uint8_t* payload) {
  if (serviceClass != SVC_CLASS_MESSAGE || Be32At(payload, SVC_MSG_PRESENTATION) != 1) return 0;
  switch (Be32At(payload, SVC_MSG_FLAVOUR)) {
    case 0:
      return cfg_IsGlobal12215One() ? 0 : 1;
    case 4: {
      const uint32_t source = Be32At(payload, SVC_MSG_SOURCE);
      return source >= kRestrictedLow && source <= kRestrictedHigh ? 0 : 1;
    }
    default:
      return 0;
  }
}

bool call_SubmitServiceRequest(uint32_t clientNode, uint32_t clientPort, uint16_t destination, const void* payload,
                               uint32_t type) {
  auto* r = static_cast<ServiceRequestRecord*>(sys_Malloc(sizeof(ServiceRequestRecord)));
  *r = {clientNode, clientPort, type, 0, kInitialLevel, SVC_CLASS_NONE, destination, 0, nullptr, 1, 0};
  ServiceClassification c = kOtherType;
  if (type == SVC_TYPE_MESSAGE) {
    r->payload = sys_Malloc(SVC_MESSAGE_PAYLOAD_BYTES);
    std::memcpy(r->payload, payload, SVC_MESSAGE_PAYLOAD_BYTES);
    const uint8_t* m = MessageBytes(r);
    c = call_ClassifyServiceRequest(type, Be32At(m, SVC_MSG_KIND), Be32At(m, SVC_MSG_SUBKIND));
    r->restricted = call_RestrictedOf(c.serviceClass, m);
  } else if (type == SVC_TYPE_DATA) {
    r->payload = sys_Malloc(sizeof(DataRequestPayload));
    std::memcpy(r->payload, payload, sizeof(DataRequestPayload));
    c = call_ClassifyServiceRequest(type, DataOf(r)->dataClass, 0);
  } else {
    log_Error(SVC_LOG_TYPE, HAL_HERE(), type, 0);
  }
  r->serviceClass = c.serviceClass;
  r->priority = c.priority;
  r->level = c.level;
  if (r->payload == nullptr) {
    // No payload to hand to any service.
    call_FreeServiceRequest(r);
    return false;
  }
  if (call_IsSessionNotIdle() && r->level > kLevelDeferBusy) return Defer(r);
  if (type == SVC_TYPE_MESSAGE && r->level == kLevelDeferKilled && (Killed() || cfg_GetOverrideFlag() != 0))
    return Defer(r);
  return Admit(r);
}

void call_SubmitDataRequest(uint32_t clientNode, uint32_t clientPort, uint16_t destination,
                            const uint8_t params[SVC_DATA_PARAMS_BYTES], uint8_t* text, uint32_t textLength,
                            uint32_t code, uint32_t dataClass, DataHandedFn handedFn, DataEndFn endFn,
                            uint32_t value, void* context) {
  DataRequestPayload p = {};
  std::memcpy(p.params, params, SVC_DATA_PARAMS_BYTES);
  p.text = text;
  p.textLength = textLength;
  p.code = code;
  p.dataClass = dataClass;
  p.context = context;
  p.handed = handedFn;
  p.end = endFn;
  p.value = value;
  if (call_SubmitServiceRequest(clientNode, clientPort, destination, &p, SVC_TYPE_DATA)) return;
  // The refused request's free has released the text it owned.
  const uint32_t kind = sys_GetBe32(p.params);
  if (kind == 6 || kind == 7) p.text = nullptr;
  if (endFn != nullptr) endFn(context, 1, kDetailNotStarted, &p);
}

bool call_CancelServiceRequests(uint32_t flag) {
  bool any = msg_DataTransferCancel();
  for (uint32_t cls = SVC_CLASS_3; cls <= SVC_CLASS_4; ++cls) {
    if (g.pending[cls] == nullptr) continue;
    call_FreeServiceRequest(g.pending[cls]);
    g.pending[cls] = nullptr;
    any = true;
  }
  for (uint32_t cls = SVC_CLASS_MESSAGE; cls <= SVC_CLASS_DEFERRED; ++cls)
    if (g.running[cls] != nullptr) any = true;
  call_MessageServiceCancel(flag != 0 ? 1 : 2);
  call_ClassServiceCancel(SVC_CLASS_3);
  call_ClassServiceCancel(SVC_CLASS_4);
  // The deferred machine logs a cancel it cannot take: only a held request
  // is cancelled.
  if (g.running[SVC_CLASS_DEFERRED] != nullptr) call_DeferredEvent(MSG_DEFERRED_CANCEL);
  return any;
}

void call_CancelAllRequests() {
  msg_DataPathReset();
  // The reset drops the transfer that would have reported this request's
  // end: the requester is answered here, once, and the slot is emptied so a
  // late 0x1402 finds nothing to call.
  ServiceRequestRecord* ended[] = {g.running[SVC_CLASS_DATA], g.dataNext};
  g.running[SVC_CLASS_DATA] = nullptr;
  g.dataNext = nullptr;
  for (ServiceRequestRecord* r : ended)
    if (r != nullptr) EndDataRequest(r, 2, kDetailCancelled);
  (void)call_CancelServiceRequests(0);
}

void call_PostCancelAllRequests() { sys_PostCallNoArgs(TASK_PERS, CancelAllOnPers); }

void call_DataRequestHandedOver() {
  msg_DataCallSetState(kCallHandedOver);
  call_DataRequestProgress();
}

void call_DataRequestProgress() {
  ServiceRequestRecord* r = g.running[SVC_CLASS_DATA];
  if (r == nullptr) {
    log_Error(SVC_LOG_PROGRESS, HAL_HERE(), 0, 0);
    return;
  }
  DataRequestPayload* p = DataOf(r);
  if (p->handed != nullptr) p->handed(p->context, r->detail);
}

void call_DataRequestEnd(uint32_t result, uint32_t detail) { DoneData(result, detail); }

bool call_MsgRequestActive() {
  constexpr uint32_t kDataKindStatus = 4;
  const ServiceRequestRecord* r = g.running[SVC_CLASS_DATA];
  if (r == nullptr || r->type != SVC_TYPE_DATA || r->payload == nullptr) return false;
  return sys_GetBe32(static_cast<const DataRequestPayload*>(r->payload)->params) == kDataKindStatus;
}

// Action code 8 names no service of its own: the requester hears "not
// possible" (code 5).
void call_RequestAction8(uint8_t node, uint8_t port) {
  constexpr uint32_t kReference = 8;
  constexpr uint32_t kNotPossible = 5;
  call_SendRequestResult(node, port, kReference, kNotPossible, 1);
}

// No codeplug table holds a level per address or group of a channel: the
// lookups find nothing and the channel service reports ok 0.
bool call_ChannelAddressLookup(uint16_t, uint32_t, uint32_t*) { return false; }
bool call_ChannelGroupLookup(uint16_t, uint8_t, uint32_t*) { return false; }

bool call_RunningDataRequestClient(uint8_t* node, uint8_t* port) {
  const ServiceRequestRecord* r = g.running[SVC_CLASS_DATA];
  if (r == nullptr) return false;
  *node = static_cast<uint8_t>(r->clientNode);
  *port = static_cast<uint8_t>(r->clientPort);
  return true;
}

void call_ServiceRequestInit() {
  g = {};
  call_MessageServiceInit();
  call_MessageClassesInit();
  call_ReceivedClassifyInit();
  call_StatusTransferInit();
  call_OutgoingCallInit();
  call_ServiceOptionsInit();
  msg_DataPathReset();
  msg_DataCallReset();
  // The short data bridge's settings and mode: no other start-up step
  // reads them, so the request services' data path step does.
  if (db_IsInstanceOpen(1)) msg_DataPathInit();
  msg_DataSupportInit();
  (void)path_AddEventListener(PathEventListener);
}

void call_ServiceNetworkChanged(uint16_t network) {
  const uint32_t subtype = cfg_GetNetworkSubtype(network);
  if (subtype <= 5 || subtype == 7) {
    const CallIndicationHooks none = {};
    call_SetIndicationHooks(&none);
  }
  call_LoadNetworkServiceOptions(network);
  pers_SetExclusiveIndications(cfg_IsNetworkNonPlain(network) ? 1 : 0);
}

void call_FreeServiceRequest(ServiceRequestRecord* request) {
  if (request == nullptr) return;
  if (request->type == SVC_TYPE_DATA && request->payload != nullptr) {
    DataRequestPayload* p = DataOf(request);
    const uint32_t kind = sys_GetBe32(p->params);
    if (kind == 6 || kind == 7) sys_Free(p->text);
  }
  sys_Free(request->payload);
  sys_Free(request);
}

ServiceRequestRecord* call_ServiceSlot(uint32_t serviceClass) {
  return serviceClass >= SVC_CLASS_DATA && serviceClass <= SVC_CLASS_DEFERRED ? g.running[serviceClass] : nullptr;
}

ServiceRequestRecord* call_ServicePending(uint32_t serviceClass) {
  return serviceClass >= SVC_CLASS_MESSAGE && serviceClass <= SVC_CLASS_4 ? g.pending[serviceClass] : nullptr;
}

void call_ServiceRequestsTestReset() { g = {}; }
void call_ServiceRequestsTestSetSlot(uint32_t serviceClass, ServiceRequestRecord* record) {
  if (serviceClass >= SVC_CLASS_DATA && serviceClass <= SVC_CLASS_DEFERRED) g.running[serviceClass] = record;
}

// ---- PERS messages -------------------------------------------------------------------

void call_OnRequest1402(TaskMessage* msg) {
  if (msg->size < SERVICE_DONE_BYTES) {
    log_Error(SVC_LOG_SHORT, HAL_HERE(), msg->id, msg->size);
    return;
  }
  const ServiceDoneMessage done = msg_ServiceDoneGet(msg);
  const uint32_t cls = done.serviceClass;
  switch (cls) {
    case SVC_CLASS_DATA:
      DoneData(done.result, done.detail);
      return;
    case SVC_CLASS_MESSAGE:
      FreeSlot(SVC_CLASS_MESSAGE);
      StartPending(SVC_CLASS_MESSAGE);
      (void)call_RequestActivityClose(kCloseMessageDone);
      return;
    case SVC_CLASS_3:
    case SVC_CLASS_4:
      FreeSlot(cls);
      StartPending(cls);
      return;
    case SVC_CLASS_DEFERRED:
      FreeSlot(SVC_CLASS_DEFERRED);
      return;
    default:
      log_Error(SVC_LOG_DONE_CLASS, HAL_HERE(), cls, done.result);
      return;
  }
}

void call_OnRequest1404(TaskMessage* m) { RouteResult(m); }
void call_OnRequest1405(TaskMessage* m) { RouteResult(m); }
void call_OnRequest1406(TaskMessage* m) { RouteResult(m); }

void call_OnMsg1C15(TaskMessage* msg) {
  const auto* m = reinterpret_cast<const uint8_t*>(msg);
  if (msg->size < kControlBytes) {
    log_Error(SVC_LOG_SHORT, HAL_HERE(), msg->id, msg->size);
    return;
  }
  switch (Be32At(m, CALL_ACTION_AT_ACTION)) {
    case 0:
      call_MessageServiceContinue();
      return;
    case 1:
      call_CancelAllRequests();
      return;
    case 3:
      (void)call_OutgoingCallCancel();
      call_SessionSlotEndCurrent();
      (void)msg_DataTransferCancel();
      return;
    case 4:
    case 5: {
      const ServiceRequestRecord* r = g.running[SVC_CLASS_MESSAGE];
      if (r == nullptr || !call_MessageServiceBusy()) return;
      const uint8_t* p = MessageBytes(r);
      const uint32_t sub = Be32At(p, SVC_MSG_SUBKIND);
      if (Be32At(p, SVC_MSG_KIND) == 6 && sub >= 4 && sub <= 6)
        call_MessageServiceCancel(Be32At(m, 12) == 4 ? 2 : 1);
      return;
    }
    default:
      return;
  }
}

void call_OnEvent0C38() {
  ServiceRequestRecord* r = g.running[SVC_CLASS_DATA];
  if (r != nullptr) DataOf(r)->confirmed = 1;
  msg_DataTransferNoRepeat();
}
