#include "p25/link/tx_session.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/start_hook.h"
#include "core/task.h"
#include "cp/channel/conv_requests.h"
#include "platform/hal/hal.h"
#include "radio_hw/iotxrx_tx_end.h"

namespace {

using Handler = uint32_t (*)(uint32_t event);

struct Session {
  Handler state;
  P25TxRequest request;
  P25AccessWord word;
  uint32_t status;
  const ConvRequest* grant;
  // The completion already reported for the request in hand: a request
  // completes once, so restarting reception afterwards only ends it.
  uint8_t completed;
  // A request started on the previous request's access keeps its item until
  // its transmission starts: when that transmitter stops first, the item is
  // sent again on a new access instead of being lost.
  uint8_t held_for_start;
};

enum : uint8_t { kNotCompleted = 0, kCompletedOk = 1, kCompletedFailed = 2, kWaitsToResend = 3 };

uint32_t Idle(uint32_t event);
uint32_t WaitAccess(uint32_t event);
uint32_t Sending(uint32_t event);
uint32_t AbortWait(uint32_t event);
uint32_t Releasing(uint32_t event);
uint32_t ReleasingNext(uint32_t event);
uint32_t DspTx(uint32_t event);
uint32_t Active(uint32_t event);
uint32_t Stopping(uint32_t event);
uint32_t Done(uint32_t event);
uint32_t StoppingNext(uint32_t event);

Session g_s{Idle, {}, {}, 0, nullptr, kNotCompleted, 0};

constexpr Handler kAll[] = {Idle,  WaitAccess, Sending,  AbortWait, Releasing,   ReleasingNext,
                            DspTx, Active,     Stopping, Done,      StoppingNext};

uint32_t StateId(Handler h) {
  for (uint32_t i = 0; i < 11; i++)
    if (kAll[i] == h) return i;
  return 0xFF;
}

void ReleaseItem() {
  if (g_s.request.item == nullptr) {
    log_Error(P25_LOG_SESSION_NO_ITEM, HAL_HERE(), StateId(g_s.state), 0);
    return;
  }
  void* item = g_s.request.item;
  g_s.request.item = nullptr;
  if (g_s.request.release != nullptr) g_s.request.release(item);
}

void GiveBackAccess() {
  if (g_s.grant == nullptr) {
    log_Error(P25_LOG_SESSION_NO_GRANT, HAL_HERE(), StateId(g_s.state), 0);
    return;
  }
  p25_AccessRelease(&g_s.grant);
}

void RequestAccess() {
  P25AccessWord word = g_s.word;
  if (word.slot_kind_given == 0) word.slot_kind = CP_CONV_CODE_NONE;
  p25_AccessRequest(&word);
}

// The transmitter stopped, or access came too late: status 2, access back.
uint32_t GiveBackEarly() {
  g_s.state = Releasing;
  g_s.status = 2;
  GiveBackAccess();
  return 1;
}

void StartSequence() {
  p25_TxSequenceStart(g_s.request.item, g_s.request.type_code);
  ReleaseItem();
}

// The sequencer has its own copy; the item is kept until the transmission
// starts.
void StartSequenceKeepingItem() {
  p25_TxSequenceStart(g_s.request.item, g_s.request.type_code);
  g_s.held_for_start = 1;
}

void ReleaseHeldItem() {
  if (g_s.held_for_start == 0) return;
  g_s.held_for_start = 0;
  ReleaseItem();
}

// The request in hand completes with a status.
void Complete(uint32_t status) {
  g_s.completed = status == 0 ? kCompletedOk : kCompletedFailed;
  p25_TxSessionDone(status);
}

// A new request is in hand: status 0, not completed.
void NewRequest() {
  g_s.status = 0;
  g_s.completed = kNotCompleted;
}

// Reception is back after access was given back: status 2 completes the
// request, unless it completed already when its sequence ended (a grant
// taken away while transmitting); a failed request is then over, a
// successful one ends.
void Finish() {
  if (g_s.completed == kCompletedFailed || g_s.completed == kWaitsToResend) return;
  if (g_s.status == 2 && g_s.completed == kNotCompleted)
    Complete(2);
  else
    p25_TxSessionEnded();
}

void CancelHandshake() {
  if (p25_TxHandshakeEvent(P25_HSE_CANCEL) == 0) log_Error(P25_LOG_SESSION_CANCEL, HAL_HERE(), StateId(g_s.state), 0);
}

uint32_t Idle(uint32_t event) {
  if (event != P25_SESSION_START) return 0;
  g_s.state = WaitAccess;
  NewRequest();
  RequestAccess();
  return 1;
}

uint32_t WaitAccess(uint32_t event) {
  switch (event) {
    case P25_SESSION_REFUSED:
      g_s.state = Idle;
      ReleaseItem();
      Complete(g_s.status);
      return 1;
    case P25_SESSION_GRANTED:
      g_s.state = Sending;
      StartSequence();
      return 1;
    case P25_SESSION_STOP:
    case P25_SESSION_ABORT:
      g_s.state = AbortWait;
      ReleaseItem();
      return 1;
    default:
      return 0;
  }
}

uint32_t Sending(uint32_t event) {
  switch (event) {
    case P25_SESSION_TX_STOPPED:
      return GiveBackEarly();
    case P25_SESSION_STOP:
    case P25_SESSION_ABORT:
      CancelHandshake();
      return 1;
    case P25_SESSION_DSP_TX:
      g_s.state = DspTx;
      return 1;
    default:
      return 0;
  }
}

uint32_t AbortWait(uint32_t event) {
  switch (event) {
    case P25_SESSION_REFUSED:
      g_s.state = Idle;
      Complete(g_s.status);
      return 1;
    case P25_SESSION_STOP:
    case P25_SESSION_ABORT:
      return 1;
    case P25_SESSION_GRANTED:
      return GiveBackEarly();
    default:
      return 0;
  }
}

uint32_t Releasing(uint32_t event) {
  switch (event) {
    case P25_SESSION_RX_RESTARTED:
      g_s.state = Idle;
      if (g_s.held_for_start != 0) {
        // Stopped while waiting to be sent again: the access is gone.
        ReleaseHeldItem();
        Complete(2);
        return 1;
      }
      Finish();
      return 1;
    case P25_SESSION_STOP:
      return 1;
    case P25_SESSION_START:
      g_s.state = ReleasingNext;
      return 1;
    default:
      return 0;
  }
}

uint32_t ReleasingNext(uint32_t event) {
  switch (event) {
    case P25_SESSION_RX_RESTARTED:
      g_s.state = WaitAccess;
      Finish();
      NewRequest();
      // An item kept to be sent again is held as any waiting request's.
      g_s.held_for_start = 0;
      RequestAccess();
      return 1;
    case P25_SESSION_STOP:
      g_s.state = Releasing;
      return 1;
    default:
      return 0;
  }
}

uint32_t DspTx(uint32_t event) {
  switch (event) {
    case P25_SESSION_TX_STOPPED:
      if (g_s.held_for_start != 0) {
        // The previous transmission's transmitter stopped before this
        // request's went on the air: access goes back and is asked for
        // again once reception restarted, with the item still in hand.
        iotxrx_TxEndNotice();
        g_s.state = ReleasingNext;
        g_s.completed = kWaitsToResend;
        GiveBackAccess();
        return 1;
      }
      return GiveBackEarly();
    case P25_SESSION_STOP:
      g_s.state = Stopping;
      ReleaseHeldItem();
      p25_TxQueueStartedPost();
      p25_TxEndSequence();
      return 1;
    case P25_SESSION_TX_STARTED:
      g_s.state = Active;
      ReleaseHeldItem();
      p25_TxQueueStartedPost();
      return 1;
    default:
      return 0;
  }
}

uint32_t Active(uint32_t event) {
  switch (event) {
    case P25_SESSION_SEQ_DONE:
      g_s.state = Done;
      Complete(g_s.status);
      return 1;
    case P25_SESSION_TX_STARTED:
      return 1;
    case P25_SESSION_TX_STOPPED:
      return GiveBackEarly();
    case P25_SESSION_STOP:
      g_s.state = Stopping;
      p25_TxEndSequence();
      return 1;
    default:
      return 0;
  }
}

uint32_t Stopping(uint32_t event) {
  switch (event) {
    case P25_SESSION_START:
      g_s.state = StoppingNext;
      return 1;
    case P25_SESSION_TX_STARTED:
    case P25_SESSION_STOP:
      return 1;
    case P25_SESSION_SEQ_DONE:
      g_s.state = Done;
      Complete(g_s.status);
      return 1;
    case P25_SESSION_TX_STOPPED:
      g_s.status = 2;
      iotxrx_TxEndNotice();
      g_s.state = Releasing;
      GiveBackAccess();
      return 1;
    default:
      return 0;
  }
}

uint32_t Done(uint32_t event) {
  switch (event) {
    case P25_SESSION_TX_STOPPED:
      iotxrx_TxEndNotice();
      g_s.state = Releasing;
      GiveBackAccess();
      return 1;
    case P25_SESSION_STOP:
      g_s.state = Stopping;
      return 1;
    case P25_SESSION_START:
      g_s.state = DspTx;
      g_s.completed = kNotCompleted;
      StartSequenceKeepingItem();
      return 1;
    default:
      return 0;
  }
}

uint32_t StoppingNext(uint32_t event) {
  switch (event) {
    case P25_SESSION_SEQ_DONE:
      g_s.state = DspTx;
      StartSequenceKeepingItem();
      // The stopped request's sequence is over: it completes (unless it did
      // when its sequence ended before), the new one is in hand.
      if (g_s.completed == kNotCompleted) Complete(0);
      NewRequest();
      return 1;
    case P25_SESSION_TX_STARTED:
      return 1;
    case P25_SESSION_TX_STOPPED:
      g_s.state = ReleasingNext;
      GiveBackAccess();
      return 1;
    case P25_SESSION_STOP:
      g_s.state = Stopping;
      return 1;
    default:
      return 0;
  }
}

P25AccessWord BuildWord(const P25TxRequest& r) {
  const auto* bytes = static_cast<const uint8_t*>(r.item);
  P25AccessWord w{r.frame_code, 0, 0, 0};
  if (r.type_code >= 2 && r.type_code <= 4) {
    w.no_check = bytes[0];
    w.slot_kind = bytes[1];
    w.slot_kind_given = 1;
  } else if (r.type_code == 1) {
    w.no_check = bytes[0];
  }
  return w;
}

uint32_t Send(uint32_t event) {
  const uint32_t state = StateId(g_s.state);
  const uint32_t taken = g_s.state(event);
  if (taken == 0) log_Error(P25_LOG_SESSION_NOT_TAKEN, HAL_HERE(), event, state);
  return taken;
}

void Start(const P25TxRequest* request) {
  if (g_s.request.item != nullptr)
    log_Error(P25_LOG_SESSION_ITEM_HELD, HAL_HERE(), g_s.request.frame_code, g_s.request.type_code);
  if (request->item == nullptr) SYS_FATAL(request->frame_code, request->type_code);
  g_s.request = *request;
  g_s.word = BuildWord(g_s.request);
  if (g_s.request.type_code == 0) log_Error(P25_LOG_SESSION_TYPE_0, HAL_HERE(), g_s.request.frame_code, 0);
  if (g_s.state(P25_SESSION_START) != 0) return;
  ReleaseItem();
  auto* status = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP, [](void* args) { p25_TxSessionDone(*static_cast<const uint32_t*>(args)); }, sizeof(uint32_t)));
  *status = 1;
  sys_PostCommit(TASK_CP);
}

constexpr P25SessionEntries kOwnEntries = {Start, Send};
const P25SessionEntries* g_entries = &kOwnEntries;

}  // namespace

void p25_TxSessionStart(const P25TxRequest* request) { g_entries->start(request); }

uint32_t p25_TxSessionEvent(uint32_t event) { return g_entries->event(event); }

void p25_TxSessionAccessRefused(uint32_t status) {
  g_s.status = status;
  (void)Send(P25_SESSION_REFUSED);
}

void p25_TxSessionAccessGranted(const ConvRequest* grant) {
  g_s.grant = grant;
  (void)Send(P25_SESSION_GRANTED);
}

void p25_TxSessionStop(uint32_t taken_away) {
  if (taken_away != 0) g_s.status = 2;
  (void)Send(P25_SESSION_STOP);
}

void p25_TxSessionDone(uint32_t status) {
  const uint32_t event = status == 0 ? 1 : 2;
  if (p25_LinkEvent(event) == 0) log_Error(P25_LOG_SESSION_LINK, HAL_HERE(), event, status);
  p25_TxQueueCompletePost(status);
}

void p25_TxSessionEnded() {
  if (p25_LinkEvent(2) == 0) log_Error(P25_LOG_SESSION_LINK, HAL_HERE(), 2, g_s.status);
  p25_TxQueueEndedPost();
}

uint32_t p25_TxSessionStateGet() { return StateId(g_s.state); }
uint32_t p25_TxSessionStatusGet() { return g_s.status; }
P25AccessWord p25_TxSessionAccessWordGet() { return g_s.word; }
void p25_TxSessionPowerUp() { g_s = Session{Idle, {}, {}, 0, nullptr, kNotCompleted, 0}; }
void p25_TxSessionTestReset() { p25_TxSessionPowerUp(); }

void p25_TxSessionTestSetState(uint32_t state, const P25TxRequest* request, const ConvRequest* grant) {
  g_s.state = kAll[state];
  g_s.request = *request;
  g_s.word = P25AccessWord{request->frame_code, 0, 0, 0};
  g_s.grant = grant;
  g_s.status = 0;
  g_s.completed = kNotCompleted;
  g_s.held_for_start = 0;
}

const P25SessionEntries* p25_TxSessionEntriesOwn() { return &kOwnEntries; }

const P25SessionEntries* p25_TxSessionEntriesTestSet(const P25SessionEntries* entries) {
  return sys_HookSet(g_entries, entries, &kOwnEntries);
}
