#include "calls/message_classes.h"

#include "calls/data_path.h"
#include "calls/data_support.h"
#include "calls/message_service.h"
#include "calls/session_objects.h"
#include "calls/received_framing.h"
#include "calls/status_transfer.h"
#include "core/bitfield.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "pers/status/status_event.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "messages/pers.h"

namespace {

constexpr uint32_t kFieldShowMode1 = 0x11514;
constexpr uint32_t kFieldShowMode2 = 0x11515;
constexpr uint32_t kFieldClass4Show = 0x11517;
constexpr uint32_t kFieldStatusEvent = 0x11518;
constexpr uint32_t kFieldEndsOneShot = 0x11519;

constexpr uint32_t kPayloadDelivery = 20;
constexpr uint32_t kPayloadAnswerMode = 24;
constexpr uint32_t kPayloadStatusValue = 32;

enum : uint32_t {
  C_IDLE = 0,
  C_RUNNING = 1,  // class 4: started
  C_PRESENTING = 2,  // class 3: ending after preemption
  C_ENDING = 3,
};

struct ClassService {
  uint32_t state;
  ServiceRequestRecord* request;
};

struct Deferred {
  SmCellMachine machine;
  uint32_t result;
};

ClassService g3 = {};
ClassService g4 = {};
Deferred gd = {};

uint32_t Word(const ServiceRequestRecord* r, uint32_t offset) {
  return sys_GetBe32(static_cast<const uint8_t*>(r->payload) + offset);
}

uint32_t NetField(uint32_t id, uint16_t channel) {
  uint16_t network = CFG_NONE;
  if (!cfg_GetChannelNetwork(channel, &network) || !cfg_HasRecord(id, network)) return 0;
  return cfg_Read(id, network, 1);
}

void SendDone(uint32_t serviceClass, uint32_t result) {
  alignas(8) uint8_t m[SERVICE_DONE_BYTES];
  msg_ServiceDonePut(m, MSG_ID_SERVICE_DONE, {serviceClass, result, 0});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(m));
}

void QueueTransfer(uint32_t service) {
  const StatusTransferRequest transfer = {service, 0xFFFF, 0xFFFF, 1, 1};
  msg_DataPathQueueRequestService(&transfer);
}

// The end of a class service: the mapped result into the request and
// 0x1402; the service is idle for the request the arbiter starts next.
void EndClass(ClassService& s, uint32_t serviceClass, uint32_t transmitResult) {
  const uint32_t result = call_MapTransmitResult(transmitResult);
  if (s.request != nullptr) s.request->result = result;
  s.state = C_IDLE;
  s.request = nullptr;
  SendDone(serviceClass, result);
}

// Preemption of a running transfer: cancel it and wait for its result, or
// end at once when none runs for the service.
void CancelOrEnd(ClassService& s, uint32_t serviceClass) {
  if (call_SessionServiceBusyFor(serviceClass)) {
    (void)call_RequestSessionCancel();
    return;
  }
  EndClass(s, serviceClass, 0);
}

void LogClass(uint32_t serviceClass, uint32_t state, uint32_t code) {
  log_Error(serviceClass == SVC_CLASS_3 ? MSG_CLASS3_LOG_EVENT : MSG_CLASS4_LOG_EVENT, HAL_HERE(), state, code);
}

// ---- Class 3 -------------------------------------------------------------------------

void Class3Start(ServiceRequestRecord* r) {
  if (g3.state != C_IDLE) {
    LogClass(SVC_CLASS_3, g3.state, MSG_CLASS_EV_START);
    return;
  }
  g3 = {C_RUNNING, r};
  const uint8_t* p = static_cast<const uint8_t*>(r->payload);
  msg_StatusEvent(r->destination, Word(r, kPayloadStatusValue));
  const uint32_t mode = Word(r, kPayloadAnswerMode);
  const uint32_t field = mode == 1 ? kFieldShowMode1 : mode == 2 ? kFieldShowMode2 : 0;
  if (call_MessageDisplayAllowed(r->destination, p) && Word(r, kPayloadDelivery) == 1 && field != 0 &&
      NetField(field, r->destination) != 0) {
    QueueTransfer(SVC_CLASS_3);
    return;
  }
  EndClass(g3, SVC_CLASS_3, 0);
}

void Class3Preempt() {
  if (g3.state != C_RUNNING) {
    LogClass(SVC_CLASS_3, g3.state, MSG_CLASS_EV_PREEMPT);
    return;
  }
  g3.state = C_PRESENTING;
  CancelOrEnd(g3, SVC_CLASS_3);
}

void Class3Result(uint32_t result) {
  if (g3.state != C_RUNNING && g3.state != C_PRESENTING) {
    LogClass(SVC_CLASS_3, g3.state, MSG_CLASS_EV_RESULT);
    return;
  }
  g3.state = C_ENDING;
  EndClass(g3, SVC_CLASS_3, result);
}

// ---- Class 4 -------------------------------------------------------------------------

void Class4Start(ServiceRequestRecord* r) {
  if (g4.state != C_IDLE) {
    LogClass(SVC_CLASS_4, g4.state, MSG_CLASS_EV_START);
    return;
  }
  g4 = {C_RUNNING, r};
  const uint32_t kind = Word(r, SVC_MSG_KIND);
  const uint32_t sub = Word(r, SVC_MSG_SUBKIND);
  if (kind == 2 && (sub == 0 || sub == 1)) {
    const uint32_t statusEvent = NetField(kFieldStatusEvent, r->destination);
    if (NetField(kFieldEndsOneShot, r->destination) != 0) {
      msg_OneShotEnd(0, statusEvent != 0 ? 1 : 0, 1);
      call_MessageServiceCloseStep();
    } else if (statusEvent != 0) {
      pers_SendStatusEvent(10, 1, 3, 1);
    }
    call_Class4Present();
  } else if (kind == 2 && sub == 2) {
    msg_OneShotEnd(0, 0, 1);
    call_MessageServiceCloseStep();
    EndClass(g4, SVC_CLASS_4, 0);
  } else if (kind == 3 && sub == 0) {
    call_ObjectsClass4First(r);
  } else if (kind == 3 && sub == 1) {
    call_ObjectsClass4Second(r);
  } else if (kind == 3 && sub == 2) {
    EndClass(g4, SVC_CLASS_4, 0);
  } else {
    EndClass(g4, SVC_CLASS_4, 1);
  }
}

void Class4Preempt() {
  switch (g4.state) {
    case C_PRESENTING:
      g4.state = C_ENDING;
      CancelOrEnd(g4, SVC_CLASS_4);
      return;
    case C_RUNNING:
      EndClass(g4, SVC_CLASS_4, 2);
      return;
    default:
      LogClass(SVC_CLASS_4, g4.state, MSG_CLASS_EV_PREEMPT);
      return;
  }
}

void Class4Result(uint32_t result) {
  if (g4.state == C_IDLE) {
    LogClass(SVC_CLASS_4, g4.state, MSG_CLASS_EV_RESULT);
    return;
  }
  EndClass(g4, SVC_CLASS_4, result);
}

// ---- Deferred-request machine -------------------------------------------------------------

constexpr uint32_t kDeferredStates = 4;
constexpr uint32_t kDeferredEvents = 4;
constexpr int32_t kLog = sm_Invalid(kDeferredStates);
constexpr int32_t kFatal = sm_Invalid(kDeferredStates) + 1;

// Rows: state; columns: 0 hold, 1 result, 2 cancel, 3 ended.
constexpr int32_t kDeferredCells[kDeferredStates * kDeferredEvents] = {
    1,      kLog,   kLog,   kFatal,  // 0 idle
    kLog,   3,      2,      kFatal,  // 1 presenting
    kLog,   3,      kLog,   kFatal,  // 2 cancelling
    kFatal, kFatal, kFatal, 0,       // 3 ending
};
static_assert(kLog == 6 && kFatal == 7, "cell codes 6 log, 7 and 8 stop");

void Dispatch(uint32_t event);

void EntryIdle() {}

void EntryPresenting() {
  ServiceRequestRecord* r = call_ServiceSlot(SVC_CLASS_DEFERRED);
  if (r == nullptr) {
    log_Error(MSG_DEFERRED_LOG_MISSING, HAL_HERE(), 0, 0);
    gd.result = 1;
    Dispatch(MSG_DEFERRED_RESULT);
    return;
  }
  if (r->serviceClass == SVC_CLASS_MESSAGE && call_MessageDisplayAllowed(r->destination,
                                                                         static_cast<const uint8_t*>(r->payload)) &&
      msg_DataPathIdle()) {
    QueueTransfer(SVC_CLASS_DEFERRED);
    return;
  }
  gd.result = 0;
  Dispatch(MSG_DEFERRED_RESULT);
}

void EntryCancelling() {
  if (call_SessionServiceBusyFor(SVC_CLASS_DEFERRED)) {
    (void)call_RequestSessionCancel();
    return;
  }
  gd.result = 0;
  Dispatch(MSG_DEFERRED_RESULT);
}

void EntryEnding() {
  const uint32_t result = call_MapTransmitResult(gd.result);
  ServiceRequestRecord* r = call_ServiceSlot(SVC_CLASS_DEFERRED);
  if (r != nullptr) r->result = result;
  SendDone(SVC_CLASS_DEFERRED, result);
  Dispatch(MSG_DEFERRED_ENDED);
}

constexpr SmEntryFn kDeferredEntries[kDeferredStates] = {EntryIdle, EntryPresenting, EntryCancelling, EntryEnding};

constexpr SmCellDef kDeferredDef = {kDeferredStates, kDeferredEvents, kDeferredCells, kDeferredEntries,
                                    MSG_DEFERRED_LOG_EVENT, 0};

void Dispatch(uint32_t event) {
  // Ready on first use: the machine starts in state 0.
  if (!sm_CellStarted(&gd.machine)) sm_CellStart(&gd.machine, kDeferredDef);
  sm_CellDispatch(&gd.machine, kDeferredDef, event);
}

// The entries a test of the arbiter may take over, set at start-up to the
// services' own (their bodies are below).
void ClassesInit();
void ClassStart(uint32_t serviceClass, ServiceRequestRecord* request);
void ClassPreempt(uint32_t serviceClass);
void ClassCancel(uint32_t serviceClass);
void ClassResult(uint32_t serviceClass, uint32_t result);
void DeferredEvent(uint32_t event);
void DeferredResult(uint32_t result);
constexpr MessageClassEntries kOwnEntries = {ClassesInit, ClassStart,    ClassPreempt,  ClassCancel,
                                             ClassResult, DeferredEvent, DeferredResult};
const MessageClassEntries* g_entries = &kOwnEntries;

}  // namespace

uint32_t call_MapTransmitResult(uint32_t result) { return result == 0 || result == 2 ? result : 1; }

namespace {

void ClassesInit() {
  g3 = {};
  g4 = {};
  gd.result = 0;
}

}  // namespace

void call_MessageClassesInit() {
  g_entries->init();
}

namespace {

void ClassStart(uint32_t serviceClass, ServiceRequestRecord* request) {
  if (serviceClass == SVC_CLASS_3) {
    Class3Start(request);
  } else if (serviceClass == SVC_CLASS_4) {
    Class4Start(request);
  }
}

}  // namespace

void call_ClassServiceStart(uint32_t serviceClass, ServiceRequestRecord* request) {
  g_entries->start(serviceClass, request);
}

namespace {

void ClassPreempt(uint32_t serviceClass) {
  if (serviceClass == SVC_CLASS_3) {
    Class3Preempt();
  } else if (serviceClass == SVC_CLASS_4) {
    Class4Preempt();
  }
}

}  // namespace

void call_ClassServicePreempt(uint32_t serviceClass) {
  g_entries->preempt(serviceClass);
}

// The arbiter's cancel reaches every service: an idle one has nothing to end.
namespace {

void ClassCancel(uint32_t serviceClass) {
  if (call_ClassServiceState(serviceClass) != C_IDLE) call_ClassServicePreempt(serviceClass);
}

}  // namespace

void call_ClassServiceCancel(uint32_t serviceClass) {
  g_entries->cancel(serviceClass);
}

namespace {

void ClassResult(uint32_t serviceClass, uint32_t result) {
  if (serviceClass == SVC_CLASS_3) {
    Class3Result(result);
  } else if (serviceClass == SVC_CLASS_4) {
    Class4Result(result);
  }
}

}  // namespace

void call_ClassServiceResult(uint32_t serviceClass, uint32_t result) {
  g_entries->result(serviceClass, result);
}

uint32_t call_ClassServiceState(uint32_t serviceClass) {
  return serviceClass == SVC_CLASS_3 ? g3.state : serviceClass == SVC_CLASS_4 ? g4.state : C_IDLE;
}

void call_Class4Present() {
  switch (g4.state) {
    case C_RUNNING: {
      g4.state = C_PRESENTING;
      const ServiceRequestRecord* r = g4.request;
      const uint32_t sub = Word(r, SVC_MSG_SUBKIND);
      if (call_MessageDisplayAllowed(r->destination, static_cast<const uint8_t*>(r->payload)) &&
          (sub == 0 || sub == 1) && NetField(kFieldClass4Show, r->destination) != 0) {
        QueueTransfer(SVC_CLASS_4);
        return;
      }
      EndClass(g4, SVC_CLASS_4, 0);
      return;
    }
    case C_IDLE:
      return;
    default:
      LogClass(SVC_CLASS_4, g4.state, MSG_CLASS_EV_PRESENT);
      return;
  }
}

namespace {

void DeferredEvent(uint32_t event) {
  Dispatch(event);
}

}  // namespace

void call_DeferredEvent(uint32_t event) {
  g_entries->deferredEvent(event);
}

namespace {

void DeferredResult(uint32_t result) {
  gd.result = result;
  Dispatch(MSG_DEFERRED_RESULT);
}

}  // namespace

void call_DeferredResult(uint32_t result) {
  g_entries->deferredResult(result);
}

uint32_t call_DeferredState() { return sm_CellStarted(&gd.machine) ? gd.machine.state : 0; }
const SmCellDef& call_DeferredDef() { return kDeferredDef; }

void call_MessageClassesTestReset() {
  g3 = {};
  g4 = {};
  gd = {};
}

const MessageClassEntries* call_MessageClassEntriesOwn() { return &kOwnEntries; }

const MessageClassEntries* call_MessageClassEntriesTestSet(const MessageClassEntries* entries) {
  const MessageClassEntries* before = g_entries;
  g_entries = entries != nullptr ? entries : &kOwnEntries;
  return before;
}
