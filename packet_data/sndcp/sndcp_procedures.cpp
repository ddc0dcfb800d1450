#include "packet_data/sndcp/sndcp_procedures.h"

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/post_value.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "core/timer_start_count.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "packet_data/sndcp/sndcp_userdata.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "platform/hal/hal.h"

namespace {

enum : uint32_t { kEstablish = 0, kRelease = 1 };
enum : uint32_t { kActivation = 0, kDeactivation = 1 };

// Events of the procedure, as the invalid-event log shows them.
enum : uint32_t { kEvAccess = 1, kEvLinkOk = 2, kEvLinkFail = 3, kEvAccept = 4, kEvReject = 5, kEvGuard = 6 };

constexpr uint32_t kMaxNsapi = 14;

struct Request {
  Request* next;
  Request* prev;
  uint8_t clId;
  uint8_t clHdl;
  uint32_t kind;
  uint8_t sequence;  // release requests
  uint32_t AddrType, IpAddr, InterfaceType;  // establish requests (kept, not read back)
};

struct Job {
  Job* next;
  Job* prev;
  uint32_t kind;
  SndcpActivationBody act;
  SndcpDeactivationBody deact;
};

struct Procedure {
  uint32_t state;
  uint32_t kind;
  SndcpActivationBody act;
  SndcpDeactivationBody deact;
  uint32_t nsapi;
  uint8_t timedOut;
  uint8_t scanning;
  uint32_t version;
  uint16_t guardSeconds;
  ByteStream* pdu;
  uint32_t failed;
  uint32_t reason;
  SndcpAcceptParams accept;
  uint32_t accessCode;  // kept, not read
  uint32_t rejectCause;
};

struct Module {
  Request* reqHead;
  Request* reqTail;
  uint8_t sequence;
  Job* jobHead;
  Job* jobTail;
  Procedure* proc;
  uint32_t nsapiCounter;
  SwTimer* guard;
  SwStartCount guardStarts;
  uint8_t jobsBlocked;
  uint8_t dataBlocked;
};
Module g;

// ---- Lists ----

template <typename T>
void Append(T** head, T** tail, T* n) {
  n->next = nullptr;
  n->prev = *tail;
  if (*tail != nullptr) {
    (*tail)->next = n;
  } else {
    *head = n;
  }
  *tail = n;
}
template <typename T>
void Unlink(T** head, T** tail, T* n) {
  (n->prev != nullptr ? n->prev->next : *head) = n->next;
  (n->next != nullptr ? n->next->prev : *tail) = n->prev;
  sys_Free(n);
}

Request* AddRequest(uint8_t clId, uint8_t clHdl, uint32_t kind) {
  auto* r = static_cast<Request*>(sys_Calloc(1, sizeof(Request)));
  r->clId = clId;
  r->clHdl = clHdl;
  r->kind = kind;
  Append(&g.reqHead, &g.reqTail, r);
  return r;
}
bool Listed(const Request* r) {
  for (const Request* n = g.reqHead; n != nullptr; n = n->next)
    if (n == r) return true;
  return false;
}

void QueueJob(const Job& job) {
  auto* n = static_cast<Job*>(sys_Malloc(sizeof(Job)));
  *n = job;
  Append(&g.jobHead, &g.jobTail, n);
  sndcp_ScheduleIfIdle();
}

void PostRunNext() { sys_PostCallNoArgs(TASK_PERS, [](void*) { sndcp_RunNext(); }); }

bool UserDataInFlight() { return sndcp_TxActive(); }

void Invalid(uint32_t event) { log_Error(SNDCP_LOG_PROC_EVENT, HAL_HERE(), event, g.proc->state); }

// ---- Completions ----

void EstComplete(void* cookie, uint32_t failed, uint32_t reason, uint32_t, uint32_t ipAddr, uint16_t mtu) {
  auto* r = static_cast<Request*>(cookie);
  if (g.reqHead == nullptr || !Listed(r)) {
    // Never followed: a cookie that names no request is only logged.
    log_Error(SNDCP_LOG_EST_NO_REQUEST, HAL_HERE(), failed, reason);
    return;
  }
  if (r->kind != kEstablish) log_Error(SNDCP_LOG_EST_KIND, HAL_HERE(), r->kind, 0);
  const SndcpEstCnf cnf{r->clHdl, failed, reason, ipAddr, mtu};
  const uint8_t clId = r->clId;
  Unlink(&g.reqHead, &g.reqTail, r);
  sndcp_EstCnfSend(clId, cnf);
}

void ReleaseDone(uint32_t sequence) {
  for (Request* r = g.reqHead; r != nullptr; r = r->next) {
    if (r->kind != kRelease || r->sequence != sequence) continue;
    const uint8_t clId = r->clId;
    const SndcpRelCnf cnf{r->clHdl};
    Unlink(&g.reqHead, &g.reqTail, r);
    sndcp_RelCnfSend(clId, cnf);
    return;
  }
  log_Error(SNDCP_LOG_RELEASE_SEQUENCE, HAL_HERE(), sequence, 0);
}

// ---- The procedure ----

void FreeProcedure() {
  Procedure* p = g.proc;
  g.proc = nullptr;
  // A PDU the link still holds comes back with its late confirm, which
  // frees it (it is no longer the slot's).
  if (p->pdu != nullptr && p->pdu != sndcp_LinkTxStream()) sys_StreamFree(p->pdu);
  sys_Free(p->accept.Apn);
  sys_Free(p->accept.Pco);
  sys_Free(p);
}

void Finish() {
  Procedure* p = g.proc;
  p->state = 0;
  if (p->kind == kActivation && p->failed == 0) {
    SndcpContext c{};
    c.clId = p->act.clId;
    c.NSAPI = p->nsapi;
    c.NAT = p->accept.NAT;
    c.IpAddr = p->accept.IpAddr;
    c.MTU = p->accept.MTU;
    c.PComp = p->accept.PComp;
    c.DComp = p->accept.DComp;
    c.PDUPM = p->accept.PDUPM;
    c.ApnLen = p->accept.ApnLen;
    c.Apn = p->accept.Apn;
    c.PcoLen = p->accept.PcoLen;
    c.Pco = p->accept.Pco;
    p->accept.Apn = p->accept.Pco = nullptr;  // the context owns them now
    sndcp_ContextCreate(p->act.notify, c);
  }
  if (p->kind == kDeactivation) {
    p->failed = 0;
    sndcp_ContextDestroyAndRelease(p->deact.notify, p->deact.NSAPI);
  }
  // The completion may queue work; the record goes first so none of it
  // finds this procedure.
  const Procedure done = *p;
  FreeProcedure();
  if (done.kind == kDeactivation) {
    if (done.deact.done != nullptr) done.deact.done(done.deact.cookie);
  } else if (done.act.done != nullptr) {
    done.act.done(done.act.cookie, done.failed, done.reason, done.rejectCause, done.accept.IpAddr, done.accept.MTU);
  }
  sndcp_ScheduleIfWork();
  // The last user may have left while this procedure ran.
  sndcp_StopWhenIdle();
}

void LinkDone(uint32_t tag, uint32_t status);

void AccessDone(uint32_t tag, uint32_t failed, uint32_t code, uint8_t, uint8_t, uint32_t, uint8_t scanning) {
  if (tag != 0) log_Error(SNDCP_LOG_ACCESS_TAG, HAL_HERE(), tag, 0);
  Procedure* p = g.proc;
  if (p == nullptr) return;  // the engine stopped meanwhile
  if (p->state != 1) return Invalid(kEvAccess);
  if (failed != 0) {
    p->failed = 1;
    p->reason = SNDCP_REASON_LINK_ACCESS_DENIED;
    if (p->kind == kActivation) {
      p->accessCode = code;
      if (code == 1) p->reason = SNDCP_REASON_REJECTED;
    }
    return Finish();
  }
  p->scanning = scanning;
  p->state = 2;
  if (p->pdu != nullptr) sys_StreamFree(p->pdu);
  if (p->kind == kActivation) {
    const uint32_t itype = p->act.InterfaceType;
    const uint32_t mdpco = (itype >= 1 && itype <= 3 ? itype : 0) + (scanning != 0 ? 8 : 0);
    const SndcpActivationFields f{p->version, p->nsapi, p->act.AddrType, p->act.IpAddr, 1, 0, 0, 0, 0, mdpco,
                                  0,          nullptr,  0,               nullptr};
    p->pdu = sndcp_ActivationReqEncode(f);
    sndcp_TraceActivationReq(f);
  } else {
    p->pdu = sndcp_DeactivationReqEncode(p->deact.NSAPI, 1);
    sndcp_TraceDeactivationReq(true, SndcpDeactivationPdu{p->deact.NSAPI, 1});
  }
  sndcp_LinkTransmit(SndcpLinkTxRequest{0, SNDCP_SAP_CONTROL, 0, 3, 0, p->pdu, LinkDone});
}

void RequestAccess() {
  Procedure* p = g.proc;
  p->state = 1;
  if (p->kind == kActivation) {
    sndcp_AccessRequest(0, 1, 0, AccessDone);
  } else {
    sndcp_AccessRequest(0, 0, p->deact.NSAPI, AccessDone);
  }
}

void LinkDone(uint32_t tag, uint32_t status) {
  if (tag != 0) log_Error(SNDCP_LOG_LINK_TAG, HAL_HERE(), tag, 0);
  Procedure* p = g.proc;
  if (p == nullptr) return;
  if (status == 0) {
    if (p->state == 2) {
      p->state = 3;
      if (p->kind == kDeactivation) Finish();
      return;
    }
    if (p->state == 4) return Finish();
    return Invalid(kEvLinkOk);
  }
  if (p->state == 2) {
    p->failed = 1;
    p->reason = SNDCP_REASON_TX_FAILED;
    return Finish();
  }
  if (p->state == 4) return Finish();
  Invalid(kEvLinkFail);
}

void GuardFired() { sys_PostValue(TASK_PERS, [](void* a) { sndcp_ProcGuardTimeout(sys_ValueOf<uint32_t>(a)); },
                                  sys_StartCountNow(&g.guardStarts)); }

void GuardStart(uint16_t seconds) {
  sys_StartCountBump(&g.guardStarts);
  sys_TimerStart(g.guard, static_cast<uint32_t>(seconds) * 1000u);
}

// The first NSAPI at or after the counter, cyclic over 1..14, that no
// context uses; 0 when all 14 are in use. The counter stays on the one taken.
uint32_t AllocateNsapi() {
  uint32_t candidate = g.nsapiCounter;
  for (uint32_t tries = 0; tries < 15; ++tries) {
    if (candidate != 0 && sndcp_ContextExists(candidate) == 0) {
      g.nsapiCounter = candidate;
      return candidate;
    }
    candidate = (candidate + 1) % (kMaxNsapi + 1);
  }
  return 0;
}

void ActivationStart(const SndcpActivationBody& body) {
  const uint32_t nsapi = AllocateNsapi();
  if (nsapi == 0) {
    if (body.done != nullptr) body.done(body.cookie, 1, SNDCP_REASON_ALL_IN_USE, 0, 0, 0);
    sndcp_ScheduleIfWork();
    return;
  }
  auto* p = static_cast<Procedure*>(sys_Calloc(1, sizeof(Procedure)));
  g.proc = p;
  p->kind = kActivation;
  p->act = body;
  p->nsapi = nsapi;
  sndcp_GuardTimerDelete();
  p->guardSeconds = body.guardSeconds;
  if (body.versionSelector > 1) SYS_FATAL(body.versionSelector, nsapi);
  p->version = body.versionSelector + 1;
  RequestAccess();
  g.guard = sys_TimerCreate(GuardFired);
  GuardStart(p->guardSeconds);
}

void DeactivationStart(const SndcpDeactivationBody& body) {
  auto* p = static_cast<Procedure*>(sys_Calloc(1, sizeof(Procedure)));
  g.proc = p;
  p->kind = kDeactivation;
  p->deact = body;
  p->nsapi = body.NSAPI;
  RequestAccess();
}

bool WorkWaits() { return g.jobHead != nullptr || !sndcp_PendingEmpty(); }

}  // namespace

// ---- Module life ----

void sndcp_ProcInit() {
  // Nothing runs yet: no guard timer to delete.
  g.guard = nullptr;
  g.guardStarts = SwStartCount{};
  g.reqHead = g.reqTail = nullptr;
  g.sequence = 0;
  g.jobHead = g.jobTail = nullptr;
  g.proc = nullptr;
  g.nsapiCounter = 0;
  g.jobsBlocked = g.dataBlocked = 0;
}

void sndcp_ProcRequestsFree() {
  g.jobsBlocked = g.dataBlocked = 0;
  while (g.reqHead != nullptr) Unlink(&g.reqHead, &g.reqTail, g.reqHead);
}

void sndcp_ProcStop() {
  // The stopped engine has no procedure left for the guard to time.
  sndcp_GuardTimerDelete();
  if (g.proc != nullptr) FreeProcedure();
  while (g.jobHead != nullptr) Unlink(&g.jobHead, &g.jobTail, g.jobHead);
}

// ---- User primitives ----

void sndcp_EstReqHandle(const SndcpEstReq& req) {
  Request* r = AddRequest(req.clId, req.clHdl, kEstablish);
  r->AddrType = req.AddrType;
  r->IpAddr = req.IpAddr;
  r->InterfaceType = req.InterfaceType;
  sndcp_ContextDestroyForUser(req.clId, 0);
  if (sndcp_GuardTimerRunning()) return EstComplete(r, 1, SNDCP_REASON_BUSY, 0, 0, 0);
  const SndcpActivationBody body{0,        req.clId,           r,
                                 req.AddrType, req.IpAddr, req.InterfaceType,
                                 req.versionSelector, req.guardSeconds, EstComplete};
  if (sndcp_ActivationQueue(body) == 0) EstComplete(r, 1, SNDCP_REASON_CLOSED, 0, 0, 0);
}

void sndcp_RelReqHandle(const SndcpRelReq& req) {
  Request* r = AddRequest(req.clId, req.clHdl, kRelease);
  sndcp_ContextDestroyForUser(req.clId, 0);
  if (sndcp_ContextAnyInUse() != 0) {
    const SndcpRelCnf cnf{r->clHdl};
    Unlink(&g.reqHead, &g.reqTail, r);
    sndcp_RelCnfSend(req.clId, cnf);
    return;
  }
  r->sequence = ++g.sequence;
  sndcp_ChannelRelease(r->sequence, ReleaseDone);
}

void sndcp_ConRspHandle(const SndcpConRsp& rsp) {
  if (rsp.snHdl != 0) log_Error(SNDCP_LOG_CONRSP_VALUE, HAL_HERE(), rsp.clId, rsp.snHdl);
}

// ---- Queueing and scheduling ----

uint32_t sndcp_ActivationQueue(const SndcpActivationBody& body) {
  if (sndcp_StateGet() == SNDCP_STATE_CLOSED) return 0;
  Job j{};
  j.kind = kActivation;
  j.act = body;
  QueueJob(j);
  return 1;
}

void sndcp_DeactivationQueue(const SndcpDeactivationBody& body) {
  Job j{};
  j.kind = kDeactivation;
  j.deact = body;
  QueueJob(j);
}

void sndcp_ScheduleIfIdle() {
  if (sndcp_ProcActive() == 0 && !UserDataInFlight()) PostRunNext();
}

void sndcp_ScheduleIfWork() {
  if (WorkWaits()) PostRunNext();
}

void sndcp_Block(uint32_t which) {
  if (which == SNDCP_BLOCK_CONTEXT_JOBS) {
    g.jobsBlocked = 1;
  } else if (which == SNDCP_BLOCK_USER_DATA) {
    g.dataBlocked = 1;
  } else {
    log_Error(SNDCP_LOG_BLOCK_WHICH, HAL_HERE(), which, 0);
  }
}

void sndcp_Unblock(uint32_t which) {
  if (which == SNDCP_BLOCK_CONTEXT_JOBS) {
    g.jobsBlocked = 0;
  } else if (which == SNDCP_BLOCK_USER_DATA) {
    g.dataBlocked = 0;
  } else {
    log_Error(SNDCP_LOG_UNBLOCK_WHICH, HAL_HERE(), which, 0);
    return;
  }
  if (sndcp_ProcActive() == 0 && !UserDataInFlight() && WorkWaits()) PostRunNext();
}

bool sndcp_UserDataBlocked() { return g.jobsBlocked != 0 || g.dataBlocked != 0; }

void sndcp_RunNext() {
  if (g.jobsBlocked != 0) return;
  // A procedure or a transmission already under way goes first; the one
  // that finishes asks for the next run.
  if (g.proc != nullptr || UserDataInFlight()) return;
  if (g.jobHead != nullptr) {
    const Job j = *g.jobHead;
    Unlink(&g.jobHead, &g.jobTail, g.jobHead);
    if (j.kind == kActivation) {
      ActivationStart(j.act);
    } else {
      DeactivationStart(j.deact);
    }
    return;
  }
  if (g.dataBlocked != 0) return;
  uint8_t clId = 0;
  ByteStream* stream = nullptr;
  if (sndcp_PendingPop(&clId, &stream)) sndcp_TxStart(clId, stream);
}

// ---- Answers from the air ----

uint32_t sndcp_ProcMatchAccept(uint32_t nsapi, uint32_t* version) {
  const Procedure* p = g.proc;
  if (p == nullptr || p->kind != kActivation || (p->state != 2 && p->state != 3) || p->nsapi != nsapi) return 0;
  *version = p->version;
  return 1;
}

void sndcp_ProcAcceptApply(const SndcpAcceptParams& params) {
  Procedure* p = g.proc;
  if (p == nullptr || (p->state != 2 && p->state != 3)) {
    if (p != nullptr) Invalid(kEvAccept);
    sys_Free(params.Apn);
    sys_Free(params.Pco);
    return;
  }
  p->failed = 0;
  sys_Free(p->accept.Apn);
  sys_Free(p->accept.Pco);
  p->accept = params;
  if (p->state == 2) {
    p->state = 4;
    sndcp_LinkTxCancel();
    return;
  }
  Finish();
}

void sndcp_ProcRejectApply(uint32_t cause) {
  Procedure* p = g.proc;
  if (p == nullptr) SYS_FATAL(kEvReject, cause);
  if (p->state != 2 && p->state != 3) return Invalid(kEvReject);
  p->failed = 1;
  p->reason = SNDCP_REASON_REJECTED;
  if (p->kind == kActivation) p->rejectCause = cause;
  if (p->state == 2) {
    p->state = 4;
    sndcp_LinkTxCancel();
    return;
  }
  Finish();
}

void sndcp_ProcGuardTimeout(uint32_t count) {
  if (!sys_StartCountCurrent(&g.guardStarts, count)) return;
  Procedure* p = g.proc;
  if (p == nullptr || p->kind != kActivation) return;
  if (p->state != 3) {
    // Still waiting for access or for the link: the guard is started again,
    // else a procedure that reached state 3 after its last expiry would wait
    // for the air's answer for ever (and every context job behind it).
    Invalid(kEvGuard);
    GuardStart(p->guardSeconds);
    return;
  }
  if (p->timedOut == 0) {
    p->timedOut = 1;
    RequestAccess();
    GuardStart(p->guardSeconds);
    return;
  }
  p->failed = 1;
  p->reason = SNDCP_REASON_NO_RESPONSE;
  Finish();
}

// ---- Queries ----

uint32_t sndcp_ProcActive() { return g.proc != nullptr && g.proc->state != 0 ? 1 : 0; }

uint32_t sndcp_ContextWorkPending() { return sndcp_ProcActive() != 0 || g.jobHead != nullptr ? 1 : 0; }

bool sndcp_GuardTimerRunning() { return g.guard != nullptr && sys_TimerActive(g.guard); }

void sndcp_GuardTimerDelete() {
  if (g.guard == nullptr) return;
  sys_StartCountBump(&g.guardStarts);
  sys_TimerDelete(&g.guard);
  g.guard = nullptr;
}

// ---- Test view ----

SndcpProcView sndcp_ProcTestView() {
  SndcpProcView v{};
  v.exists = g.proc != nullptr;
  if (g.proc != nullptr) {
    v.state = g.proc->state;
    v.kind = g.proc->kind;
    v.nsapi = g.proc->nsapi;
  }
  v.nsapiCounter = g.nsapiCounter;
  v.jobsBlocked = g.jobsBlocked;
  v.dataBlocked = g.dataBlocked;
  for (const Request* r = g.reqHead; r != nullptr; r = r->next) ++v.requests;
  for (const Job* j = g.jobHead; j != nullptr; j = j->next) ++v.jobs;
  return v;
}

void sndcp_ProcTestWaiting(uint32_t nsapi, uint32_t state, SndcpEstDoneFn done) {
  if (g.proc != nullptr) FreeProcedure();
  auto* p = static_cast<Procedure*>(sys_Calloc(1, sizeof(Procedure)));
  p->kind = kActivation;
  p->state = state;
  p->nsapi = nsapi;
  p->version = 2;
  p->act.done = done;
  g.proc = p;
}
