#include "packet_data/sndcp/sndcp_access.h"

#include "calls/data_bearer.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/task.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_procedures.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "platform/hal/hal.h"

namespace {

struct AccessRecord {
  AccessRecord* next;
  AccessRecord* prev;
  uint8_t active;  // 0 once the engine stopped: the answer calls nobody
  uint8_t tag;
  uint32_t kind;   // SndcpAccessKind
  uint32_t token;  // what travels through the bearer
  uint8_t activation;
  uint32_t nsapi;
  uint32_t value;  // kind 3: A << 8 | B; kind 5: the DAC (test view only)
  SndcpAccessDoneFn accessDone;
  SndcpTagDoneFn tagDone;
  SndcpStandbyDoneFn standbyDone;
};

AccessRecord* g_head;
AccessRecord* g_tail;
uint8_t g_handle = SNDCP_ACCESS_UNREGISTERED;
uint32_t g_next_token = 1;

AccessRecord* ByToken(uint32_t token) {
  for (AccessRecord* r = g_head; r != nullptr; r = r->next)
    if (r->token == token) return r;
  return nullptr;
}

uint32_t NewToken() {
  // Skips 0 (the null record) and any token still outstanding.
  for (;;) {
    const uint32_t t = g_next_token++;
    if (t != 0 && ByToken(t) == nullptr) return t;
  }
}

AccessRecord* Append(uint32_t kind, uint32_t tag) {
  auto* r = static_cast<AccessRecord*>(sys_Calloc(1, sizeof(AccessRecord)));
  r->active = 1;
  r->tag = static_cast<uint8_t>(tag);
  r->kind = kind;
  r->token = NewToken();
  r->prev = g_tail;
  if (g_tail != nullptr) {
    g_tail->next = r;
  } else {
    g_head = r;
  }
  g_tail = r;
  return r;
}

void Unlink(AccessRecord* r) {
  (r->prev != nullptr ? r->prev->next : g_head) = r->next;
  (r->next != nullptr ? r->next->prev : g_tail) = r->prev;
  sys_Free(r);
}

// The record an answer names: an empty list logs empty_line (the answer is
// still looked up); token 0 is fatal; an unknown token is logged and the
// answer dropped (null returned).
AccessRecord* Answered(uint32_t token, uint32_t empty_line, uint32_t slot) {
  if (g_head == nullptr) log_Error(empty_line, HAL_HERE(), token, slot);
  if (token == 0) SYS_FATAL(slot, 0);
  AccessRecord* r = ByToken(token);
  if (r == nullptr) log_Error(SNDCP_LOG_ACCESS_TOKEN, HAL_HERE(), token, slot);
  return r;
}

// ---- The bearer's call-backs: copy the block, run on PERS ----

struct ResultBlock {
  uint32_t token, failed, code;
  uint8_t confirmed, groupKey;
  uint32_t keyRef;
  uint8_t scanning;
};
struct AnswerBlock {
  uint32_t token, failed, code;
};
struct QueryBlock {
  DataConfirmToken* query;
  uint32_t one;
  uint8_t nsapi;
};

void OnAccessDone(const DataAccessResult* r) {
  const ResultBlock b{r->token, r->failed, r->code, r->clearData, r->groupKey, r->keyRef, r->selectionHeld};
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto v = sys_ValueOf<ResultBlock>(a);
    sndcp_AccessResultDone(v.token, v.failed, v.code, v.confirmed, v.groupKey, v.keyRef, v.scanning);
  }, b);
}
void OnReleaseDone(uint32_t value) {
  sys_PostValue(TASK_PERS, [](void* a) { sndcp_ChannelReleaseDone(sys_ValueOf<uint32_t>(a)); }, value);
}
void OnBearerUp() { sys_PostCallNoArgs(TASK_PERS, [](void*) { sndcp_AccessReadyInd(); }); }
void OnTornDown(uint32_t code) {
  sys_PostValue(TASK_PERS, [](void* a) { sndcp_AccessStatusInd(sys_ValueOf<uint32_t>(a)); }, code);
}
void OnReconnectDone(const DataClientAnswer* answer) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto v = sys_ValueOf<AnswerBlock>(a);
    sndcp_AccessStandbyDone(v.token, v.failed, v.code);
  }, AnswerBlock{answer->token, answer->failed, answer->code});
}
void OnAccessControlSet(const DataClientAnswer* answer) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto v = sys_ValueOf<AnswerBlock>(a);
    sndcp_AccessControlDone(v.token, v.failed, v.code);
  }, AnswerBlock{answer->token, answer->failed, answer->code});
}
void OnConfirm(const DataConfirmOffer* offer) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto v = sys_ValueOf<QueryBlock>(a);
    sndcp_AccessNsapiQuery(v.query, v.one, v.nsapi);
  }, QueryBlock{offer->token, offer->one, static_cast<uint8_t>(offer->options & 0x0F)});
}
void OnRegistrationChanged() {
  sys_PostValue(TASK_PERS, [](void* a) { sndcp_AccessStandbyInd(sys_ValueOf<uint32_t>(a)); }, uint32_t{0});
}
void OnLinkStatus(uint32_t status) {
  sys_PostValue(TASK_PERS, [](void* a) { sndcp_AccessLinkInd(sys_ValueOf<uint32_t>(a)); }, status);
}

constexpr DataClientOps kOps = {OnAccessDone,       OnReleaseDone, OnBearerUp,           OnTornDown,  OnReconnectDone,
                                OnAccessControlSet, OnConfirm,     OnRegistrationChanged, OnLinkStatus};

void Reconnect(uint32_t token, uint32_t op, uint8_t a, uint8_t b) {
  const DataReconnectRequest q{g_handle, token, op, a, b};
  pd_DataReconnect(&q);
}

}  // namespace

// ---- Requests ----

void sndcp_AccessRequest(uint32_t tag, uint8_t activation, uint32_t nsapi, SndcpAccessDoneFn done) {
  AccessRecord* r = Append(SNDCP_ACCESS_CHANNEL, tag);
  r->activation = activation;
  r->nsapi = nsapi;
  r->accessDone = done;
  const DataAttachRequest q{g_handle, r->token, PD_MODE_TRUNKED, static_cast<uint32_t>(activation) << 8 | (nsapi & 0xFF),
                            0};
  pd_DataAttach(&q);
}

void sndcp_ChannelRelease(uint32_t tag, SndcpTagDoneFn done) {
  // User data handed over while the channel is given up waits in the pending
  // list: the bearer refuses an access while it releases. The release's
  // answer unblocks it, and the data asks for the channel again.
  sndcp_Block(SNDCP_BLOCK_USER_DATA);
  AccessRecord* r = Append(SNDCP_ACCESS_RELEASE, tag);
  r->tagDone = done;
  const DataReleaseRequest q{g_handle, r->token};
  pd_DataRelease(&q);
}

void sndcp_AccessStandby(uint32_t tag, SndcpStandbyDoneFn done, uint8_t a, uint8_t b) {
  AccessRecord* r = Append(SNDCP_ACCESS_STANDBY, tag);
  r->standbyDone = done;
  r->value = static_cast<uint32_t>(a) << 8 | b;
  Reconnect(r->token, 0, a, b);
}

void sndcp_AccessCancel(uint32_t tag) { Reconnect(Append(SNDCP_ACCESS_CANCEL, tag)->token, 1, 0, 0); }

void sndcp_AccessControlSet(uint32_t tag, SndcpTagDoneFn done, uint16_t dac) {
  AccessRecord* r = Append(SNDCP_ACCESS_CONTROL, tag);
  r->tagDone = done;
  r->value = dac;
  const DataAccessControlRequest q{g_handle, r->token, 0, dac};
  pd_DataAccessControlSet(&q);
}

// ---- Life ----

bool sndcp_AccessRegister() {
  uint8_t slot = PD_NO_SLOT;
  if (pd_DataClientOpen(&kOps, &slot) == 0) {
    log_Error(SNDCP_LOG_ACCESS_REGISTER, HAL_HERE(), 0, 0);
    return false;
  }
  g_handle = slot;
  return true;
}

void sndcp_AccessUnregister() {
  if (g_handle != SNDCP_ACCESS_UNREGISTERED) pd_DataClientClose(g_handle);
  g_handle = SNDCP_ACCESS_UNREGISTERED;
}

// The client is closed by now, so no answer can be posted any more: the
// answers already posted consume their records first, then the sweep
// (posted behind them) frees the records nobody will answer.
void sndcp_AccessDropAll() {
  for (AccessRecord* r = g_head; r != nullptr; r = r->next) r->active = 0;
  g_handle = SNDCP_ACCESS_UNREGISTERED;
  sys_PostCallNoArgs(TASK_PERS, [](void*) {
    AccessRecord* r = g_head;
    while (r != nullptr) {
      AccessRecord* next = r->next;
      if (r->active == 0) Unlink(r);
      r = next;
    }
  });
}

void sndcp_AccessInit() {
  g_head = g_tail = nullptr;
  g_handle = SNDCP_ACCESS_UNREGISTERED;
}

// ---- Answers ----

void sndcp_AccessResultDone(uint32_t token, uint32_t failed, uint32_t code, uint8_t confirmed, uint8_t groupKey,
                            uint32_t keyRef, uint8_t scanning) {
  AccessRecord* r = Answered(token, SNDCP_LOG_ACCESS_EMPTY, 0);
  if (r == nullptr) return;
  if (r->kind != SNDCP_ACCESS_CHANNEL) log_Error(SNDCP_LOG_ACCESS_KIND, HAL_HERE(), r->kind, 0);
  if (r->active != 0) {
    if (failed == 0) {
      // An activation holds user data back until the channel is given up or
      // the bearer reports a status.
      if (r->nsapi == 0) sndcp_Block(SNDCP_BLOCK_USER_DATA);
      sndcp_EnterReady();
    }
    if (r->accessDone != nullptr) r->accessDone(r->tag, failed, code, confirmed, groupKey, keyRef, scanning);
  }
  Unlink(r);
}

void sndcp_ChannelReleaseDone(uint32_t token) {
  AccessRecord* r = Answered(token, SNDCP_LOG_RELEASE_EMPTY, 1);
  if (r == nullptr) return;
  if (r->kind != SNDCP_ACCESS_RELEASE) log_Error(SNDCP_LOG_RELEASE_KIND, HAL_HERE(), r->kind, 0);
  if (r->active != 0) {
    sndcp_Unblock(SNDCP_BLOCK_USER_DATA);
    sndcp_LeaveReady();
    if (r->tagDone != nullptr) r->tagDone(r->tag);
  }
  Unlink(r);
}

void sndcp_AccessStandbyDone(uint32_t token, uint32_t value, uint32_t word) {
  AccessRecord* r = Answered(token, SNDCP_LOG_STANDBY_EMPTY, 4);
  if (r == nullptr) return;
  if (r->kind != SNDCP_ACCESS_STANDBY && r->kind != SNDCP_ACCESS_CANCEL) {
    log_Error(SNDCP_LOG_STANDBY_KIND, HAL_HERE(), r->kind, 0);
  } else if (r->active != 0 && r->standbyDone != nullptr) {
    uint32_t copy = word;
    r->standbyDone(r->tag, value, &copy);
  }
  Unlink(r);
}

void sndcp_AccessControlDone(uint32_t token, uint32_t, uint32_t) {
  AccessRecord* r = Answered(token, SNDCP_LOG_CONTROL_EMPTY, 5);
  if (r == nullptr) return;
  if (r->kind != SNDCP_ACCESS_CONTROL) log_Error(SNDCP_LOG_CONTROL_KIND, HAL_HERE(), r->kind, 0);
  if (r->active != 0 && r->tagDone != nullptr) r->tagDone(r->tag);
  Unlink(r);
}

// ---- Indications ----

void sndcp_AccessReadyInd() {
  sndcp_EnterReady();
  const DataHoldRequest q{g_handle, 1};
  pd_DataHoldSet(&q);
}

void sndcp_AccessStatusInd(uint32_t status) {
  sndcp_Unblock(SNDCP_BLOCK_USER_DATA);
  if (status == 2) {
    sndcp_GoIdle();
  } else if (status == 4) {
    sndcp_EnterReadyRoaming();
  } else {
    sndcp_LeaveReady();
  }
}

// The bearer asks whether to take an offered data channel: refused (1) only
// for a non-zero NSAPI that no context uses.
void sndcp_AccessNsapiQuery(DataConfirmToken* query, uint32_t one, uint8_t nsapi) {
  if (one != 1) SYS_FATAL(6, one);
  const uint32_t refused = nsapi != 0 && sndcp_ContextExists(nsapi) == 0 ? 1 : 0;
  const DataConfirmReply q{g_handle, query, refused};
  pd_DataConfirmAnswer(&q);
}

void sndcp_AccessStandbyInd(uint32_t value) {
  if (value != 0) SYS_FATAL(7, value);
  sndcp_LeaveReadyAndAsk();
}

void sndcp_AccessLinkInd(uint32_t value) {
  switch (value) {
    case 0: sndcp_Unblock(SNDCP_BLOCK_CONTEXT_JOBS); return;
    case 1: sndcp_ReadyTimerStop(); return;
    case 2: sndcp_ReadyTimerRefresh(); return;
    case 3:
    case 4: return;
    default: SYS_FATAL(8, value);
  }
}

// ---- Test view ----

uint32_t sndcp_AccessTestRecords(SndcpAccessRecordView* out, uint32_t max) {
  uint32_t n = 0;
  for (const AccessRecord* r = g_head; r != nullptr; r = r->next, ++n)
    if (n < max) out[n] = SndcpAccessRecordView{r->kind, r->token, r->value, r->active, r->activation, r->nsapi};
  return n;
}
uint8_t sndcp_AccessTestHandle() { return g_handle; }
