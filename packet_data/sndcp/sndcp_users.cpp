#include "packet_data/sndcp/sndcp_users.h"

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/post_value.h"
#include "core/task.h"
#include "cp/network/data_service.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_pdu.h"
#include "packet_data/sndcp/sndcp_procedures.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "packet_data/sndcp/sndcp_userdata.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"

namespace {

const SnUserOps* g_slots[SNDCP_USERS];
KernMutex g_mutex;
bool g_up;  // from the first user's bring-up to the stop

const SnUserOps* Occupant(uint32_t clId) { return clId < SNDCP_USERS ? g_slots[clId] : nullptr; }

bool RegisterSap(uint32_t sap) {
  return pd_ServiceRegister(sap, 0, TASK_PERS, sndcp_LinkConfirm, sndcp_PduReceiveHandler) != 0;
}

// The first user's bring-up: SAP 6, SAP 0, the channel-access client. A
// step that fails undoes the steps before it, so the pairs stay free for
// the next try.
bool BringUp() {
  if (!RegisterSap(SNDCP_SAP_CONTROL)) return false;
  if (!RegisterSap(SNDCP_SAP_USER_DATA)) {
    pd_ServiceUnregister(SNDCP_SAP_CONTROL, 0);
    return false;
  }
  if (!sndcp_AccessRegister()) {
    pd_ServiceUnregister(SNDCP_SAP_USER_DATA, 0);
    pd_ServiceUnregister(SNDCP_SAP_CONTROL, 0);
    return false;
  }
  return true;
}

struct Subscription {
  uint32_t category;
  uint32_t operation;
  SndcpTraceFn fn;
};
void PostSubscription(uint32_t category, uint32_t operation, SndcpTraceFn fn) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto s = sys_ValueOf<Subscription>(a);
    sndcp_TraceSubscribe(s.category, s.operation, s.fn);
  }, Subscription{category, operation, fn});
}

}  // namespace

// ---- Connect and disconnect (caller's task) ----

bool sndcp_ConReq(const SnUserOps* ops, uint8_t* clId) {
  bool ok = false;
  uint8_t taken = 0;
  if (!kern_MutexLock(&g_mutex)) {
    log_Error(SNDCP_LOG_USER_LOCK, HAL_HERE(), 0, 0);
  } else {
    bool running = false;
    bool found = false;
    for (uint8_t i = 0; i < SNDCP_USERS; ++i) {
      if (g_slots[i] != nullptr) {
        running = true;
      } else if (!found) {
        found = true;
        taken = i;
      }
    }
    if (found) {
      g_slots[taken] = ops;
      *clId = taken;
      ok = running || BringUp();
      if (!ok) g_slots[taken] = nullptr;
      if (ok) g_up = true;
    }
    kern_MutexUnlock(&g_mutex);
  }
  sndcp_TraceConReq(ok ? 1 : 0, taken, ops);
  return ok;
}

void sndcp_DisReq(uint8_t clId) {
  sndcp_TraceDisReq(clId);
  if (!kern_MutexLock(&g_mutex)) {
    log_Error(SNDCP_LOG_USER_LOCK, HAL_HERE(), 1, 0);
    return;
  }
  if (sndcp_UserValid(clId)) {
    sndcp_TxAbortUser(clId);
    sndcp_ContextDestroyForUser(clId, 0);
    g_slots[clId] = nullptr;
    sndcp_StopWhenIdle();
  }
  kern_MutexUnlock(&g_mutex);
}

// ---- Posted requests ----

void sndcp_EstReq(const SndcpEstReq& req) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto r = sys_ValueOf<SndcpEstReq>(a);
    sndcp_TraceEstReq(r.clId, r.clHdl, r.AddrType, r.IpAddr, r.InterfaceType);
    if (sndcp_UserValid(r.clId)) sndcp_EstReqHandle(r);
  }, req);
}

void sndcp_RelReq(const SndcpRelReq& req) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto r = sys_ValueOf<SndcpRelReq>(a);
    sndcp_TraceRelReq(r.clId, r.clHdl);
    if (sndcp_UserValid(r.clId)) sndcp_RelReqHandle(r);
  }, req);
}

void sndcp_ConRsp(const SndcpConRsp& rsp) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto r = sys_ValueOf<SndcpConRsp>(a);
    sndcp_TraceConRsp(r.clId, r.snHdl);
    if (sndcp_UserValid(r.clId)) sndcp_ConRspHandle(r);
  }, rsp);
}

void sndcp_TxDataReq(const SndcpTxDataReq& req) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto r = sys_ValueOf<SndcpTxDataReq>(a);
    sndcp_TraceTxDataReq(static_cast<uint8_t>(r.clId), r.dataHdl);
    if (sndcp_UserValid(r.clId)) sndcp_OnTxDataReqApply(static_cast<uint8_t>(r.clId), r.dataHdl);
  }, req);
}

void sndcp_RxDataRsp(const SndcpRxDataRsp& rsp) {
  sys_PostValue(TASK_PERS, [](void* a) {
    const auto r = sys_ValueOf<SndcpRxDataRsp>(a);
    sndcp_TraceRxDataRsp(static_cast<uint8_t>(r.clId), r.dataHdl);
    if (sndcp_UserValid(r.clId)) sndcp_OnRxDataRspApply(static_cast<uint8_t>(r.clId), r.dataHdl);
  }, rsp);
}

void sndcp_TraceConnectionSubscribe(uint32_t op, SndcpTraceFn fn) {
  PostSubscription(SNDCP_TRACE_USER_CONNECTION, op, fn);
}
void sndcp_TraceTxDataSubscribe(uint32_t op, SndcpTraceFn fn) { PostSubscription(SNDCP_TRACE_TX_DATA, op, fn); }
void sndcp_TraceRxDataSubscribe(uint32_t op, SndcpTraceFn fn) { PostSubscription(SNDCP_TRACE_RX_DATA, op, fn); }
void sndcp_TraceControlSubscribe(uint32_t op, SndcpTraceFn fn) { PostSubscription(SNDCP_TRACE_CONTROL, op, fn); }
void sndcp_TraceTxUserDataSubscribe(uint32_t op, SndcpTraceFn fn) {
  PostSubscription(SNDCP_TRACE_TX_USER_DATA, op, fn);
}
void sndcp_TraceRxUserDataSubscribe(uint32_t op, SndcpTraceFn fn) {
  PostSubscription(SNDCP_TRACE_RX_USER_DATA, op, fn);
}
void sndcp_TraceContextsSubscribe(uint32_t op, SndcpTraceFn fn) { PostSubscription(SNDCP_TRACE_CONTEXTS, op, fn); }
void sndcp_TraceStateSubscribe(uint32_t op, SndcpTraceFn fn) { PostSubscription(SNDCP_TRACE_STATE, op, fn); }

// ---- Towards the users ----

void sndcp_EstCnfSend(uint8_t clId, const SndcpEstCnf& cnf) {
  const SnUserOps* ops = Occupant(clId);
  if (ops == nullptr) return;
  sndcp_TraceEstCnf(clId, cnf.clHdl, cnf.Result, cnf.IpAddr, cnf.MTU, cnf.Reason);
  if (ops->estCnf != nullptr) ops->estCnf(&cnf);
}

void sndcp_RelCnfSend(uint8_t clId, const SndcpRelCnf& cnf) {
  const SnUserOps* ops = Occupant(clId);
  if (ops == nullptr) return sndcp_StopWhenIdle();
  sndcp_TraceRelCnf(clId, cnf.clHdl);
  if (ops->relCnf != nullptr) ops->relCnf(&cnf);
}

void sndcp_ConIndSend(uint8_t clId, const SndcpConInd& ind) {
  const SnUserOps* ops = Occupant(clId);
  if (ops == nullptr) return;
  sndcp_TraceConInd(clId, ind);
  if (ops->conInd != nullptr) ops->conInd(&ind);
}

void sndcp_TxDataCnfSend(uint8_t clId, const SndcpTxDataCnf& cnf) {
  const SnUserOps* ops = Occupant(clId);
  if (ops == nullptr) {
    // Nobody takes the stream back: it is freed here.
    if (cnf.dataHdl != nullptr) sys_StreamFree(cnf.dataHdl);
    return sndcp_StopWhenIdle();
  }
  sndcp_TraceTxDataCnf(clId, cnf.Result, cnf.dataHdl);
  if (ops->txDataCnf != nullptr) ops->txDataCnf(&cnf);
}

void sndcp_RxDataIndSend(uint8_t clId, const SndcpRxDataInd& ind) {
  const SnUserOps* ops = Occupant(clId);
  if (ops == nullptr) return;
  sndcp_TraceRxDataInd(clId, ind.dataHdl);
  if (ops->rxDataInd != nullptr) ops->rxDataInd(&ind);
}

// ---- Engine life ----

void sndcp_Init() {
  for (const SnUserOps*& s : g_slots) s = nullptr;
  g_up = false;
  kern_MutexInit(&g_mutex);
  sndcp_StateInit();
  sndcp_ContextTableInit();
  sndcp_ProcInit();
  sndcp_AccessInit();
  sndcp_UserDataInit();
  sndcp_TraceInit();
}

void sndcp_StopWhenIdle() {
  for (const SnUserOps* s : g_slots)
    if (s != nullptr) return;
  // A context procedure under way keeps the engine up too: its control PDU
  // may still be with the link, and the stop would leave it to a confirm
  // the unregistered SAP no longer takes. The procedure's end runs this
  // check again.
  if (sndcp_ContextAnyInUse() != 0 || sndcp_TxBusy() || sndcp_ContextWorkPending() != 0) return;
  // A stopped engine has nothing left to stop.
  if (!g_up) return;
  g_up = false;
  pd_ServiceUnregister(SNDCP_SAP_CONTROL, 0);
  pd_ServiceUnregister(SNDCP_SAP_USER_DATA, 0);
  sndcp_AccessUnregister();
  for (const SnUserOps*& s : g_slots) s = nullptr;
  sndcp_StateReset();
  sndcp_ProcRequestsFree();
  sndcp_ContextTableFree();
  sndcp_AccessDropAll();
  sndcp_UserDataStop();
  sndcp_ProcStop();
}

bool sndcp_UserValid(uint32_t clId) { return Occupant(clId) != nullptr; }

bool sndcp_EngineTestUp() { return g_up; }
void sndcp_UsersTestOccupy(uint8_t clId, const SnUserOps* ops) { g_slots[clId] = ops; }
