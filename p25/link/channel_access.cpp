#include "p25/link/channel_access.h"

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/task.h"
#include "cp/channel/conv_requests.h"
#include "p25/link/link_control.h"
#include "p25/link/tx_session.h"
#include "platform/hal/hal.h"

namespace {

using Handler = uint32_t (*)(uint32_t event);

struct Access {
  Handler state;
  ConvRequest request;
  const ConvRequest* grant;
  uint32_t reason;
  uint8_t taken_away;
};

uint32_t Off(uint32_t event);
uint32_t Idle(uint32_t event);
uint32_t Pending(uint32_t event);
uint32_t Granted(uint32_t event);
uint32_t DspTx(uint32_t event);
uint32_t Released(uint32_t event);
uint32_t Lost(uint32_t event);
uint32_t Restarting(uint32_t event);

constexpr ConvRequest kInitialRequest{16, CP_CONV_CLIENT_NONE, 4, P25_ACCESS_KIND, 0, 0, 0, 0, 0};

Access g_a{Off, kInitialRequest, nullptr, 0, 0};

constexpr Handler kAll[] = {Off, Idle, Pending, Granted, DspTx, Released, Lost, Restarting};

uint32_t StateId(Handler h) {
  for (uint32_t i = 0; i < 8; i++)
    if (kAll[i] == h) return i;
  return 0xFF;
}

void TellRefused(uint32_t reason) { p25_TxSessionAccessRefused((reason & P25_ACCESS_REASON_BITS) != 0 ? 3 : 1); }

void TellLost() { p25_TxSessionStop(g_a.taken_away); }

// The request ended while granted (cancelled or taken away). The session
// still holds the grant until it gives it back.
uint32_t LoseGrant() {
  g_a.state = Lost;
  TellLost();
  return 1;
}

uint32_t Off(uint32_t event) {
  switch (event) {
    case P25_ACC_ENDED:
    case P25_ACC_RX_ENDED:
      return 1;
    case P25_ACC_RX_STARTED:
      g_a.state = Idle;
      return 1;
    default:
      return 0;
  }
}

uint32_t Idle(uint32_t event) {
  switch (event) {
    case P25_ACC_QUEUED:
      g_a.state = Pending;
      g_a.reason = 0;
      cp_ConvOperationStart(&g_a.request, nullptr, 0);
      return 1;
    case P25_ACC_ENDED:
    case P25_ACC_RX_STARTED:
    case P25_ACC_TX_ASKED:
    case P25_ACC_RESTART:
      return 1;
    case P25_ACC_RX_ENDED:
      g_a.state = Off;
      return 1;
    default:
      return 0;
  }
}

uint32_t Pending(uint32_t event) {
  switch (event) {
    case P25_ACC_ENDED:
      g_a.state = Idle;
      TellRefused(0);
      return 1;
    case P25_ACC_FAILED:
      g_a.state = Idle;
      TellRefused(g_a.reason);
      return 1;
    case P25_ACC_TX_ASKED:
      g_a.state = Granted;
      g_a.grant = &g_a.request;
      p25_TxSessionAccessGranted(g_a.grant);
      return 1;
    default:
      return 0;
  }
}

uint32_t Granted(uint32_t event) {
  switch (event) {
    case P25_ACC_RELEASE:
      g_a.state = Released;
      g_a.grant = nullptr;
      cp_ConvActivityEnd(P25_ACCESS_KIND, false);
      return 1;
    case P25_ACC_ENDED:
      return LoseGrant();
    case P25_ACC_DSP_TX:
      g_a.state = DspTx;
      p25_TxSessionEvent(P25_SESSION_DSP_TX);
      return 1;
    case P25_ACC_RESTART:
      return 1;
    default:
      return 0;
  }
}

uint32_t DspTx(uint32_t event) {
  switch (event) {
    case P25_ACC_RELEASE:
      g_a.state = Released;
      g_a.grant = nullptr;
      cp_ConvActivityEnd(P25_ACCESS_KIND, true);
      return 1;
    case P25_ACC_ENDED:
      return LoseGrant();
    case P25_ACC_DSP_TX:
    case P25_ACC_RESTART:
      return 1;
    default:
      return 0;
  }
}

uint32_t Released(uint32_t event) {
  switch (event) {
    case P25_ACC_ENDED:
    case P25_ACC_RX_STARTED:
      return 1;
    case P25_ACC_RESTART:
      g_a.state = Restarting;
      p25_LinkStartReceive();
      return 1;
    default:
      return 0;
  }
}

uint32_t Lost(uint32_t event) {
  switch (event) {
    case P25_ACC_RELEASE:
      g_a.state = Restarting;
      g_a.grant = nullptr;
      p25_LinkStartReceive();
      return 1;
    case P25_ACC_ENDED:
    case P25_ACC_RX_STARTED:
    case P25_ACC_DSP_TX:
    case P25_ACC_RESTART:
      return 1;
    default:
      return 0;
  }
}

uint32_t Restarting(uint32_t event) {
  switch (event) {
    case P25_ACC_ENDED:
      return 1;
    case P25_ACC_RX_STARTED:
      g_a.state = Idle;
      p25_TxSessionEvent(P25_SESSION_RX_RESTARTED);
      return 1;
    default:
      return 0;
  }
}

// Events the request layer's client operations post: all must be taken.
void PostEvent(uint32_t event) {
  auto* e = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP,
      [](void* args) {
        const uint32_t ev = *static_cast<const uint32_t*>(args);
        if (p25_AccessEvent(ev) == 0) SYS_FATAL(ev, StateId(g_a.state));
      },
      sizeof(uint32_t)));
  *e = event;
  sys_PostCommit(TASK_CP);
}

void OnRefused(const ConvRequest*, uint32_t, uint32_t, uint32_t bits) {
  g_a.reason = bits;
  PostEvent(P25_ACC_FAILED);
}
void OnStarted(const ConvRequest*, uint32_t, uint32_t, uint32_t) {}
void OnEnded(const ConvRequest*, uint32_t, uint32_t, uint32_t) {
  g_a.taken_away = 0;
  PostEvent(P25_ACC_ENDED);
}
void OnFlushed(const ConvRequest*, uint32_t, uint32_t, uint32_t) {
  g_a.taken_away = 1;
  PostEvent(P25_ACC_ENDED);
}

constexpr ConvClientOps kOps{OnRefused, OnStarted, OnEnded, OnFlushed};

// The request never reached the request layer: the entry hears its end, is
// freed, and the session is told refused.
void PostCancel() {
  auto* index = static_cast<uint32_t*>(sys_PostCall(
      TASK_CP,
      [](void* args) {
        const uint32_t client = *static_cast<const uint32_t*>(args);
        kOps.ended(&g_a.request, client, g_a.request.kind, 0);
        cp_ConvClientFree(client);
        TellRefused(P25_ACCESS_CANCELLED);
      },
      sizeof(uint32_t)));
  *index = g_a.request.client;
  sys_PostCommit(TASK_CP);
}

}  // namespace

uint32_t p25_AccessEvent(uint32_t event) {
  const uint32_t state = StateId(g_a.state);
  const uint32_t taken = g_a.state(event);
  if (taken == 0 && (event == P25_ACC_RX_STARTED || event == P25_ACC_RX_ENDED || event == P25_ACC_DSP_TX)) {
    // Sent on DSP messages (22, 27, the receiver's stop), which never stop
    // the radio.
    log_Error(P25_LOG_ACCESS_DSP_EVENT, HAL_HERE(), event, state);
    return 1;
  }
  return taken;
}

void p25_AccessRequest(const P25AccessWord* word) {
  g_a.request.kind = word->request_code;
  g_a.request.no_check = word->no_check;
  const uint32_t index =
      word->slot_kind_given != 0 ? cp_ConvClientRegister(word->slot_kind, &kOps) : cp_ConvClientRegisterDefault(&kOps);
  g_a.request.client = static_cast<uint8_t>(index);
  // A request layer that is only ending a transmission (its activities over,
  // the transmitter going off: the link's own released grant, whose hang end
  // restarted reception just before) takes the request and keys again at
  // that end, which then grants it. Refusing it would lose a send handed
  // over right after the last one ended.
  const bool free = cp_ConvIsBusy() == 0 || cp_ConvIsEndingOnly() != 0;
  if (free && p25_AccessEvent(P25_ACC_QUEUED) != 0) return;
  PostCancel();
}

void p25_AccessRelease(const ConvRequest** grant) {
  if (*grant != g_a.grant || *grant == nullptr) log_Error(P25_LOG_ACCESS_GRANT, HAL_HERE(), 0, StateId(g_a.state));
  if (p25_AccessEvent(P25_ACC_RELEASE) == 0)
    log_Error(P25_LOG_ACCESS_NOT_TAKEN, HAL_HERE(), P25_ACC_RELEASE, StateId(g_a.state));
  *grant = nullptr;
}

uint32_t p25_AccessStateGet() { return StateId(g_a.state); }
const ConvRequest* p25_AccessRecordGet() { return &g_a.request; }
void p25_AccessPowerUp() { g_a = Access{Off, kInitialRequest, nullptr, 0, 0}; }
void p25_AccessTestReset() { p25_AccessPowerUp(); }
void p25_AccessTestSetState(uint32_t state) {
  g_a.state = kAll[state];
  g_a.grant =
      state == P25_ACCESS_GRANTED || state == P25_ACCESS_DSP_TX || state == P25_ACCESS_LOST ? &g_a.request : nullptr;
}
const ConvClientOps* p25_AccessClientOps() { return &kOps; }
