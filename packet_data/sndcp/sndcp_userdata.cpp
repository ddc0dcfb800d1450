#include "packet_data/sndcp/sndcp_userdata.h"

#include "core/byte_stream.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "cp/network/data_service.h"
#include "packet_data/sndcp/sndcp_access.h"
#include "packet_data/sndcp/sndcp_contexts.h"
#include "packet_data/sndcp/sndcp_pdu.h"
#include "packet_data/sndcp/sndcp_procedures.h"
#include "packet_data/sndcp/sndcp_state.h"
#include "packet_data/sndcp/sndcp_test_view.h"
#include "packet_data/sndcp/sndcp_trace.h"
#include "packet_data/sndcp/sndcp_users.h"
#include "platform/hal/hal.h"

namespace {

// Events, as the state logs show them.
enum : uint32_t { kEvTransmit = 1, kEvConfirm = 2, kEvCancel = 3, kEvProceed = 4, kEvAccess = 5, kEvLink = 6,
                  kEvAbort = 7 };

// Link slot states.
enum : uint32_t { kLinkHanding = 0, kLinkAwaiting = 1, kLinkCancelled = 3 };

struct LinkSlot {
  bool present;
  uint32_t state;
  uint8_t tag;
  ByteStream* stream;
  SndcpLinkDoneFn done;
};

// Transmission states.
enum : uint32_t { kTxNone = 0, kTxCreated = 1, kTxAccess = 2, kTxGranted = 3, kTxPreparing = 4, kTxSent = 5,
                  kTxCancel = 6 };

struct TxRecord {
  uint32_t state;
  uint8_t clId;
  ByteStream* stream;
  uint32_t nsapi;
  uint16_t mtu;
  uint32_t pcomp, dcomp, pdupm;
  uint8_t confirmed;  // from the channel grant
  uint32_t argB;      // from the channel grant
  uint8_t headerAdded;
  uint32_t result;  // 0 OK, 1 FAIL
  uint32_t cause;   // SndcpTxCause
};

struct PendingEntry {
  PendingEntry* next;
  PendingEntry* prev;
  uint32_t key;  // PDUPM
  uint32_t clId;
  ByteStream* stream;
};

// Receive states.
enum : uint32_t { kRxNew = 0, kRxHeader = 1, kRxOwner = 2, kRxDelivered = 3 };

struct RxRecord {
  RxRecord* next;
  RxRecord* prev;
  uint32_t state;
  uint32_t unconfirmed;
  ByteStream* stream;
  uint32_t nsapi, pcomp, dcomp;
  uint8_t clId;
  uint32_t discard;
};

LinkSlot g_link;
TxRecord* g_tx;
PendingEntry* g_pending_head;
PendingEntry* g_pending_tail;
RxRecord* g_rx_head;
RxRecord* g_rx_tail;

template <typename T>
void Link(T** head, T** tail, T* before, T* n) {
  // Inserts n before `before` (at the tail when null).
  n->next = before;
  n->prev = before != nullptr ? before->prev : *tail;
  (n->prev != nullptr ? n->prev->next : *head) = n;
  (before != nullptr ? before->prev : *tail) = n;
}
template <typename T>
void Unlink(T** head, T** tail, T* n) {
  (n->prev != nullptr ? n->prev->next : *head) = n->next;
  (n->next != nullptr ? n->next->prev : *tail) = n->prev;
  sys_Free(n);
}

PendingEntry* NewEntry(uint32_t key, uint8_t clId, ByteStream* stream) {
  auto* e = static_cast<PendingEntry*>(sys_Calloc(1, sizeof(PendingEntry)));
  e->key = key;
  e->clId = clId;
  e->stream = stream;
  return e;
}

void LogTx(uint32_t event) { log_Error(SNDCP_LOG_TX_STATE, HAL_HERE(), event, g_tx != nullptr ? g_tx->state : 0); }

void TxFinish();
void TxProceed();

void TxLinkDone(uint32_t tag, uint32_t status) {
  if (tag != 0) log_Error(SNDCP_LOG_TX_TAG, HAL_HERE(), kEvLink, tag);
  if (g_tx == nullptr) return LogTx(kEvLink);
  if (g_tx->state > kTxCancel) return;
  if (g_tx->state != kTxSent && g_tx->state != kTxCancel) return LogTx(kEvLink);
  if (status == 0) {
    g_tx->result = 0;
  } else {
    g_tx->result = 1;
    g_tx->cause = status == 3 ? SNDCP_TX_LINK_BUSY : status == 4 ? SNDCP_TX_LINK_REFUSED : SNDCP_TX_LINK_FAILED;
  }
  TxFinish();
}

void TxAccessDone(uint32_t tag, uint32_t failed, uint32_t, uint8_t confirmed, uint8_t, uint32_t keyRef, uint8_t) {
  if (tag != 0) log_Error(SNDCP_LOG_TX_TAG, HAL_HERE(), kEvAccess, tag);
  // The transmission may have been aborted while it waited for access.
  if (g_tx == nullptr) return LogTx(kEvAccess);
  if (g_tx->state > kTxCancel) return;
  if (g_tx->state != kTxAccess) return LogTx(kEvAccess);
  if (failed != 0) {
    g_tx->result = 1;
    g_tx->cause = SNDCP_TX_ACCESS_FAILED;
    return TxFinish();
  }
  g_tx->confirmed = confirmed;
  g_tx->argB = keyRef;
  g_tx->state = kTxGranted;
  TxProceed();
}

void TxProceed() {
  if (g_tx == nullptr) SYS_FATAL(kEvProceed, 0);
  switch (g_tx->state) {
    case kTxCreated:
      g_tx->state = kTxAccess;
      sndcp_AccessRequest(0, 0, g_tx->nsapi, TxAccessDone);
      return;
    case kTxGranted:
      g_tx->state = kTxPreparing;
      [[fallthrough]];
    case kTxPreparing: {
      g_tx->state = kTxSent;
      const uint32_t unconfirmed = g_tx->confirmed == 0 ? 1 : 0;
      const SndcpUserDataHeader h{unconfirmed, g_tx->nsapi, g_tx->pcomp, g_tx->dcomp};
      sndcp_UserDataHeaderAdd(h, g_tx->stream);
      g_tx->headerAdded = 1;
      // The trace shows what the header carries: a UUserData header always has PComp 0.
      sndcp_TraceUserData(true, SndcpUserDataHeader{unconfirmed, h.NSAPI, unconfirmed != 0 ? 0 : h.PComp, h.DComp});
      sndcp_LinkTransmit(SndcpLinkTxRequest{0, SNDCP_SAP_USER_DATA, 0, unconfirmed != 0 ? 0u : 3u, g_tx->argB,
                                            g_tx->stream, TxLinkDone});
      return;
    }
    default: LogTx(kEvProceed); return;
  }
}

void TxFinish() {
  TxRecord* t = g_tx;
  t->state = kTxNone;
  if (t->headerAdded != 0) sndcp_UserDataHeaderStrip(t->stream);
  const uint8_t clId = t->clId;
  ByteStream* stream = t->stream;
  uint32_t result = t->result;
  const bool busy = result != 0 && t->cause == SNDCP_TX_LINK_BUSY;
  // The record goes before the user hears: a TxDataCnf that finds its user
  // gone runs the stop-when-idle check, which must see no transmission.
  g_tx = nullptr;
  sys_Free(t);
  bool confirm = !busy;
  if (busy) {
    sndcp_Block(SNDCP_BLOCK_CONTEXT_JOBS);
    uint32_t pdupm = 0;
    if (sndcp_ContextPdupmOfUser(clId, &pdupm) != 0) {
      sndcp_PendingPushFront(pdupm, clId, stream);
    } else {
      log_Error(SNDCP_LOG_TX_NO_CONTEXT, HAL_HERE(), clId, 0);
      confirm = true;
      result = 1;
    }
  }
  if (confirm) sndcp_TxDataCnfSend(clId, SndcpTxDataCnf{stream, result});
  sndcp_ScheduleIfWork();
}

void RxFinish(RxRecord* r) {
  pd_DatagramRelease(r->stream, r->discard);
  Unlink(&g_rx_head, &g_rx_tail, r);
}

void RxDiscard(RxRecord* r) {
  r->discard = 1;
  RxFinish(r);
}

void FreeStream(ByteStream* s) {
  if (s != nullptr) sys_StreamFree(s);
}

}  // namespace

// ---- Link slot ----

void sndcp_LinkTransmit(const SndcpLinkTxRequest& request) {
  if (g_link.present) SYS_FATAL(kEvTransmit, g_link.state);
  g_link = LinkSlot{true, kLinkHanding, request.tag, request.stream, request.done};
  pd_ServiceSend(request.SAP, 0, request.stream, request.deliveryMode, request.argA, request.argB);
  // The registry confirms by message: a confirm inside the send is a broken promise.
  if (!g_link.present) SYS_FATAL(kEvTransmit, 0);
  if (g_link.state == kLinkHanding) {
    g_link.state = kLinkAwaiting;
    sndcp_ReadyTimerStop();
  } else if (g_link.state <= kLinkCancelled) {
    log_Error(SNDCP_LOG_LINK_STATE, HAL_HERE(), kEvTransmit, g_link.state);
  }
}

void sndcp_LinkConfirm(ByteStream* stream, uint32_t status) {
  if (!g_link.present || g_link.stream != stream) {
    FreeStream(stream);
    return;
  }
  if (g_link.state == kLinkHanding) {
    log_Error(SNDCP_LOG_LINK_STATE, HAL_HERE(), kEvConfirm, g_link.state);
    return;
  }
  if (g_link.state > kLinkCancelled) return;
  const LinkSlot done = g_link;
  g_link = LinkSlot{};
  sndcp_ReadyTimerRefresh();
  if (done.done != nullptr) done.done(done.tag, status);
}

void sndcp_LinkTxCancel() {
  if (!g_link.present) return;
  if (g_link.state == kLinkHanding) {
    log_Error(SNDCP_LOG_LINK_STATE, HAL_HERE(), kEvCancel, g_link.state);
    return;
  }
  if (g_link.state == 1 || g_link.state == 2) {
    g_link.state = kLinkCancelled;
    sndcp_AccessCancel(0);
  }
}

bool sndcp_LinkTxBusy() { return g_link.present && g_link.state != kLinkHanding; }

ByteStream* sndcp_LinkTxStream() { return g_link.present ? g_link.stream : nullptr; }

// ---- User data out ----

void sndcp_OnTxDataReqApply(uint8_t clId, ByteStream* stream) {
  uint32_t pdupm = 0;
  if (sndcp_ContextPdupmOfUser(clId, &pdupm) == 0) {
    sndcp_TxDataCnfSend(clId, SndcpTxDataCnf{stream, 1});
    return;
  }
  sndcp_PendingInsert(pdupm, clId, stream);
  sndcp_ScheduleIfIdle();
}

void sndcp_TxStart(uint8_t clId, ByteStream* stream) {
  if (g_tx != nullptr) SYS_FATAL(kEvTransmit, g_tx->state);
  uint32_t nsapi = 0, pcomp = 0, dcomp = 0, pdupm = 0;
  uint16_t mtu = 0;
  if (sndcp_ContextParamsOfUser(clId, &nsapi, &mtu, &pcomp, &dcomp, &pdupm) == 0) {
    sndcp_TxDataCnfSend(clId, SndcpTxDataCnf{stream, 1});
    return;
  }
  auto* t = static_cast<TxRecord*>(sys_Calloc(1, sizeof(TxRecord)));
  *t = TxRecord{kTxNone, clId, stream, nsapi, mtu, pcomp, dcomp, pdupm, 0, 0, 0, 0, 0};
  g_tx = t;
  t->state = kTxCreated;
  if (sys_StreamAvailable(stream) > mtu) {
    t->result = 1;
    t->cause = SNDCP_TX_TOO_LONG;
    TxFinish();
    return;
  }
  TxProceed();
}

void sndcp_TxAbortUser(uint8_t clId) {
  sndcp_PendingPurgeUser(clId);
  TxRecord* t = g_tx;
  if (t == nullptr || t->clId != clId || t->state == kTxNone) return;
  t->result = 1;
  t->cause = SNDCP_TX_LINK_REFUSED;
  if (t->state <= kTxPreparing) {
    TxFinish();
  } else if (t->state == kTxSent) {
    t->state = kTxCancel;
    sndcp_LinkTxCancel();
  }
}

bool sndcp_TxActive() { return g_tx != nullptr && g_tx->state != kTxNone; }

bool sndcp_TxBusy() { return sndcp_TxActive() || !sndcp_PendingEmpty(); }

void sndcp_PendingInsert(uint32_t key, uint8_t clId, ByteStream* stream) {
  PendingEntry* at = g_pending_head;
  while (at != nullptr && at->key >= key) at = at->next;
  Link(&g_pending_head, &g_pending_tail, at, NewEntry(key, clId, stream));
}

void sndcp_PendingPushFront(uint32_t key, uint8_t clId, ByteStream* stream) {
  Link(&g_pending_head, &g_pending_tail, g_pending_head, NewEntry(key, clId, stream));
}

bool sndcp_PendingPop(uint8_t* clId, ByteStream** stream) {
  PendingEntry* e = g_pending_head;
  if (e == nullptr) return false;
  *clId = static_cast<uint8_t>(e->clId);
  *stream = e->stream;
  Unlink(&g_pending_head, &g_pending_tail, e);
  return true;
}

// The user has gone: no TxDataCnf can hand the streams back, so they are
// freed with their entries.
void sndcp_PendingPurgeUser(uint8_t clId) {
  PendingEntry* e = g_pending_head;
  while (e != nullptr) {
    PendingEntry* next = e->next;
    if (e->clId == clId) {
      FreeStream(e->stream);
      Unlink(&g_pending_head, &g_pending_tail, e);
    }
    e = next;
  }
}

bool sndcp_PendingEmpty() { return g_pending_head == nullptr; }

// ---- User data in ----

void sndcp_RxUserData(ByteStream* datagram, uint32_t unconfirmed) {
  auto* r = static_cast<RxRecord*>(sys_Calloc(1, sizeof(RxRecord)));
  r->unconfirmed = unconfirmed;
  r->stream = datagram;
  Link(&g_rx_head, &g_rx_tail, static_cast<RxRecord*>(nullptr), r);
  r->state = kRxHeader;
  uint8_t h[SNDCP_USER_DATA_HEADER_OCTETS] = {};
  const uint16_t got = sys_StreamRead(datagram, h, sizeof h);
  const SndcpUserDataHeader header{unconfirmed, h[0] & 0x0Fu, static_cast<uint32_t>(h[1] >> 4), h[1] & 0x0Fu};
  sndcp_TraceUserData(false, header);
  if (got != sizeof h) {
    log_Error(SNDCP_LOG_RX_HEADER, HAL_HERE(), got, 0);
    return RxDiscard(r);
  }
  r->nsapi = header.NSAPI;
  r->pcomp = header.PComp;
  r->dcomp = header.DComp;
  // A context whose user has disconnected (its activation finished after
  // the DisReq) has nobody to give the datagram back: discarded too.
  if (sndcp_ContextUserOfNsapi(r->nsapi, &r->clId) == 0 || !sndcp_UserValid(r->clId)) return RxDiscard(r);
  r->state = kRxOwner;
  // Header compression is not performed: RFC 1144 PDUs cannot be read.
  if (r->pcomp == 1 || r->pcomp == 2) return RxDiscard(r);
  r->state = kRxDelivered;
  sndcp_RxDataIndSend(r->clId, SndcpRxDataInd{datagram});
}

void sndcp_OnRxDataRspApply(uint8_t clId, ByteStream* stream) {
  for (RxRecord* r = g_rx_head; r != nullptr; r = r->next) {
    if (r->clId != clId || r->stream != stream || r->state != kRxDelivered) continue;
    r->discard = 0;
    RxFinish(r);
    return;
  }
  log_Error(SNDCP_LOG_RX_NOT_WAITING, HAL_HERE(), clId, 0);
}

// ---- Start and stop ----

void sndcp_UserDataInit() {
  g_link = LinkSlot{};
  g_tx = nullptr;
  g_pending_head = g_pending_tail = nullptr;
  g_rx_head = g_rx_tail = nullptr;
}

void sndcp_UserDataStop() {
  g_link = LinkSlot{};
  // The registry's buffers go back with discard flag 1.
  while (g_rx_head != nullptr) RxDiscard(g_rx_head);
  if (g_tx != nullptr) {
    FreeStream(g_tx->stream);
    sys_Free(g_tx);
    g_tx = nullptr;
  }
  while (g_pending_head != nullptr) {
    FreeStream(g_pending_head->stream);
    Unlink(&g_pending_head, &g_pending_tail, g_pending_head);
  }
}

// ---- Test view ----

SndcpUserDataView sndcp_UserDataTestView() {
  SndcpUserDataView v{};
  v.linkPresent = g_link.present;
  v.linkState = g_link.state;
  v.txState = g_tx != nullptr ? g_tx->state : 0;
  v.txExists = g_tx != nullptr;
  for (const PendingEntry* e = g_pending_head; e != nullptr; e = e->next) ++v.pending;
  for (const RxRecord* r = g_rx_head; r != nullptr; r = r->next) ++v.rxRecords;
  return v;
}
