#include "calls/data_path.h"

#include <cstring>

#include "calls/activity_stack.h"
#include "calls/call_pers_services.h"
#include "calls/call_requests.h"
#include "calls/indications.h"
#include "calls/data_support.h"
#include "calls/outgoing_call.h"
#include "calls/service_requests.h"
#include "calls/session_objects.h"
#include "calls/status_transfer.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_event_report.h"
#include "storage/codeplug_db.h"
#include "trunking/cfg_net_services.h"
#include "trunking/cfg_network.h"
#include "messages/pers.h"

namespace {

// Requester of the path's sessions, and their priority.
constexpr uint32_t kSessionPriority = 8;
constexpr uint32_t kRequesterNode = 4;
constexpr uint32_t kRequesterPort = 2;

// Network fields of the repeat settings.
constexpr uint32_t kFieldRepeatEnable = 0x11513;
constexpr uint32_t kFieldNoConfirmation = 0x11521;
constexpr uint32_t kFieldRepeatSeconds = 0x11534;
constexpr uint32_t kFieldRepeatCount = 0x11535;

uint32_t Be32(const uint8_t* b) { return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]; }
uint16_t Be16(const uint8_t* b) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

// Confirmed data kinds carry their own confirmation and use no network repeat settings.
bool ConfirmedKind(uint32_t kind) { return kind == 1 || kind == 5 || kind == 8 || kind == 9; }

// ---- Session calls ---------------------------------------------------------------------

uint8_t CloseSessionCall(uint32_t handle, uint32_t node, uint32_t port,
                         void (*closed)(uint32_t, uint32_t, uint32_t, void*)) {
  return call_CloseSession(handle, node, port, closed);
}
// The manager stops the radio when asked to follow an empty session table;
// a data request can come from a peer at any time, also before any session
// was opened, so that case is a refused open here (the transfer fails).
uint32_t FollowSessionCall(uint32_t priority, uint32_t node, uint32_t port, uint32_t noWait, uint32_t* handle,
                           const SessionOps* ops) {
  if (!call_HasHeadSession()) return CALL_OPEN_REFUSED;
  return call_OpenFollowSession(priority, node, port, noWait, handle, ops);
}
const DataPathSessionCalls kManagerCalls = {FollowSessionCall, call_OpenSession, CloseSessionCall};
const DataPathSessionCalls* g_sessions = &kManagerCalls;
const DataPathOutgoingCalls kOutgoingCalls = {call_OutgoingCallStart, call_OutgoingCallCancel, call_OutgoingCallActive};
const DataPathOutgoingCalls* g_outgoing = &kOutgoingCalls;

void PostHead(uint16_t id) {
  const TaskMessage m{8, id, 0};
  sys_SendCopy(TASK_PERS, &m);
}

// Session call-backs: each only posts its message to the PERS task.
void Granted(uint32_t, uint32_t, uint32_t) { PostHead(DATA_MSG_GRANTED); }
void Ended(uint32_t, uint32_t, uint32_t, uint32_t) { PostHead(DATA_MSG_ENDED); }
void Superseded(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { PostHead(DATA_MSG_SUPERSEDED); }
void Closed(uint32_t, uint32_t, uint32_t, void*) { PostHead(DATA_MSG_CLOSED); }
const SessionOps kTransferSessionOps = {Granted, Ended, nullptr, nullptr, Superseded};

// ---- Transfer machine --------------------------------------------------------------------

enum Event : uint32_t {
  EV_GRANTED,
  EV_ENDED,
  EV_SUPERSEDED,
  EV_CLOSED,
  EV_TX_DONE,
  EV_TX_FAILED,
  EV_TX_FAILED_CODE,
  EV_CANCEL,
  EV_TIMER,
  EV_CONFIRMED,
  EV_COUNT,
};

enum Action : uint8_t {
  A_LOG,  // every state x event the table does not name: logged, nothing changes
  A_IGNORE,
  A_GRANT_OPENING,
  A_GRANT_REOPENING,
  A_REFUSED_OPENING,
  A_REFUSED_REOPENING,
  A_HANDED_OVER,
  A_CALL_FAILED,
  A_CALL_FAILED_CODE,
  A_SUPERSEDE_CALL,
  A_CANCEL_CALL,
  A_CLOSED_HANDED_OVER,
  A_CANCEL_CLOSING,
  A_WAIT_OVER,
  A_CONFIRMED,
  A_UNCONFIRMED,
  A_REOPEN,
  A_SUPERSEDED,
  A_CANCEL_OPEN,
  A_CALL_ENDED_CANCELLED,
  A_SUPERSEDE_CANCELLING,
  A_SUPERSEDED_CALL_ENDED,
  A_FINISH,
  A_CANCEL_LOGGED,
};

struct Row {
  uint32_t state;
  Event event;
  Action action;
};

// The transitions, one row per state x event; the three transfer events of
// the outgoing call share their rows.
constexpr Row kRows[] = {
    {DT_OPENING, EV_GRANTED, A_GRANT_OPENING},
    {DT_REOPENING, EV_GRANTED, A_GRANT_REOPENING},
    {DT_OPENING, EV_ENDED, A_REFUSED_OPENING},
    {DT_REOPENING, EV_ENDED, A_REFUSED_REOPENING},
    {DT_CALL_RUNNING, EV_TX_DONE, A_HANDED_OVER},
    {DT_CALL_RUNNING, EV_TX_FAILED, A_CALL_FAILED},
    {DT_CALL_RUNNING, EV_TX_FAILED_CODE, A_CALL_FAILED_CODE},
    {DT_CALL_RUNNING, EV_SUPERSEDED, A_SUPERSEDE_CALL},
    {DT_CALL_RUNNING, EV_CANCEL, A_CANCEL_CALL},
    {DT_CLOSING_HANDED_OVER, EV_CLOSED, A_CLOSED_HANDED_OVER},
    {DT_CLOSING_HANDED_OVER, EV_CANCEL, A_CANCEL_CLOSING},
    {DT_CLOSING_FOR_REPEAT, EV_CANCEL, A_CANCEL_CLOSING},
    {DT_WAITING_CONFIRMATION, EV_TIMER, A_WAIT_OVER},
    {DT_WAITING_CONFIRMATION, EV_CONFIRMED, A_CONFIRMED},
    {DT_WAIT_OVER, EV_TIMER, A_UNCONFIRMED},
    {DT_CLOSING_FOR_REPEAT, EV_CLOSED, A_REOPEN},
    {DT_OPENING, EV_SUPERSEDED, A_SUPERSEDED},
    {DT_REOPENING, EV_SUPERSEDED, A_SUPERSEDED},
    {DT_WAITING_CONFIRMATION, EV_SUPERSEDED, A_SUPERSEDED},
    {DT_OPENING, EV_CANCEL, A_CANCEL_OPEN},
    {DT_REOPENING, EV_CANCEL, A_CANCEL_OPEN},
    {DT_WAITING_CONFIRMATION, EV_CANCEL, A_CANCEL_OPEN},
    {DT_CANCELLING_CALL, EV_TX_DONE, A_CALL_ENDED_CANCELLED},
    {DT_CANCELLING_CALL, EV_TX_FAILED, A_CALL_ENDED_CANCELLED},
    {DT_CANCELLING_CALL, EV_TX_FAILED_CODE, A_CALL_ENDED_CANCELLED},
    {DT_CANCELLING_CALL, EV_SUPERSEDED, A_SUPERSEDE_CANCELLING},
    {DT_CANCELLING_SUPERSEDED, EV_TX_DONE, A_SUPERSEDED_CALL_ENDED},
    {DT_CANCELLING_SUPERSEDED, EV_TX_FAILED, A_SUPERSEDED_CALL_ENDED},
    {DT_CANCELLING_SUPERSEDED, EV_TX_FAILED_CODE, A_SUPERSEDED_CALL_ENDED},
    {DT_SUPERSEDED_CANCELLING, EV_TX_DONE, A_SUPERSEDED_CALL_ENDED},
    {DT_SUPERSEDED_CANCELLING, EV_TX_FAILED, A_SUPERSEDED_CALL_ENDED},
    {DT_SUPERSEDED_CANCELLING, EV_TX_FAILED_CODE, A_SUPERSEDED_CALL_ENDED},
    {DT_SUPERSEDED, EV_SUPERSEDED, A_FINISH},
    {DT_CLOSING_CONFIRMED, EV_CLOSED, A_FINISH},
    {DT_CLOSING_CANCEL_HANDED_OVER, EV_CLOSED, A_FINISH},
    {DT_CLOSING_CANCELLED, EV_CLOSED, A_FINISH},
    {DT_CLOSING_FAILED, EV_CLOSED, A_FINISH},
    {DT_CLOSING_UNCONFIRMED, EV_CLOSED, A_FINISH},
    // A cancel in a state that passes straight to its end is logged; one
    // that finds the machine already ending does nothing more.
    {DT_WAIT_OVER, EV_CANCEL, A_CANCEL_LOGGED},
    {DT_REFUSED_OPENING, EV_CANCEL, A_CANCEL_LOGGED},
    {DT_REFUSED_REOPENING, EV_CANCEL, A_CANCEL_LOGGED},
    {DT_SUPERSEDED, EV_CANCEL, A_CANCEL_LOGGED},
    {DT_CLOSING_CONFIRMED, EV_CANCEL, A_IGNORE},
    {DT_CLOSING_CANCEL_HANDED_OVER, EV_CANCEL, A_IGNORE},
    {DT_CANCELLING_CALL, EV_CANCEL, A_IGNORE},
    {DT_CLOSING_CANCELLED, EV_CANCEL, A_IGNORE},
    {DT_CLOSING_FAILED, EV_CANCEL, A_IGNORE},
    {DT_CLOSING_UNCONFIRMED, EV_CANCEL, A_IGNORE},
    {DT_CANCELLING_SUPERSEDED, EV_CANCEL, A_IGNORE},
    {DT_SUPERSEDED_CANCELLING, EV_CANCEL, A_IGNORE},
};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];
static_assert(kRowCount == 50, "the transition rows");

struct Matrix {
  Action cell[DT_STATE_COUNT][EV_COUNT];
};

constexpr Matrix BuildMatrix() {
  Matrix m{};
  for (auto& row : m.cell)
    for (Action& a : row) a = A_LOG;
  for (const Row& r : kRows) m.cell[r.state][r.event] = r.action;
  return m;
}

// Every row names a state of the machine, a state x event at most once, and
// the idle state takes nothing (its cancel answers false before the table).
constexpr bool RowsWellFormed() {
  for (uint32_t i = 0; i < kRowCount; ++i) {
    if (kRows[i].state == DT_IDLE || kRows[i].state >= DT_STATE_COUNT || kRows[i].event >= EV_COUNT) return false;
    for (uint32_t j = i + 1; j < kRowCount; ++j)
      if (kRows[i].state == kRows[j].state && kRows[i].event == kRows[j].event) return false;
  }
  return true;
}
static_assert(RowsWellFormed(), "a transition row names a bad or repeated state x event");
constexpr Matrix kMatrix = BuildMatrix();
// Every non-idle state but the passing ones answers a cancel from the table.
static_assert(kMatrix.cell[DT_IDLE][EV_CANCEL] == A_LOG);

struct DoneRecord {
  uint32_t requestKind;
  uint8_t confirmationPresent;
  uint8_t repeatRequested;
  uint8_t confirmation[DATA_CONFIRMATION_BYTES];
};

struct Machine {
  uint32_t state;
  uint8_t timerRunning;
  uint32_t repeatsLeft;
  uint8_t repeatsLoaded;
  uint32_t handle;
  SwTimer* timer;
  SwStartCount starts;
  const OutgoingCallOps* ops;
  uint32_t resultKind;
  uint32_t failureCode;
  DoneRecord done;
  DataTransferRequest request;
  SessionSlotParams params;
};
Machine m = {};

void Dispatch(Event e, uint32_t code);

void TimerExpired(void* args) {
  if (!sys_StartCountCurrent(&m.starts, sys_ValueOf<uint32_t>(args))) return;
  Dispatch(EV_TIMER, 0);
}

void TimerFired(uint32_t*) {
  sys_PostValue(TASK_PERS, TimerExpired, sys_StartCountNow(&m.starts));
}

void TimerStart(uint32_t ms) {
  if (m.timer == nullptr) m.timer = sys_TimerCreateArg(TimerFired, 0);
  sys_StartCountBump(&m.starts);
  sys_TimerStart(m.timer, ms);
}

void TimerStop() {
  sys_StartCountBump(&m.starts);
  if (m.timer != nullptr) sys_TimerStopIfActive(m.timer);
}

void Failed(uint32_t code) {
  m.resultKind = DT_RESULT_FAILED;
  m.failureCode = code;
}

void Cancelled() { m.resultKind = DT_RESULT_CANCELLED; }

void PostResult(const TransferResultMessage& r) {
  alignas(8) uint8_t b[TRANSFER_DONE_BYTES];
  msg_TransferResultPut(b, r);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

void SendResult() {
  switch (m.resultKind) {
    case DT_RESULT_DONE: {
      TransferResultMessage r{};
      r.id = MSG_ID_TRANSFER_DONE;
      r.serviceClass = m.done.requestKind;
      r.confirmed = m.done.confirmationPresent;
      r.repeat = m.done.repeatRequested;
      std::memcpy(r.confirmation, m.done.confirmation, DATA_CONFIRMATION_BYTES);
      return PostResult(r);
    }
    case DT_RESULT_CANCELLED: {
      TransferResultMessage r{};
      r.id = MSG_ID_TRANSFER_CANCELLED;
      r.serviceClass = m.request.requestKind;
      return PostResult(r);
    }
    default: {
      TransferResultMessage r{};
      r.id = MSG_ID_TRANSFER_FAILED;
      r.serviceClass = m.request.requestKind;
      r.code = m.failureCode;
      return PostResult(r);
    }
  }
}

void Finish() {
  m.state = DT_IDLE;
  m.timerRunning = 0;
  msg_DataPathPostNextStep();
  SendResult();
}

void Open() {
  m.state = DT_OPENING;
  const uint32_t answer =
      g_sessions->openFollow(kSessionPriority, kRequesterNode, kRequesterPort, 1, &m.handle, &kTransferSessionOps);
  if (answer == CALL_OPEN_REFUSED) Dispatch(EV_ENDED, 0);
}

void Close() {
  if (g_sessions->close(m.handle, kRequesterNode, kRequesterPort, Closed) != 0) return;
  log_Error(DATA_LOG_NOTHING_TO_CLOSE, HAL_HERE(), m.state, m.handle);
  Dispatch(EV_CLOSED, 0);
}

// The network of the session layer's pending address, when there is one.
bool PendingNetwork(uint16_t* network) {
  uint16_t entry = 0;
  if (!call_GetPendingAddress(&entry)) return false;
  *network = cfg_GetEntryNetwork(entry);
  return *network != CFG_NONE;
}

bool ReadField(uint32_t id, uint16_t network, uint32_t* value) {
  if (!cfg_HasRecord(id, network)) {
    log_Error(DATA_LOG_SETTINGS, HAL_HERE(), m.state, id);
    return false;
  }
  *value = cfg_Read(id, network, 16);
  return true;
}

// The repeat settings of the pending address's network; false (logged) when
// they cannot be read.
bool LoadRepeatSettings() {
  uint16_t network = CFG_NONE;
  if (!db_IsInstanceOpen(1) || !PendingNetwork(&network)) {
    log_Error(DATA_LOG_SETTINGS, HAL_HERE(), m.state, 0);
    return false;
  }
  uint32_t repeat = 0;
  uint32_t noConfirmation = 0;
  if (!ReadField(kFieldRepeatEnable, network, &repeat) || !ReadField(kFieldNoConfirmation, network, &noConfirmation))
    return false;
  m.request.confirmationWanted = noConfirmation == 0 ? 1 : 0;
  m.request.repeatRequested = repeat != 0 ? 1 : 0;
  if (repeat == 0) {
    m.request.repeatIntervalMs = 0;
    m.repeatsLeft = 0;
    return true;
  }
  uint32_t seconds = 0;
  uint32_t count = 0;
  if (!ReadField(kFieldRepeatSeconds, network, &seconds) || !ReadField(kFieldRepeatCount, network, &count))
    return false;
  m.request.repeatIntervalMs = seconds * 1000;
  // The count is read once per transfer: a repeat must not reload it.
  if (m.repeatsLoaded == 0) {
    m.repeatsLeft = count;
    m.repeatsLoaded = 1;
  }
  return true;
}

void StartCall() {
  if (ConfirmedKind(m.params.kind)) {
    m.request.confirmationWanted = 1;
    m.request.repeatRequested = 0;
    if (!g_outgoing->start(&m.params, 1, m.ops)) Dispatch(EV_TX_FAILED_CODE, 2);
    return;
  }
  if (!LoadRepeatSettings()) {
    Dispatch(EV_TX_FAILED_CODE, 1);
    return;
  }
  if (!g_outgoing->start(&m.params, m.request.confirmationWanted, m.ops)) Dispatch(EV_TX_FAILED_CODE, 2);
}

void CancelCall(Event asFailed) {
  if (!g_outgoing->cancel()) Dispatch(asFailed, 0);
}

void Dispatch(Event e, uint32_t code) {
  const uint32_t state = m.state;
  const Action a = state < DT_STATE_COUNT ? kMatrix.cell[state][e] : A_LOG;
  switch (a) {
    case A_LOG:
      log_Error(DATA_LOG_EVENT, HAL_HERE(), state, e);
      return;
    case A_IGNORE:
      return;
    case A_CANCEL_LOGGED:
      log_Error(DATA_LOG_CANCEL, HAL_HERE(), state, 0);
      return;
    case A_GRANT_OPENING:
      m.state = DT_CALL_RUNNING;
      StartCall();
      return;
    case A_GRANT_REOPENING:
      m.state = DT_WAITING_CONFIRMATION;
      m.timerRunning = 1;
      TimerStart(m.request.repeatIntervalMs);
      return;
    case A_REFUSED_OPENING:
      m.state = DT_REFUSED_OPENING;
      Failed(2);
      Finish();
      return;
    case A_REFUSED_REOPENING:
      m.state = DT_REFUSED_REOPENING;
      Failed(3);
      Finish();
      return;
    case A_HANDED_OVER:
      m.state = DT_CLOSING_HANDED_OVER;
      call_DataRequestHandedOver();
      Close();
      return;
    case A_CALL_FAILED:
      m.state = DT_CLOSING_FAILED;
      Failed(0);
      Close();
      return;
    case A_CALL_FAILED_CODE:
      m.state = DT_CLOSING_FAILED;
      Failed(msg_DataTransferCodeMap(code));
      Close();
      return;
    case A_SUPERSEDE_CALL:
      m.state = DT_CANCELLING_SUPERSEDED;
      CancelCall(EV_TX_FAILED);
      return;
    case A_CANCEL_CALL:
      m.state = DT_CANCELLING_CALL;
      CancelCall(EV_TX_FAILED);
      return;
    case A_CLOSED_HANDED_OVER:
      m.state = DT_REOPENING;
      if (m.request.repeatRequested != 0) {
        const uint32_t answer = g_sessions->openFollow(kSessionPriority, kRequesterNode, kRequesterPort, 1, &m.handle,
                                                       &kTransferSessionOps);
        if (answer == CALL_OPEN_REFUSED) Dispatch(EV_ENDED, 0);
        return;
      }
      m.resultKind = DT_RESULT_DONE;
      Finish();
      return;
    case A_CANCEL_CLOSING:
      m.state = DT_CLOSING_CANCEL_HANDED_OVER;
      Cancelled();
      return;
    case A_WAIT_OVER:
      m.state = DT_WAIT_OVER;
      m.timerRunning = 0;
      if (m.repeatsLeft == 0) {
        Dispatch(EV_TIMER, 0);
        return;
      }
      --m.repeatsLeft;
      m.state = DT_CLOSING_FOR_REPEAT;
      Close();
      {
        const ScpEventReport report = {DATA_REPORT_REPEAT, 0xFFFFFFFFu, 0xFFFFFFFFu};
        scp_PostEventReport(&report);
      }
      return;
    case A_CONFIRMED:
      m.state = DT_CLOSING_CONFIRMED;
      m.resultKind = DT_RESULT_DONE;
      m.done.confirmationPresent = 1;
      m.timerRunning = 0;
      TimerStop();
      Close();
      return;
    case A_UNCONFIRMED:
      m.state = DT_CLOSING_UNCONFIRMED;
      Failed(5);
      Close();
      return;
    case A_REOPEN:
      Open();
      return;
    case A_SUPERSEDED:
      m.state = DT_SUPERSEDED;
      TimerStop();
      Failed(4);
      Finish();
      return;
    case A_CANCEL_OPEN:
      m.state = DT_CLOSING_CANCELLED;
      Cancelled();
      TimerStop();
      Close();
      return;
    case A_CALL_ENDED_CANCELLED:
      m.state = DT_CLOSING_CANCELLED;
      Cancelled();
      TimerStop();
      Close();
      return;
    case A_SUPERSEDE_CANCELLING:
      m.state = DT_SUPERSEDED_CANCELLING;
      if (!g_outgoing->active()) Dispatch(EV_TX_FAILED, 0);
      return;
    case A_SUPERSEDED_CALL_ENDED:
      m.state = DT_SUPERSEDED;
      TimerStop();
      Failed(4);
      Finish();
      return;
    case A_FINISH:
      Finish();
      return;
  }
}

// ---- Coordinator -----------------------------------------------------------------------

enum : uint32_t { CO_IDLE = 0, CO_OWN_QUEUED = 1, CO_STATUS_QUEUED = 2, CO_STARTING_OWN = 3, CO_STARTING_STATUS = 4 };

struct Coordinator {
  uint32_t state;
  uint8_t aborting;
  DataTransferRequest own;
  SessionSlotParams ownParams;
  const OutgoingCallOps* ownOps;
  StatusTransferRequest status;
  uint8_t statusFlag;  // kept beside the queued status record; cleared at every queue and reset
};
Coordinator co = {};

void StartQueued() {
  if (co.state == CO_OWN_QUEUED) {
    co.state = CO_STARTING_OWN;
    if (!msg_DataTransferStart(&co.own, &co.ownParams, co.ownOps))
      log_Error(DATA_LOG_START_REFUSED, HAL_HERE(), co.state, 1);
  } else if (co.state == CO_STATUS_QUEUED) {
    co.state = CO_STARTING_STATUS;
    StatusStartRecord start = {};
    start.request = co.status;
    start.haveParams = 0;
    start.params = call_StatusParamsDefault();
    if (!call_RequestSessionStart(&start)) log_Error(DATA_LOG_START_REFUSED, HAL_HERE(), co.state, 2);
  } else {
    log_Error(DATA_LOG_COORDINATOR, HAL_HERE(), co.state, 3);
    return;
  }
  co.aborting = 0;
  co.state = CO_IDLE;
}

void CoordinatorDispatch() {
  const bool own = msg_DataTransferBusy();
  const bool status = call_RequestSessionBusy();
  if (own || status) {
    // The queued transfer starts at the next step the cancelled one posts.
    if (co.aborting == 0) {
      if (own) (void)msg_DataTransferCancel();
      if (status) (void)call_RequestSessionCancel();
      co.aborting = 1;
    }
    return;
  }
  if (co.state == CO_IDLE) {
    log_Error(DATA_LOG_COORDINATOR, HAL_HERE(), co.state, 2);
    return;
  }
  StartQueued();
}

void NextStep(void*) {
  if (co.state == CO_OWN_QUEUED || co.state == CO_STATUS_QUEUED) {
    CoordinatorDispatch();
    return;
  }
  if (co.state != CO_IDLE) log_Error(DATA_LOG_COORDINATOR, HAL_HERE(), co.state, 4);
}

// ---- Data call activity ------------------------------------------------------------------

struct DataCallUser {
  ServiceRequestRecord* request;
  uint8_t markA;  // set at the push for codes 23, 24, 27 and 30; by a close of reason 17
  uint8_t markB;  // set by a close of reason 11
};

struct DataCall {
  uint32_t state;
  ServiceRequestRecord* request;
};

DataRequestPayload* PayloadOf(const ServiceRequestRecord* r) { return static_cast<DataRequestPayload*>(r->payload); }

// The data request's 24 parameter bytes (big-endian) and its text as the
// outgoing call set-up session takes them.
SessionSlotParams ParamsOf(const DataRequestPayload* p) {
  SessionSlotParams params = {};
  params.kind = Be32(p->params);
  params.record = Be16(p->params + 4);
  params.data = p->text;
  params.statusNumber = p->params[16];
  params.companion = p->params[17];
  params.flags = p->params[18];
  return params;
}
DataCall dc = {};

constexpr uint32_t kCloseReasonDone = 11;
constexpr uint32_t kCloseReasonYield = 15;
constexpr uint32_t kCloseReasonData = 17;

void CallStarted(void* user, uint32_t) {
  if (dc.state != DC_IDLE) {
    log_Error(DATA_LOG_CALL, HAL_HERE(), dc.state, 0);
    return;
  }
  auto* u = static_cast<DataCallUser*>(user);
  dc.state = DC_STARTED;
  dc.request = u->request;
  DataTransferRequest request = {};
  request.requestKind = 1;
  request.channel = dc.request->destination;
  request.secondChannel = dc.request->destination;
  request.requestCode = PayloadOf(dc.request)->code;
  request.repeatRequested = 0;
  request.repeatIntervalMs = 0;
  request.confirmationWanted = 1;
  // The request's caller value is a word of the requester, not a table: the
  // outgoing call set-up session gets no operation table from a data request.
  const SessionSlotParams params = ParamsOf(PayloadOf(dc.request));
  msg_DataPathQueueOwn(&request, &params, nullptr);
}

void CallFinished(uint32_t, uint32_t, void*, uint32_t) { call_DataRequestEnd(1, 2); }

uint32_t AnswerFromMark(uint8_t mark) {
  if (mark == 0) return 0;
  return call_GetTopActivityType() == 30 ? 1 : 2;
}

uint32_t CallMayClose(uint32_t reason, void* user) {
  auto* u = static_cast<DataCallUser*>(user);
  switch (reason) {
    case kCloseReasonDone:
      u->markB = 1;
      return AnswerFromMark(u->markA);
    case kCloseReasonData:
      u->markA = 1;
      return AnswerFromMark(u->markB);
    case kCloseReasonYield:
      return AnswerFromMark(u->markB);
    default:
      return 0;
  }
}

uint32_t YieldAnswer(uint32_t requesterType, const DataCallUser* u) {
  if (requesterType == 33) return 2;
  if (requesterType == 28 && call_GetTopActivityType() == 28) return u->markB == 0 ? 1 : 0;
  if (u->markB != 0) return 0;
  if (dc.state != DC_HANDED_OVER && dc.state != DC_STARTED) {
    log_Error(DATA_LOG_CALL, HAL_HERE(), dc.state, 3);
    return 0;
  }
  const uint32_t from = dc.state;
  dc.state = DC_YIELDED;
  if (dc.request != nullptr) {
    dc.request->result = 2;
    dc.request->detail = 0;
  }
  if (!msg_DataTransferIs(1)) {
    msg_DataCallReport();
    return 1;
  }
  const uint32_t dataClass = dc.request != nullptr ? PayloadOf(dc.request)->dataClass : 0;
  if (from == DC_HANDED_OVER && dataClass != 8 && dataClass != 9) {
    const IndicationRecord ind = {2, 0, 0};
    call_PostIndication(&ind, 0, 0);
  } else {
    const IndicationRecord ind = {1, 4, 0};
    call_PostIndication(&ind, 0, 0);
    (void)call_RequestActivityClose(kCloseReasonData);
  }
  (void)msg_DataTransferCancel();
  return 1;
}

uint32_t CallYield(uint32_t isPreemption, uint32_t requesterType, void* user) {
  const auto* u = static_cast<const DataCallUser*>(user);
  uint32_t answer = YieldAnswer(requesterType, u);
  if (u->markA == 0 && isPreemption != 0 && call_OfferTopToSubtype6Hook() == 1) answer = 1;
  return answer;
}

void CallRejected(uint32_t, uint32_t, void* user) {
  auto* u = static_cast<DataCallUser*>(user);
  DataRequestPayload* p = PayloadOf(u->request);
  if (p->end != nullptr) p->end(p->context, 2, 8, p);
  call_FreeServiceRequest(u->request);
}

const CallActivityOps kDataCallOps = {CallStarted,  CallFinished, CallMayClose, CallYield,
                                      CallRejected, nullptr,      nullptr,      nullptr};

}  // namespace

// ---- Transfer machine ------------------------------------------------------------------

uint32_t msg_DataTransferCodeMap(uint32_t r) {
  static constexpr uint8_t kMap[13] = {0, 1, 6, 0, 9, 9, 9, 9, 9, 9, 8, 2, 9};
  return r < sizeof kMap ? kMap[r] : 0;
}

bool msg_DataTransferStart(const DataTransferRequest* request, const SessionSlotParams* params,
                           const OutgoingCallOps* ops) {
  if (m.state != DT_IDLE) return false;
  m.request = *request;
  m.params = *params;
  m.ops = ops;
  m.done = {};
  m.done.requestKind = request->requestKind;
  m.done.repeatRequested = request->repeatRequested;
  m.repeatsLoaded = 0;
  m.resultKind = DT_RESULT_DONE;
  m.failureCode = 0;
  Open();
  return true;
}

bool msg_DataTransferCancel() {
  if (m.state == DT_IDLE) return false;
  Dispatch(EV_CANCEL, 0);
  return true;
}

bool msg_DataTransferBusy() { return m.state != DT_IDLE; }

bool msg_DataPathAccepts(uint16_t channel) {
  // A transfer to a network without its repeat settings would fail at the
  // grant (code 1); refuse it before the request is queued.
  uint16_t network = CFG_NONE;
  return db_IsInstanceOpen(1) && cfg_GetChannelNetwork(channel, &network) &&
         cfg_HasRecord(kFieldRepeatEnable, network) && cfg_HasRecord(kFieldNoConfirmation, network);
}
bool msg_DataTransferIs(uint32_t kind) { return m.state != DT_IDLE && m.request.requestKind == kind; }
bool msg_DataTransferTimerRunning() { return m.timerRunning != 0; }
uint32_t msg_DataTransferState() { return m.state; }
uint32_t msg_DataTransferRepeatsLeft() { return m.repeatsLeft; }
uint32_t msg_DataTransferStaleExpiries() { return m.starts.stale; }

void msg_DataTransferNoRepeat() {
  if (m.state != DT_IDLE) m.request.repeatRequested = 0;
}

void msg_DataTransferConfirmed(const uint8_t* confirmation) {
  if (m.state == DT_WAITING_CONFIRMATION) std::memcpy(m.done.confirmation, confirmation, DATA_CONFIRMATION_BYTES);
  Dispatch(EV_CONFIRMED, 0);
}

void msg_DataTransferReset() {
  m.state = DT_IDLE;
  if (m.timer == nullptr) m.timer = sys_TimerCreateArg(TimerFired, 0);
  TimerStop();
  m.repeatsLeft = 0;
  m.repeatsLoaded = 0;
  m.handle = 0;
  m.timerRunning = 0;
}

void msg_DataTransferOnGranted() { Dispatch(EV_GRANTED, 0); }
void msg_DataTransferOnEnded() { Dispatch(EV_ENDED, 0); }
void msg_DataTransferOnSuperseded() { Dispatch(EV_SUPERSEDED, 0); }
void msg_DataTransferOnClosed() { Dispatch(EV_CLOSED, 0); }

void call_OnRequest140B() { msg_DataTransferOnGranted(); }
void call_OnRequest140C() { msg_DataTransferOnEnded(); }
void call_OnRequest140D() { msg_DataTransferOnSuperseded(); }
void call_OnRequest140E() { msg_DataTransferOnClosed(); }

// ---- Coordinator ------------------------------------------------------------------------

void msg_DataPathQueueOwn(const DataTransferRequest* request, const SessionSlotParams* params,
                          const OutgoingCallOps* ops) {
  if (co.state > CO_STATUS_QUEUED) {
    log_Error(DATA_LOG_COORDINATOR, HAL_HERE(), co.state, 0);
    return;
  }
  co.state = CO_OWN_QUEUED;
  co.own = *request;
  co.ownParams = *params;
  co.ownOps = ops;
  CoordinatorDispatch();
}

void msg_DataPathQueueRequestService(const StatusTransferRequest* record) {
  if (co.state > CO_STATUS_QUEUED) {
    log_Error(DATA_LOG_COORDINATOR, HAL_HERE(), co.state, 1);
    return;
  }
  co.state = CO_STATUS_QUEUED;
  co.statusFlag = 0;
  co.status = *record;
  CoordinatorDispatch();
}

void msg_DataPathPostNextStep() { sys_PostCallNoArgs(TASK_PERS, NextStep); }

bool msg_DataPathIdle() { return !msg_DataTransferBusy() && !call_RequestSessionBusy(); }

void msg_DataPathReset() {
  co.state = CO_IDLE;
  co.aborting = 0;
  co.statusFlag = 0;
  msg_DataTransferReset();
  call_RequestSessionReset();
}

void msg_DataPathTransferEvent(uint32_t event, uint32_t code) {
  const Event e = event == TX_DONE ? EV_TX_DONE : event == TX_FAILED ? EV_TX_FAILED : EV_TX_FAILED_CODE;
  const bool own = msg_DataTransferBusy();
  const bool status = call_RequestSessionBusy();
  if (own) Dispatch(e, code);
  if (!status) return;
  if (e == EV_TX_DONE)
    call_RequestSessionDone();
  else if (e == EV_TX_FAILED)
    call_RequestSessionFailed();
  else
    call_RequestSessionFailedCode(code);
}

// ---- Data call activity -------------------------------------------------------------------

void msg_DataCallPush(ServiceRequestRecord* request) {
  auto* u = static_cast<DataCallUser*>(sys_Calloc(1, sizeof(DataCallUser)));
  u->request = request;
  const uint32_t code = PayloadOf(request)->code;
  u->markA = (code == 23 || code == 24 || code == 27 || code == 30) ? 1 : 0;
  u->markB = 0;
  (void)call_PushActivity(request->destination, code, request->clientNode, request->clientPort, u, &kDataCallOps);
}

bool msg_DataCallBusy() { return dc.state != DC_IDLE; }
uint32_t msg_DataCallState() { return dc.state; }
void msg_DataCallSetState(uint32_t state) { dc.state = state; }

// Reports in the states the arbiter's result handling sets (1, 3, 7; 4 is
// named among them though nothing here sets it) and in state 6, from which
// the yield path reports itself.
void msg_DataCallReport() {
  if (dc.state != DC_DONE && dc.state != DC_CANCELLED && dc.state != 4 && dc.state != DC_FAILED &&
      dc.state != DC_YIELDED) {
    log_Error(DATA_LOG_CALL, HAL_HERE(), dc.state, 5);
    return;
  }
  alignas(8) uint8_t b[SERVICE_DONE_BYTES];
  const uint32_t result = dc.request != nullptr ? dc.request->result : 1;
  msg_ServiceDonePut(b, MSG_ID_SERVICE_DONE, {1, result, dc.request != nullptr ? dc.request->detail : 0});
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
  dc.state = DC_IDLE;
}

void msg_DataCallReset() {
  dc.state = DC_IDLE;
  dc.request = nullptr;
}

// ---- Test support ---------------------------------------------------------------------------

void msg_DataPathTestSessions(const DataPathSessionCalls* calls) {
  g_sessions = calls != nullptr ? calls : &kManagerCalls;
}
const DataPathSessionCalls* msg_DataPathSessions() { return g_sessions; }
void msg_DataPathTestOutgoing(const DataPathOutgoingCalls* calls) {
  g_outgoing = calls != nullptr ? calls : &kOutgoingCalls;
}
const DataPathOutgoingCalls* msg_DataPathOutgoing() { return g_outgoing; }
const CallActivityOps* msg_DataCallOps() { return &kDataCallOps; }

void msg_DataPathTestReset() {
  m = {};
  co = {};
  dc = {};
  g_sessions = &kManagerCalls;
}
