#include "calls/status_transfer.h"

#include <cstring>

#include "calls/call_pers_services.h"
#include "calls/call_requests.h"
#include "calls/data_path.h"
#include "calls/data_support.h"
#include "calls/outgoing_call.h"
#include "calls/session_objects.h"
#include "core/fault_log.h"
#include "core/msg.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "platform/hal/hal.h"
#include "trunking/cfg_channel.h"
#include "trunking/cfg_network.h"
#include "messages/pers.h"

namespace {

constexpr uint32_t kSessionPriority = 8;
constexpr uint32_t kRequesterNode = 4;
constexpr uint32_t kRequesterPort = 2;

constexpr uint32_t kFieldNumberRecord = 0x1051F;
constexpr uint32_t kFieldDelay = 0x11533;

constexpr uint32_t kStatusNone = 100;
constexpr uint32_t kStatusRequestType = 1;
constexpr uint8_t kFlagsDefault = 0x80;
constexpr uint8_t kFlagSecure = SLOT_FLAG_SECURE;

enum State : uint32_t {
  ST_IDLE = 0,
  ST_FIRST_REQUESTED = 1,
  ST_PREPARING = 2,
  ST_DELAY = 3,
  ST_CLOSING_FIRST = 4,
  ST_SECOND_REQUESTED = 5,
  ST_CALL_RUNNING = 6,
  ST_CLOSING_DONE = 7,
  ST_CANCELLED_CLOSING_FIRST = 8,
  ST_CANCELLING_CALL = 9,
  ST_CLOSING_CANCELLED = 10,
  ST_SECOND_ENDED = 11,
  ST_FIRST_ENDED = 12,
  ST_SESSION_LOST = 13,
  ST_CLOSING_FAILED = 14,
  ST_LOST_CANCELLING_CALL = 15,
  ST_LOST_WAITING_CALL = 16,
};

enum : uint32_t { CLOSE_DONE = 0, CLOSE_CANCELLED = 1, CLOSE_FAILED = 2 };

struct Service {
  uint32_t state;
  uint32_t handle;
  SwTimer* delayTimer;
  SwStartCount starts;
  uint32_t closeKind;
  uint8_t haveParams;
  StatusTransferRequest request;
  StatusParams params;
  uint32_t failValue;
};
Service s = {};


void Log(uint32_t event) { log_Error(STATUS_LOG_EVENT, HAL_HERE(), s.state, event); }

void PostHead(uint16_t id) {
  const TaskMessage m{8, id, 0};
  sys_SendCopy(TASK_PERS, &m);
}

// Session call-backs: each only posts its message to the PERS task.
void Granted(uint32_t, uint32_t, uint32_t) { PostHead(STATUS_MSG_GRANTED); }
void Ended(uint32_t, uint32_t, uint32_t, uint32_t) { PostHead(STATUS_MSG_ENDED); }
void Superseded(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { PostHead(STATUS_MSG_SUPERSEDED); }
void Closed(uint32_t, uint32_t, uint32_t, void*) { PostHead(STATUS_MSG_CLOSED); }
const SessionOps kStatusSessionOps = {Granted, Ended, nullptr, nullptr, Superseded};

// The outgoing call's end: the radio status number service forgets the
// status event type this transfer reported.
void CallEnded() { msg_StatusTypeClear(); }
const OutgoingCallOps kStatusCallOps = {nullptr, nullptr, nullptr, CallEnded};

// ---- Delay timer ---------------------------------------------------------------------

void DelayOver();

void DelayExpired(void* args) {
  if (!sys_StartCountCurrent(&s.starts, sys_ValueOf<uint32_t>(args))) return;
  DelayOver();
}

void DelayFired(uint32_t*) {
  sys_PostValue(TASK_PERS, DelayExpired, sys_StartCountNow(&s.starts));
}

void DelayStart(uint32_t ms) {
  if (s.delayTimer == nullptr) s.delayTimer = sys_TimerCreateArg(DelayFired, 0);
  sys_StartCountBump(&s.starts);
  sys_TimerStart(s.delayTimer, ms);
}

void DelayStop() {
  sys_StartCountBump(&s.starts);
  if (s.delayTimer != nullptr) sys_TimerStopIfActive(s.delayTimer);
}

// ---- Steps ---------------------------------------------------------------------------

void EndStep() {
  s.state = ST_IDLE;
  msg_DataPathPostNextStep();
  // Done confirms nothing: its confirmation bytes stay zero.
  TransferResultMessage r{};
  r.id = s.closeKind == CLOSE_DONE        ? MSG_ID_TRANSFER_DONE
         : s.closeKind == CLOSE_CANCELLED ? MSG_ID_TRANSFER_CANCELLED
                                          : MSG_ID_TRANSFER_FAILED;
  r.serviceClass = s.request.service;
  if (r.id == MSG_ID_TRANSFER_FAILED) r.code = s.failValue;
  alignas(8) uint8_t b[TRANSFER_DONE_BYTES];
  msg_TransferResultPut(b, r);
  sys_SendCopy(TASK_PERS, reinterpret_cast<const TaskMessage*>(b));
}

void ClosedStep();
void EndedStep();

// Closing: when the manager has nothing to close, the close completion runs at once.
void Close(uint32_t line) {
  if (msg_DataPathSessions()->close(s.handle, kRequesterNode, kRequesterPort, Closed) != 0) return;
  log_Error(line, HAL_HERE(), s.state, s.handle);
  ClosedStep();
}

// Opens a session on a zone-channel entry, or following the current session
// for 0xFFFF; a refusal is the ended step at once.
void Open(uint16_t channel) {
  const DataPathSessionCalls* calls = msg_DataPathSessions();
  const uint32_t answer = channel == 0xFFFF ? calls->openFollow(kSessionPriority, kRequesterNode, kRequesterPort, 1,
                                                                &s.handle, &kStatusSessionOps)
                                            : calls->open(kSessionPriority, kRequesterNode, kRequesterPort, 1,
                                                          &s.handle, &kStatusSessionOps, channel, 0, 0);
  if (answer == CALL_OPEN_REFUSED) EndedStep();
}

void CancelledClose() {
  s.state = ST_CLOSING_CANCELLED;
  s.closeKind = CLOSE_CANCELLED;
  DelayStop();
  Close(STATUS_LOG_CLOSE_CANCEL);
}

void SessionLost() {
  s.state = ST_SESSION_LOST;
  DelayStop();
  s.closeKind = CLOSE_FAILED;
  s.failValue = 4;
  EndStep();
}

void NothingToSend() {
  s.state = ST_CLOSING_DONE;
  s.closeKind = CLOSE_DONE;
  Close(STATUS_LOG_CLOSE_DONE);
}

void ApplyParams(const StatusParams& params) {
  s.params = params;
  s.haveParams = 1;
  s.state = ST_DELAY;
  if (s.params.delayMs == 0) {
    DelayOver();
    return;
  }
  DelayStart(s.params.delayMs);
}

// Parameters from the current session's channel.
void ParamsFromSession() {
  StatusParams params = call_StatusParamsDefault();
  SessionSummary summary = {};
  if (call_GetSessionSummary(&summary) == 0 || summary.addrState != 0) {
    log_Error(STATUS_LOG_NO_SUMMARY, HAL_HERE(), s.state, summary.addrState);
    NothingToSend();
    return;
  }
  cfg_CheckOpen(kFieldNumberRecord);
  const uint16_t channel = cfg_GetEntryChannel(summary.address);
  // A channel beyond the table keeps number record 0 rather than reading past it.
  const uint16_t record =
      cfg_HasRecord(kFieldNumberRecord, channel) ? static_cast<uint16_t>(cfg_Read(kFieldNumberRecord, channel, 16)) : 0;
  const uint16_t identity = cfg_ChannelIndexToId(channel);
  SessionSlotParams& req = params.request;
  if ((call_IsSecureChannel(identity) & 1) != 0) req.flags |= kFlagSecure;
  req.record = record;
  (void)msg_StatusForRequest(identity, record, kStatusNone, kStatusRequestType, &req.statusNumber, &req.companion);
  uint16_t entry = 0;
  uint16_t network = CFG_NONE;
  if (call_GetPendingAddress(&entry)) network = cfg_GetEntryNetwork(entry);
  if (network != CFG_NONE && cfg_HasRecord(kFieldDelay, network))
    params.delayMs = cfg_Read(kFieldDelay, network, 16);
  else
    log_Error(STATUS_LOG_NO_ADDRESS, HAL_HERE(), s.state, entry);
  ApplyParams(params);
}

void GrantedStep() {
  switch (s.state) {
    case ST_FIRST_REQUESTED:
      s.state = ST_PREPARING;
      switch (s.request.paramSource) {
        case 0:
          NothingToSend();
          return;
        case 1:
          ParamsFromSession();
          return;
        case 2:
          // Without parameters the service waits here for a cancel or a session loss.
          if (s.haveParams != 0) ApplyParams(s.params);
          return;
        default:
          log_Error(STATUS_LOG_PARAM_SOURCE, HAL_HERE(), s.state, s.request.paramSource);
          NothingToSend();
          return;
      }
    case ST_SECOND_REQUESTED:
      s.state = ST_CALL_RUNNING;
      if (!msg_DataPathOutgoing()->start(&s.params.request, 1, &kStatusCallOps)) call_RequestSessionFailedCode(2);
      return;
    case ST_CLOSING_CANCELLED:
      return;
    default:
      Log(STATUS_EV_GRANTED);
      return;
  }
}

void DelayOver() {
  if (s.state != ST_DELAY) {
    Log(STATUS_EV_DELAY_OVER);
    return;
  }
  s.state = ST_CLOSING_FIRST;
  Close(STATUS_LOG_CLOSE_FIRST);
}

void ClosedStep() {
  switch (s.state) {
    case ST_CLOSING_FIRST:
      s.state = ST_SECOND_REQUESTED;
      Open(s.request.reopenChannel);
      return;
    case ST_CLOSING_DONE:
    case ST_CANCELLED_CLOSING_FIRST:
    case ST_CLOSING_CANCELLED:
    case ST_CLOSING_FAILED:
      EndStep();
      return;
    default:
      Log(STATUS_EV_CLOSED);
      return;
  }
}

void EndedStep() {
  switch (s.state) {
    case ST_FIRST_REQUESTED:
      s.state = ST_FIRST_ENDED;
      s.closeKind = CLOSE_FAILED;
      s.failValue = 3;
      EndStep();
      return;
    case ST_SECOND_REQUESTED:
      s.state = ST_SECOND_ENDED;
      s.closeKind = CLOSE_FAILED;
      s.failValue = 2;
      EndStep();
      return;
    default:
      Log(STATUS_EV_ENDED);
      return;
  }
}

void SupersededStep() {
  switch (s.state) {
    case ST_FIRST_REQUESTED:
    case ST_PREPARING:
    case ST_DELAY:
    case ST_SECOND_REQUESTED:
      SessionLost();
      return;
    case ST_CALL_RUNNING:
      s.state = ST_LOST_CANCELLING_CALL;
      if (!msg_DataPathOutgoing()->cancel()) call_RequestSessionFailed();
      return;
    case ST_CANCELLING_CALL:
      s.state = ST_LOST_WAITING_CALL;
      if (!msg_DataPathOutgoing()->active()) call_RequestSessionFailed();
      return;
    case ST_SESSION_LOST:
      EndStep();
      return;
    default:
      Log(STATUS_EV_SUPERSEDED);
      return;
  }
}

// Transfer failed, without a code (taken as 3) or with one.
void FailedStep(uint32_t c, uint32_t event) {
  switch (s.state) {
    case ST_CALL_RUNNING:
      s.state = ST_CLOSING_FAILED;
      s.closeKind = CLOSE_FAILED;
      s.failValue = call_StatusFailValue(c);
      Close(STATUS_LOG_CLOSE_FAILED);
      return;
    case ST_CANCELLING_CALL:
      CancelledClose();
      return;
    case ST_LOST_CANCELLING_CALL:
    case ST_LOST_WAITING_CALL:
      SessionLost();
      return;
    default:
      Log(event);
      return;
  }
}

}  // namespace

StatusParams call_StatusParamsDefault() {
  StatusParams p = {};
  p.delayMs = 0;
  p.request.kind = 1;
  p.request.statusNumber = kStatusNone;
  p.request.flags = kFlagsDefault;
  return p;
}

uint32_t call_StatusFailValue(uint32_t c) {
  static constexpr uint8_t kValues[11] = {0, 1, 5, 0, 8, 8, 8, 8, 8, 0, 7};
  return c < sizeof kValues ? kValues[c] : 0;
}

bool call_RequestSessionStart(const StatusStartRecord* start) {
  if (s.state != ST_IDLE) return false;
  s.request = start->request;
  s.haveParams = start->haveParams;
  s.params = start->params;
  s.closeKind = CLOSE_DONE;
  s.failValue = 0;
  s.state = ST_FIRST_REQUESTED;
  Open(s.request.openChannel);
  return true;
}

bool call_RequestSessionCancel() {
  switch (s.state) {
    case ST_IDLE:
      return false;
    case ST_FIRST_REQUESTED:
    case ST_PREPARING:
    case ST_DELAY:
    case ST_SECOND_REQUESTED:
      CancelledClose();
      return true;
    case ST_CLOSING_FIRST:
      // The close under way ends the transfer.
      s.state = ST_CANCELLED_CLOSING_FIRST;
      s.closeKind = CLOSE_CANCELLED;
      return true;
    case ST_CALL_RUNNING:
      s.state = ST_CANCELLING_CALL;
      if (!msg_DataPathOutgoing()->cancel()) call_RequestSessionFailed();
      return true;
    case ST_CLOSING_DONE:
    case ST_CANCELLING_CALL:
    case ST_CLOSING_FAILED:
    case ST_LOST_CANCELLING_CALL:
    case ST_LOST_WAITING_CALL:
      return true;
    default:
      Log(STATUS_EV_CANCEL);
      return true;
  }
}

bool call_RequestSessionBusy() { return s.state != ST_IDLE; }
bool call_SessionServiceBusyFor(uint32_t service) { return s.state != ST_IDLE && s.request.service == service; }
uint32_t call_RequestSessionState() { return s.state; }

void call_RequestSessionReset() {
  s.state = ST_IDLE;
  s.haveParams = 0;
  s.handle = 0;
  if (s.delayTimer == nullptr) s.delayTimer = sys_TimerCreateArg(DelayFired, 0);
  DelayStop();
}

void call_RequestSessionDone() {
  switch (s.state) {
    case ST_CALL_RUNNING:
      s.state = ST_CLOSING_DONE;
      s.closeKind = CLOSE_DONE;
      Close(STATUS_LOG_CLOSE_DONE);
      return;
    case ST_CANCELLING_CALL:
      CancelledClose();
      return;
    case ST_LOST_CANCELLING_CALL:
    case ST_LOST_WAITING_CALL:
      SessionLost();
      return;
    default:
      Log(STATUS_EV_DONE);
      return;
  }
}

void call_RequestSessionFailed() { FailedStep(3, STATUS_EV_FAILED); }
void call_RequestSessionFailedCode(uint32_t c) { FailedStep(c, STATUS_EV_FAILED_CODE); }

void call_OnRequest1407() { GrantedStep(); }
void call_OnRequest1408() { EndedStep(); }
void call_OnRequest1409() { SupersededStep(); }
void call_OnRequest140A() { ClosedStep(); }

void call_StatusTransferInit() { call_RequestSessionReset(); }

void call_RequestSessionTestReset() { s = {}; }
uint32_t call_RequestSessionStaleExpiries() { return s.starts.stale; }
