#include "p25/packet_data/pd_transmit.h"

#include <cstring>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/random.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "cp/network/crypto_machines.h"
#include "cp/network/data_service.h"
#include "keymgmt/kmm_key_refs.h"
#include "p25/link/tx_queue.h"
#include "p25/p25_cp_handlers.h"
#include "p25/packet_data/pd_receive.h"
#include "pers/status/dsp_requests.h"
#include "platform/hal/hal.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint16_t kMfidAlt = 0xD8;
constexpr uint16_t kMfidKeyMgmt = 0x90;
constexpr uint16_t kSapKeyMgmt = 32;
constexpr uint16_t kSapLocation = 30;
constexpr uint16_t kSapSndcp = 6;
constexpr uint8_t kMiSelector = 0;  // the DSP's random-data request selector for the MI
constexpr uint16_t kMiOctets = 8;
constexpr uint32_t kPreambleUnitMs = 375;  // one preamble packet lasts 37.5 ms: repeat = ms * 10 / 375
constexpr uint32_t kTimerSpreadPercent = 10;

// Sender state S.
enum : uint32_t {
  kSIdle = 0,
  kSStarting = 1,
  kSBlocked = 2,
  kSWaitMi = 3,
  kSEncrypting = 4,
  kSSending = 5,
  kSFinished = 6,
  kSFlushWhileEncrypting = 7,
};
// Confirmed procedure T.
enum : uint32_t { kTIdle = 0, kTWaiting = 1, kTResponse = 2, kTFailed = 3, kTRetransmitting = 4 };
// Link transmission M.
enum : uint32_t { kMIdle = 0, kMSending = 1, kMSent = 2, kMFailed = 3, kMAbortPending = 5 };
// Link state K.
enum : uint32_t { kKClosed = 0, kKOpen = 1, kKSending = 2, kKExhausted = 3, kKFlushing = 4 };
// Record states.
enum : uint16_t { kRecBuilt = 1, kRecReady = 2, kRecSent = 3, kRecDone = 4, kRecAbandoned = 5 };

struct Record {
  uint16_t state;
  uint32_t kind;
  uint16_t length;
  uint16_t blocks;
  uint8_t header[PD_HEADER_OCTETS];
  PdBlockSlot* block_array;
  uint16_t fsnf;
  uint16_t sap;
  uint16_t mfid;
  uint8_t encrypted;
  uint16_t algorithm_id;
  uint16_t key_id;
  uint16_t mi[PD_MI_OCTETS];
  uint8_t extended;
  uint32_t dest_llid;
  uint8_t link_class7;
  uint8_t broadcast;
  uint16_t repeat;
};
Record* g_rec[PD_TX_RECORDS];

struct QueueNode {
  QueueNode* next;
  PdSendEntry entry;
};

struct Sender {
  uint32_t s;
  QueueNode* head;
  QueueNode* tail;
  uint16_t count;
  PdSendEntry* entry;  // the datagram being sent (heap copy), null when none
  uint16_t start;      // its read position when taken
  uint16_t total;
  uint16_t fragments;
  uint16_t last_size;
  uint8_t single;
  uint16_t next;
  uint8_t encrypted;
  ByteStream* copy;  // the encrypted copy
  uint16_t algorithm_id;
  uint16_t key_id;
  uint16_t mi[PD_MI_OCTETS];
  uint8_t blocked;
  uint8_t mi_outstanding;  // a 144 request waits for its answer
};
Sender g_snd = {};

struct Arq {
  uint32_t t;
  uint32_t record;
  uint32_t tries;
  uint8_t last_class;
  uint8_t sack[PD_SACK_BITMAP_OCTETS];
  SwTimer* timer;
  uint8_t ns_counter;
  uint32_t limit;
  uint32_t time_ms;
};
Arq g_arq = {kTIdle, kNone, 0, 0, {}, nullptr, 0, PD_ARQ_DEFAULT_RETRIES, PD_ARQ_DEFAULT_TIMEOUT_MS};

struct Link {
  uint32_t m;
  uint32_t record;  // the record on the link
  uint32_t k;
  uint8_t client;
};
Link g_link = {kMIdle, kNone, kKClosed, 0};

// Run-time configuration (pd_ArqSetRetries, pd_ArqSetTimeout).
PdArqConfig g_config = {PD_ARQ_DEFAULT_TIMEOUT_MS, PD_ARQ_DEFAULT_RETRIES};

const RadioSharedState* S() { return cp_SharedStateGet(); }

void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}

bool IsConfirmedKind(uint32_t kind) { return kind == PD_KIND_CONFIRMED || kind == PD_KIND_RETRANSMIT; }

void FreeRecord(uint32_t i) {
  if (i >= PD_TX_RECORDS || g_rec[i] == nullptr) return;
  sys_Free(g_rec[i]->block_array);
  sys_Free(g_rec[i]);
  g_rec[i] = nullptr;
}

uint32_t FreeRecordIndex() {
  for (uint32_t i = 0; i < PD_TX_RECORDS; ++i)
    if (g_rec[i] == nullptr) return i;
  return kNone;
}

void Notify(uint32_t event) { pd_LinkStateNotify(event); }

/// Sender ///

void NextDatagram();
void NextFragment();

void Confirm(uint32_t status) {
  if (g_snd.copy != nullptr) sys_StreamFree(g_snd.copy);
  g_snd.copy = nullptr;
  PdSendEntry* e = g_snd.entry;
  g_snd.entry = nullptr;
  if (e == nullptr) return;
  (void)sys_StreamSetReadPos(e->datagram, g_snd.start);
  (void)sys_StreamSetAvailable(e->datagram, g_snd.total);
  pd_ServiceConfirm(e->sap, e->mfid, e->datagram, status);
  sys_Free(e);
}

void FinishDatagram(uint32_t status) {
  g_snd.s = kSFinished;
  Confirm(status);
  NextDatagram();
}

void MiArrived(const uint8_t* payload);

void AskMi() {
  g_snd.mi_outstanding = 1;
  const PersDspRecordB r{kMiOctets, kMiSelector};
  pers_RegisterDspHandlerB(&r, &MiArrived);
}

void EncryptDone(const CryptoStreamResult* result);

void StartEncryption() {
  g_snd.s = kSEncrypting;
  uint16_t keyset = 0, algorithm = 0, storage = 0, key_id = 0;
  kmm_KeyRefFields(g_snd.entry->key_ref, &keyset, &algorithm, &storage, &key_id);
  g_snd.algorithm_id = algorithm;
  g_snd.key_id = key_id;
  g_snd.encrypted = 1;
  auto* buf = static_cast<uint8_t*>(sys_Malloc(g_snd.total + 1u));
  const uint16_t got = sys_StreamPeekBytesAt(g_snd.entry->datagram, g_snd.start, buf, g_snd.total);
  g_snd.copy = sys_StreamNewReader(buf, got, 0);
  PdCryptoRequest r{};
  r.key_ref = g_snd.entry->key_ref;
  r.stream = g_snd.copy;
  r.offset = 0;
  r.length = got;
  for (uint32_t i = 0; i < 4; ++i) r.mi[i] = static_cast<uint16_t>(g_snd.mi[2 * i] << 8 | g_snd.mi[2 * i + 1]);
  r.done = &EncryptDone;
  cp_RecordPost(&r);
}

void MiArrived(const uint8_t* payload) {
  g_snd.mi_outstanding = 0;
  if (g_snd.s != kSWaitMi || g_snd.entry == nullptr) {
    log_Error(PD_LOG_TX_STRAY_MI, HAL_HERE(), g_snd.s, 0);
    return;
  }
  if (payload == nullptr) {  // the DSP failed: an encryption failure
    FinishDatagram(PD_CONFIRM_FAILED);
    return;
  }
  for (uint32_t i = 0; i < kMiOctets; ++i) g_snd.mi[i] = payload[i];
  g_snd.mi[8] = 0;
  StartEncryption();
}

void EncryptDone(const CryptoStreamResult* result) {
  const uint16_t status = result != nullptr ? result->status : 0xFFFF;
  if (g_snd.s == kSEncrypting) {
    if (status == 0) {
      NextFragment();
    } else {
      FinishDatagram(PD_CONFIRM_FAILED);
    }
  } else if (g_snd.s == kSFlushWhileEncrypting) {
    FinishDatagram(PD_CONFIRM_FLUSHED);
  } else {
    log_Error(PD_LOG_TX_STRAY_CRYPTO, HAL_HERE(), g_snd.s, status);
  }
}

void NextDatagram() {
  g_snd.s = kSStarting;
  if (g_snd.blocked != 0) {
    g_snd.s = kSBlocked;
    return;
  }
  if (g_snd.head == nullptr) {
    g_snd.s = kSIdle;
    if (g_link.k == kKSending) {
      g_link.k = kKOpen;
      Notify(PD_LINK_EV_TX_IDLE);
    }
    return;
  }
  if (g_link.k == kKOpen) {
    g_link.k = kKSending;
    Notify(PD_LINK_EV_TX_STARTED);
  }
  QueueNode* n = g_snd.head;
  g_snd.head = n->next;
  if (g_snd.head == nullptr) g_snd.tail = nullptr;
  g_snd.count--;
  auto* e = static_cast<PdSendEntry*>(sys_Malloc(sizeof(PdSendEntry)));
  *e = n->entry;
  sys_Free(n);
  g_snd.entry = e;
  g_snd.start = sys_StreamReadPos(e->datagram);
  g_snd.total = sys_StreamAvailable(e->datagram);
  g_snd.fragments = static_cast<uint16_t>((g_snd.total + PD_FRAGMENT_OCTETS - 1) / PD_FRAGMENT_OCTETS);
  g_snd.last_size = static_cast<uint16_t>(g_snd.total % PD_FRAGMENT_OCTETS);
  if (g_snd.last_size == 0) g_snd.last_size = PD_FRAGMENT_OCTETS;
  g_snd.single = g_snd.fragments <= 1 ? 1 : 0;
  g_snd.next = 0;
  g_snd.encrypted = 0;
  g_snd.s = kSWaitMi;
  if (e->key_ref != 0) {
    // An answer still owed to an earlier datagram brings this one's MI; a
    // second request would meet the occupied slot.
    if (g_snd.mi_outstanding == 0) AskMi();
    return;
  }
  NextFragment();
}

uint32_t KindOfMode(uint32_t mode) {
  switch (mode) {
    case 1:
      return PD_KIND_ALT_OUTBOUND;
    case 2:
      return PD_KIND_ALT_INBOUND;
    case 3:
      return PD_KIND_CONFIRMED;
    default:
      return PD_KIND_UNCONFIRMED;
  }
}

void NextFragment() {
  g_snd.s = kSSending;
  if (g_snd.next >= g_snd.fragments) {
    FinishDatagram(PD_CONFIRM_SENT);
    return;
  }
  const PdSendEntry* e = g_snd.entry;
  uint16_t size;
  uint16_t fsnf;
  if (g_snd.single != 0) {
    size = g_snd.total;
    fsnf = 8;
  } else {
    const bool last = g_snd.next + 1u == g_snd.fragments;
    size = last ? g_snd.last_size : static_cast<uint16_t>(PD_FRAGMENT_OCTETS);
    fsnf = static_cast<uint16_t>(g_snd.next % 8 + (last ? 8 : 0));
  }
  ByteStream* from = g_snd.encrypted != 0 ? g_snd.copy : e->datagram;
  const uint32_t offset = (g_snd.encrypted != 0 ? 0 : g_snd.start) + g_snd.next * PD_FRAGMENT_OCTETS;
  auto* octets = static_cast<uint8_t*>(sys_Malloc(size + 1u));
  const uint16_t got = sys_StreamPeekBytesAt(from, offset, octets, size);
  auto* units = static_cast<uint16_t*>(sys_Malloc(2u * size + 2u));
  for (uint32_t i = 0; i < got; ++i) units[i] = octets[i];
  sys_Free(octets);
  g_snd.next++;
  if (e->preamble_ms != 0) {
    PdTxRequest p{};
    p.kind = PD_KIND_PREAMBLE;
    p.fsnf = 8;
    p.sap = PD_SAP_PREAMBLE;
    p.repeat = static_cast<uint16_t>(e->preamble_ms * 10u / kPreambleUnitMs);
    (void)pd_TxBuildPacket(&p);
  }
  PdTxRequest r{};
  r.length = got;
  r.payload = units;
  r.kind = KindOfMode(e->mode);
  r.fsnf = fsnf;
  r.sap = static_cast<uint16_t>(e->sap);
  r.mfid = static_cast<uint16_t>(e->mfid);
  r.encrypted = g_snd.encrypted;
  r.algorithm_id = g_snd.algorithm_id;
  r.key_id = g_snd.key_id;
  for (uint32_t i = 0; i < PD_MI_OCTETS; ++i) r.mi[i] = g_snd.mi[i];
  r.extended = e->dest_llid != 0 ? 1 : 0;
  r.dest_llid = e->dest_llid;
  r.broadcast = e->mode == 4 ? 1 : 0;
  r.link_class7 = e->mode == 5 ? 1 : 0;
  const bool built = pd_TxBuildPacket(&r);
  sys_Free(units);
  // A fragment that could not be built is abandoned at once: the datagram
  // would otherwise wait for a completion that never comes.
  if (!built) FinishDatagram(PD_CONFIRM_FAILED);
}

// A fragment's record is done or abandoned.
void SenderRecordEnded(bool done) {
  if (g_snd.s != kSSending) return;
  if (done) {
    NextFragment();
  } else {
    FinishDatagram(PD_CONFIRM_FAILED);
  }
}

void SenderFlush() {
  while (g_snd.head != nullptr) {
    QueueNode* n = g_snd.head;
    g_snd.head = n->next;
    g_snd.count--;
    pd_ServiceConfirm(n->entry.sap, n->entry.mfid, n->entry.datagram, PD_CONFIRM_FLUSHED);
    sys_Free(n);
  }
  g_snd.tail = nullptr;
  g_snd.count = 0;
  switch (g_snd.s) {
    case kSFlushWhileEncrypting:
      break;
    case kSEncrypting:
      g_snd.s = kSFlushWhileEncrypting;
      break;
    case kSIdle:
    case kSBlocked:
    default:
      if (g_snd.s != kSIdle && g_snd.s != kSBlocked) Confirm(PD_CONFIRM_FLUSHED);
      g_snd.s = kSIdle;
      if (g_link.k == kKSending) g_link.k = kKOpen;
      break;
  }
}

/// Packet builder ///

uint16_t RadioMfid() { return static_cast<uint16_t>(S()->TxMfid & 0xFF); }

uint8_t HeaderMfid(const PdTxRequest* r) {
  if (r->sap == kSapKeyMgmt) return kMfidKeyMgmt;
  if (r->sap == kSapLocation || r->mfid == kMfidAlt) return kMfidAlt;
  return static_cast<uint8_t>(RadioMfid());
}

// The on-air data octets of a record (aux headers and payload), laid out
// linearly before being cut into blocks.
void FillData(Record* rec, const PdTxRequest* r, uint8_t* d) {
  const uint32_t own = S()->OwnUnitId;
  const auto sap_octet = static_cast<uint8_t>(0xC0 | (r->sap & 0x3F));
  uint32_t at = 0;
  const uint16_t* payload = r->payload;
  uint32_t length = r->length;
  if (rec->kind == PD_KIND_ALT_OUTBOUND || rec->kind == PD_KIND_ALT_INBOUND) {
    const uint32_t skip = length < 6 ? length : 6;
    payload += skip;
    length -= skip;
  } else if (rec->kind == PD_KIND_CONFIRMED) {
    if (r->extended != 0) {
      Put24(d, own);
      d[3] = r->encrypted != 0 ? 0xC1 : sap_octet;
      at = 4;
    }
  } else if (r->extended != 0 && rec->kind != PD_KIND_RESPONSE) {
    d[0] = 0x15;
    d[1] = r->encrypted != 0 ? 0xC1 : sap_octet;
    d[2] = r->sap == kSapLocation || r->mfid == kMfidAlt ? kMfidAlt : static_cast<uint8_t>(RadioMfid());
    Put24(d + 3, own);
    pd_HeaderCrcSet(d);
    at = PD_EXT_HEADER_UNCONFIRMED;
  }
  if (r->encrypted != 0) {
    for (uint32_t i = 0; i < PD_MI_OCTETS; ++i) d[at + i] = static_cast<uint8_t>(r->mi[i]);
    d[at + 9] = static_cast<uint8_t>(r->algorithm_id);
    d[at + 10] = static_cast<uint8_t>(r->key_id >> 8);
    d[at + 11] = static_cast<uint8_t>(r->key_id);
    d[at + 12] = sap_octet;
    at += PD_SYNC_HEADER_OCTETS;
  }
  for (uint32_t i = 0; i < length; ++i) d[at + i] = static_cast<uint8_t>(payload[i]);
  if (rec->kind == PD_KIND_RESPONSE) {
    const uint32_t room = rec->blocks * PD_UNCONFIRMED_DATA;
    for (uint32_t i = at + length; i + PD_CRC32_OCTETS < room; ++i) d[i] = 0xFF;
  }
}

void BuildHeader(Record* rec, const PdTxRequest* r) {
  uint8_t* h = rec->header;
  const uint32_t own = S()->OwnUnitId;
  const auto sap_octet = static_cast<uint8_t>(0xC0 | (r->sap & 0x3F));
  const bool whole_or_first = r->fsnf == 0 || r->fsnf == 8;
  const bool confirmed = rec->kind == PD_KIND_CONFIRMED;
  switch (rec->kind) {
    case PD_KIND_CONFIRMED:
    case PD_KIND_UNCONFIRMED:
      h[0] = confirmed ? 0x56 : 0x15;
      h[2] = HeaderMfid(r);
      Put24(h + 3, own);
      h[6] = 0x80;
      if (r->extended != 0) {
        h[0] = confirmed ? 0x76 : 0x35;
        h[1] = 0xC0 | PD_SAP_EXTENDED;
        Put24(h + 3, r->dest_llid);
      } else {
        h[1] = r->encrypted != 0 ? static_cast<uint8_t>(0xC0 | PD_SAP_ENCRYPTED) : sap_octet;
      }
      h[7] = static_cast<uint8_t>(pd_PadCount(rec->length, rec->blocks, confirmed));
      if (confirmed) {
        if ((r->sap == kSapSndcp || r->sap == kSapKeyMgmt) && whole_or_first) {
          h[8] = static_cast<uint8_t>(0x80 | (r->fsnf & 0x0F));
          g_arq.ns_counter = 0;
          pd_RxSyncReset();
        } else {
          g_arq.ns_counter = static_cast<uint8_t>((g_arq.ns_counter + 1) & 7);
          h[8] = static_cast<uint8_t>(g_arq.ns_counter << 4 | (r->fsnf & 0x0F));
        }
      }
      if (r->sap == 0 && whole_or_first) h[9] = 2;
      if (!confirmed && r->broadcast != 0) {
        h[0] = 0x35;
        Put24(h + 3, PD_LLID_ALL);
      }
      break;
    case PD_KIND_ALT_OUTBOUND:
    case PD_KIND_ALT_INBOUND: {
      h[0] = rec->kind == PD_KIND_ALT_OUTBOUND ? 0x37 : 0x17;
      h[1] = sap_octet;
      h[2] = r->mfid == kMfidAlt ? kMfidAlt : static_cast<uint8_t>(RadioMfid());
      h[6] = 0x80;
      const uint8_t at[6] = {3, 4, 5, 7, 8, 9};
      const uint32_t n = r->length < 6 ? r->length : 6;
      for (uint32_t i = 0; i < n; ++i) h[at[i]] = static_cast<uint8_t>(r->payload[i]);
      if (n > 3) h[7] &= 0x3F;
      break;
    }
    case PD_KIND_RESPONSE:
      h[0] = 0x03;
      h[1] = pd_RxResponseOctet();
      h[2] = static_cast<uint8_t>(RadioMfid());
      Put24(h + 3, own);
      h[6] = 0x80;
      if (r->extended != 0) {
        h[0] = 0x23;
        Put24(h + 3, r->dest_llid);
        h[6] = 0;
        Put24(h + 7, own);
      }
      break;
    case PD_KIND_PREAMBLE:
    default:
      h[0] = 0x35;
      h[1] = sap_octet;
      h[2] = 0;
      Put24(h + 3, own);
      h[6] = 0x80;
      break;
  }
}

/// Records and the link ///

void RecordStart(uint32_t i);
void StartFirstReady(void* = nullptr);

void PostStartFirstReady() { sys_PostCallNoArgs(TASK_CP, &StartFirstReady); }

void ArqStartFor(uint32_t record);
void ArqArm();
void ArqFail();

void RecordDone(uint32_t i) {
  Record* rec = g_rec[i];
  if (rec == nullptr || rec->state != kRecSent) return;
  rec->state = kRecDone;
  const uint32_t kind = rec->kind;
  FreeRecord(i);
  if (kind >= PD_KIND_UNCONFIRMED && kind <= PD_KIND_ALT_INBOUND) SenderRecordEnded(true);
  PostStartFirstReady();
}

void RecordAbort(uint32_t i) {
  Record* rec = g_rec[i];
  if (rec == nullptr) return;
  rec->state = kRecAbandoned;
  const uint32_t kind = rec->kind;
  FreeRecord(i);
  if (kind >= PD_KIND_UNCONFIRMED && kind <= PD_KIND_ALT_INBOUND) SenderRecordEnded(false);
  if (kind == PD_KIND_RESPONSE) pd_RxResponseFinished();
  if (kind == PD_KIND_RETRANSMIT) ArqFail();
}

void RecordSent(uint32_t i) {
  Record* rec = g_rec[i];
  if (rec == nullptr) return;
  rec->state = kRecSent;
  switch (rec->kind) {
    case PD_KIND_CONFIRMED:
      ArqStartFor(i);
      break;
    case PD_KIND_RESPONSE:
      pd_RxResponseFinished();
      RecordDone(i);
      break;
    case PD_KIND_RETRANSMIT:
      ArqArm();
      RecordDone(i);
      break;
    case PD_KIND_PREAMBLE:
      if (rec->repeat != 0) {
        rec->repeat--;
        rec->state = kRecReady;
        sys_SendEvent(TASK_CP, PD_MSG_TX_READY, static_cast<uint8_t>(i));
      } else {
        RecordDone(i);
      }
      break;
    default:
      RecordDone(i);
      break;
  }
}

void FlushRest();

void LinkResult(bool sent) {
  if (g_link.m == kMSending) {
    const uint32_t i = g_link.record;
    if (sent) {
      g_link.m = kMSent;
      RecordSent(i);
    } else {
      g_link.m = kMFailed;
      RecordAbort(i);
    }
    g_link.m = kMIdle;
    g_link.record = kNone;
    PostStartFirstReady();
  } else if (g_link.m == kMAbortPending) {
    FlushRest();
  }
}

void LinkSentOnCp(void*) { LinkResult(true); }
void LinkFailedOnCp(void*) { LinkResult(false); }
void FrameSent(void*) { sys_PostCallNoArgs(TASK_CP, &LinkSentOnCp); }
void FrameFailed(void*) { sys_PostCallNoArgs(TASK_CP, &LinkFailedOnCp); }

void RecordStart(uint32_t i) {
  Record* rec = g_rec[i];
  rec->state = kRecReady;
  if (g_link.m != kMIdle) return;
  g_link.m = kMSending;
  g_link.record = i;
  const bool confirmed = IsConfirmedKind(rec->kind);
  const uint32_t per = confirmed ? PD_BLOCK_OCTETS : PD_UNCONFIRMED_DATA;
  auto* f = static_cast<PdLinkFrame*>(sys_Malloc(sizeof(PdLinkFrame)));
  std::memset(f, 0, sizeof *f);
  f->frame_class = static_cast<uint8_t>(confirmed ? 6 : rec->link_class7 != 0 ? 7 : 5);
  f->response = rec->kind == PD_KIND_RESPONSE ? 1 : 0;
  f->header = static_cast<uint8_t*>(sys_Malloc(PD_HEADER_OCTETS));
  std::memcpy(f->header, rec->header, PD_HEADER_OCTETS);
  f->header_bytes = PD_HEADER_OCTETS;
  f->block_bytes = rec->blocks * per;
  f->blocks = static_cast<uint8_t*>(sys_Malloc(f->block_bytes + 1));
  for (uint32_t b = 0; b < rec->blocks; ++b) std::memcpy(f->blocks + b * per, rec->block_array[b].octets, per);
  f->done = &FrameSent;
  f->failed = &FrameFailed;
  if (confirmed) {
    p25_QueuePacketDataAlt(f);
  } else {
    p25_QueuePacketData(f);
  }
}

void StartFirstReady(void*) {
  if (g_link.m != kMIdle) return;
  for (uint32_t i = 0; i < PD_TX_RECORDS; ++i) {
    if (g_rec[i] != nullptr && g_rec[i]->state == kRecReady) {
      RecordStart(i);
      return;
    }
  }
}

/// Confirmed procedure ///

void TimerDelete() {
  if (g_arq.timer != nullptr) sys_TimerDelete(&g_arq.timer);
}

void ArqArm() {
  g_arq.t = kTWaiting;
  g_arq.tries++;
  if (g_arq.timer == nullptr) g_arq.timer = sys_TimerCreateEvent(PD_MSG_ARQ_TIMEOUT, TASK_CP);
  const uint32_t spread = sys_Random(g_arq.time_ms * kTimerSpreadPercent / 100);
  sys_TimerStart(g_arq.timer, g_arq.time_ms - spread);
}

void ArqStartFor(uint32_t record) {
  g_arq.record = record;
  g_arq.limit = g_config.retries;
  g_arq.time_ms = g_config.timeout_ms;
  ArqArm();
}

void ArqStop() {
  g_arq.t = kTIdle;
  g_arq.tries = 0;
  g_arq.record = kNone;
  TimerDelete();
}

void ArqFail() {
  g_arq.t = kTFailed;
  const uint32_t own = g_arq.record;
  if (own < PD_TX_RECORDS && g_rec[own] != nullptr && g_rec[own]->state == kRecSent) RecordAbort(own);
  ArqStop();
}

void ArqRetransmit(bool selective) {
  g_arq.t = kTRetransmitting;
  const uint32_t own = g_arq.record;
  const uint32_t i = FreeRecordIndex();
  if (own >= PD_TX_RECORDS || g_rec[own] == nullptr || i == kNone) {
    log_Error(PD_LOG_TX_NO_RETRANSMIT, HAL_HERE(), own, 0);
    // The timer runs again so the retry limit still ends the packet.
    ArqArm();
    return;
  }
  const Record* src = g_rec[own];
  auto* rec = static_cast<Record*>(sys_Malloc(sizeof(Record)));
  *rec = *src;
  rec->kind = PD_KIND_RETRANSMIT;
  rec->block_array = nullptr;
  uint16_t copied = 0;
  if (src->blocks != 0) {
    rec->block_array = static_cast<PdBlockSlot*>(sys_Malloc(src->blocks * sizeof(PdBlockSlot)));
    for (uint32_t b = 0; b < src->blocks; ++b) {
      if (selective && b / 8 < PD_SACK_BITMAP_OCTETS && (g_arq.sack[b / 8] >> (b % 8) & 1) != 0) continue;
      rec->block_array[copied++] = src->block_array[b];
    }
  }
  if (selective) {
    rec->blocks = copied;
    rec->header[6] = static_cast<uint8_t>(copied & 0x7F);  // FMF clear
    pd_HeaderCrcSet(rec->header);
  }
  g_rec[i] = rec;
  RecordStart(i);
}

void FlushRest() {
  if (g_link.k == kKFlushing) {
    g_link.k = kKClosed;
    pd_LinkFlushNotify(0);
  }
  if (g_link.k != kKClosed) {
    // The record on the link or, when none is, the packet waiting for its
    // response: either way its datagram ends.
    const uint32_t current = g_link.record != kNone ? g_link.record : g_arq.record;
    ArqStop();
    if (current < PD_TX_RECORDS) RecordAbort(current);
  } else {
    SenderFlush();
    pd_RxLinkReset();
    g_snd.blocked = 0;  // the confirmed receive it waited for is gone
    Notify(PD_LINK_EV_RX_FINISHED);
    ArqStop();
    for (uint32_t i = 0; i < PD_TX_RECORDS; ++i) FreeRecord(i);
  }
  g_link.m = kMIdle;
  g_link.record = kNone;
}

void Flush() {
  if (g_link.m != kMIdle) {
    g_link.m = kMAbortPending;
    p25_CancelPacketData();
    return;
  }
  FlushRest();
}

}  // namespace

/// CP messages ///

void pd_TxRecordReady(uint8_t record) {
  if (record >= PD_TX_RECORDS || g_rec[record] == nullptr) return;
  const uint16_t state = g_rec[record]->state;
  if (state == kRecBuilt || state == kRecReady) {
    RecordStart(record);
  } else if (state != kRecSent && state != kRecDone) {
    log_Error(PD_LOG_TX_RECORD_STATE, HAL_HERE(), record, state);
  }
}

void pd_ArqTxTimeout() {
  if (g_arq.t != kTWaiting) return;
  if (g_arq.tries <= g_arq.limit) {
    ArqRetransmit(false);
  } else if (g_link.k == kKClosed) {
    ArqFail();
  } else if (g_link.k == kKOpen || g_link.k == kKSending) {
    g_link.k = kKExhausted;
    Notify(PD_LINK_EV_RETRIES_EXHAUSTED);
  }
}

void pd_TxSendRequest(TaskMessage* m) {
  // The body (cp/network/data_service.h) names its datagram by a handle.
  if (m == nullptr || m->size < PD_SEND_BYTES) return;
  const PdSendWire w = pd_SendGet(reinterpret_cast<const uint8_t*>(m));
  ByteStream* datagram = pd_DatagramHandleTake(w.datagram);
  if (datagram == nullptr) return;  // logged there
  auto* n = static_cast<QueueNode*>(sys_Malloc(sizeof(QueueNode)));
  n->next = nullptr;
  n->entry = PdSendEntry{w.sap, w.mfid, datagram, w.dest_llid, w.key_ref, w.mode, w.preamble_ms};
  if (g_snd.tail != nullptr) {
    g_snd.tail->next = n;
  } else {
    g_snd.head = n;
  }
  g_snd.tail = n;
  g_snd.count++;
  if (g_snd.s == kSIdle) NextDatagram();
}

void pd_TxAbort(TaskMessage*) { Flush(); }

void pd_TxAbortUnlessTrunked(TaskMessage*) {
  if (S()->NetworkType != 3) Flush();
}

void pd_ArqSetTimeout(uint32_t ms) { g_config.timeout_ms = ms; }
void pd_ArqSetRetries(uint32_t retries) { g_config.retries = retries; }
PdArqConfig pd_ArqConfigGet() { return g_config; }

bool pd_TxBuildPacket(const PdTxRequest* r) {
  const uint32_t i = FreeRecordIndex();
  if (i == kNone || r->kind == 0 || r->kind == PD_KIND_RETRANSMIT || r->kind > PD_KIND_PREAMBLE) {
    log_Error(i == kNone ? PD_LOG_TX_NO_RECORD : PD_LOG_TX_BAD_KIND, HAL_HERE(), r->kind, r->length);
    return false;
  }
  auto* rec = static_cast<Record*>(sys_Malloc(sizeof(Record)));
  std::memset(rec, 0, sizeof *rec);
  rec->kind = r->kind;
  uint32_t length = r->length;
  if (r->encrypted != 0) length += PD_SYNC_HEADER_OCTETS;
  if (r->extended != 0 && r->kind == PD_KIND_UNCONFIRMED) length += PD_EXT_HEADER_UNCONFIRMED;
  if (r->extended != 0 && r->kind == PD_KIND_CONFIRMED) length += PD_EXT_HEADER_CONFIRMED;
  rec->length = static_cast<uint16_t>(length);
  const PdLayout layout = r->kind == PD_KIND_CONFIRMED                                        ? PD_LAYOUT_CONFIRMED
                          : r->kind == PD_KIND_ALT_OUTBOUND || r->kind == PD_KIND_ALT_INBOUND ? PD_LAYOUT_ALTERNATE
                                                                                              : PD_LAYOUT_UNCONFIRMED;
  rec->blocks = static_cast<uint16_t>(pd_BlocksFor(length, layout));
  const bool confirmed = r->kind == PD_KIND_CONFIRMED;
  const uint32_t per = pd_DataOctets(confirmed);
  if (rec->blocks != 0) {
    rec->block_array = static_cast<PdBlockSlot*>(sys_Malloc(rec->blocks * sizeof(PdBlockSlot)));
    std::memset(rec->block_array, 0, rec->blocks * sizeof(PdBlockSlot));
  }
  rec->fsnf = r->fsnf;
  rec->sap = r->sap;
  rec->mfid = r->mfid;
  rec->encrypted = r->encrypted;
  rec->algorithm_id = r->algorithm_id;
  rec->key_id = r->key_id;
  for (uint32_t k = 0; k < PD_MI_OCTETS; ++k) rec->mi[k] = r->mi[k];
  rec->extended = r->extended;
  rec->dest_llid = r->dest_llid;
  rec->link_class7 = r->link_class7;
  rec->broadcast = r->broadcast;
  rec->repeat = r->repeat;
  rec->state = kRecBuilt;

  // Data octets laid out in order, then cut into the blocks.
  const uint32_t room = rec->blocks * per;
  auto* d = static_cast<uint8_t*>(sys_Malloc(room + PD_BLOCK_OCTETS * 2));
  std::memset(d, 0, room + PD_BLOCK_OCTETS * 2);
  FillData(rec, r, d);
  const uint32_t start = pd_DataStart(confirmed);
  for (uint32_t b = 0; b < rec->blocks; ++b) std::memcpy(rec->block_array[b].octets + start, d + b * per, per);
  sys_Free(d);
  pd_PacketCrcSet(rec->block_array, rec->blocks, confirmed);
  if (confirmed)
    for (uint32_t b = 0; b < rec->blocks; ++b) pd_BlockCrc9Set(rec->block_array[b].octets, b);
  BuildHeader(rec, r);
  rec->header[6] = static_cast<uint8_t>(rec->header[6] | (rec->blocks & 0x7F));
  pd_HeaderCrcSet(rec->header);
  g_rec[i] = rec;
  sys_SendEvent(TASK_CP, PD_MSG_TX_READY, static_cast<uint8_t>(i));
  return true;
}

void pd_ArqTxResponse(uint8_t slot) {
  PdRxSlot* s = pd_RxSlot(slot);
  if (s != nullptr && g_arq.t == kTWaiting) {
    const uint8_t cls = s->header[1] & 0xF8;
    g_arq.last_class = cls;
    switch (cls) {
      case PD_RSP_ACK: {
        g_arq.t = kTResponse;
        const uint32_t own = g_arq.record;
        ArqStop();
        if (own < PD_TX_RECORDS) RecordDone(own);
        break;
      }
      case PD_RSP_NACK_FORMAT:
      case PD_RSP_NACK_MEMORY:
      case PD_RSP_NACK_FSN:
      case PD_RSP_NACK_UNDELIVERABLE:
        g_arq.t = kTResponse;
        sys_TimerStopIfActive(g_arq.timer);
        ArqFail();
        break;
      case PD_RSP_NACK_USER:
        g_arq.t = kTResponse;
        sys_TimerStopIfActive(g_arq.timer);
        Notify(PD_LINK_EV_INVALID_USER);
        ArqFail();
        break;
      case PD_RSP_NACK_CRC:
      case PD_RSP_NACK_NS:
        g_arq.t = kTResponse;
        sys_TimerStopIfActive(g_arq.timer);
        ArqRetransmit(false);
        break;
      case PD_RSP_SACK: {
        g_arq.t = kTResponse;
        sys_TimerStopIfActive(g_arq.timer);
        // Flag octets the response's blocks do not hold count as 0: those
        // blocks are sent again.
        std::memset(g_arq.sack, 0, sizeof g_arq.sack);
        const uint32_t held = s->blocks != 0 ? s->blocks * PD_UNCONFIRMED_DATA - PD_CRC32_OCTETS : 0;
        for (uint32_t k = 0; k < PD_SACK_BITMAP_OCTETS && k < held; ++k)
          g_arq.sack[k] = s->block_array[k / PD_UNCONFIRMED_DATA].octets[k % PD_UNCONFIRMED_DATA];
        ArqRetransmit(true);
        break;
      }
      default:
        break;  // ignored: the response timer keeps running
    }
  }
  // A stray response must not hold a receive slot.
  pd_RxSlotFree(slot);
}

void pd_TxSenderBlock(bool blocked) {
  g_snd.blocked = blocked ? 1 : 0;
  if (!blocked && g_snd.s == kSBlocked) NextDatagram();
}

void pd_TxNsCounterReset() { g_arq.ns_counter = 0; }

void pd_TxAbortAll() {
  for (uint32_t i = 0; i < PD_TX_RECORDS; ++i) RecordAbort(i);
}

bool pd_TxWithdraw(const ByteStream* datagram) {
  if (datagram == nullptr) return false;
  QueueNode* before = nullptr;
  for (QueueNode* n = g_snd.head; n != nullptr; before = n, n = n->next) {
    if (n->entry.datagram != datagram) continue;
    (before != nullptr ? before->next : g_snd.head) = n->next;
    if (g_snd.tail == n) g_snd.tail = before;
    g_snd.count--;
    sys_Free(n);
    return true;
  }
  return false;
}

void pd_OnLinkClientAdd() { g_link.client = 1; }

void pd_OnLinkClientRemove() {
  if (g_link.client == 0) return;
  g_link.client = 0;
  Flush();
}

void pd_OnLinkQuery() {
  if (g_link.k != kKClosed) {
    pd_ServiceLinkEventPost(1);
    return;
  }
  g_link.k = kKOpen;
  Notify(PD_LINK_EV_TX_IDLE);
  pd_ServiceLinkEventPost(0);
}

void pd_OnLinkFlush() {
  g_link.k = kKFlushing;
  Flush();
}

void pd_OnLinkResume() {
  if (g_link.k != kKExhausted) return;
  if (g_arq.t <= kTWaiting) {
    g_arq.tries = 0;
    ArqArm();
  }
  g_link.k = kKOpen;
  Notify(PD_LINK_EV_TX_IDLE);
}

void pd_OnLinkReset() {
  if (g_link.k == kKExhausted) {
    g_link.k = kKOpen;
    Notify(PD_LINK_EV_TX_IDLE);
  }
  Flush();
}

void pd_LinkInit() {
  pd_RxLinkReset();
  g_snd.blocked = 0;
  ArqStop();
  g_arq.ns_counter = 0;
  g_link.k = kKClosed;
  g_link.client = 0;
}

PdTxView pd_TxView() {
  PdTxView v{};
  v.s = g_snd.s;
  v.t = g_arq.t;
  v.m = g_link.m;
  v.k = g_link.k;
  v.client = g_link.client;
  v.blocked = g_snd.blocked;
  v.queued = g_snd.count;
  v.tries = g_arq.tries;
  for (Record* r : g_rec)
    if (r != nullptr) v.records_used++;
  v.retry_limit = g_arq.limit;
  v.timeout_ms = g_arq.time_ms;
  v.ns_counter = g_arq.ns_counter;
  v.mi_outstanding = g_snd.mi_outstanding;
  return v;
}

PdTxRecordView pd_TxRecordView(uint32_t index) {
  PdTxRecordView v{};
  if (index >= PD_TX_RECORDS || g_rec[index] == nullptr) return v;
  const Record* r = g_rec[index];
  v.used = true;
  v.state = r->state;
  v.kind = r->kind;
  v.blocks = r->blocks;
  std::memcpy(v.header, r->header, PD_HEADER_OCTETS);
  v.block_array = r->block_array;
  return v;
}

void pd_TxTestPowerUp() {
  g_snd = Sender{};
  for (Record*& r : g_rec) r = nullptr;
  g_arq = Arq{kTIdle, kNone, 0, 0, {}, nullptr, 0, PD_ARQ_DEFAULT_RETRIES, PD_ARQ_DEFAULT_TIMEOUT_MS};
  g_link = Link{kMIdle, kNone, kKClosed, 0};
  g_config = PdArqConfig{PD_ARQ_DEFAULT_TIMEOUT_MS, PD_ARQ_DEFAULT_RETRIES};
}

void pd_TxTestReset() {
  while (g_snd.head != nullptr) {
    QueueNode* n = g_snd.head;
    g_snd.head = n->next;
    sys_Free(n);
  }
  if (g_snd.copy != nullptr) sys_StreamFree(g_snd.copy);
  sys_Free(g_snd.entry);
  g_snd = Sender{};
  for (uint32_t i = 0; i < PD_TX_RECORDS; ++i) FreeRecord(i);
  TimerDelete();
  g_arq = Arq{kTIdle, kNone, 0, 0, {}, nullptr, 0, PD_ARQ_DEFAULT_RETRIES, PD_ARQ_DEFAULT_TIMEOUT_MS};
  g_link = Link{kMIdle, kNone, kKClosed, 0};
  g_config = PdArqConfig{PD_ARQ_DEFAULT_TIMEOUT_MS, PD_ARQ_DEFAULT_RETRIES};
}

// 0x1069..0x1070: the link client's registration and requests, forwarded by
// the data service registry.
void pd_LinkClientMessage(TaskMessage* m) {
  if (m == nullptr) return;
  switch (m->id) {
    case PD_EVT_LINK_CLIENT_ADDED:
      pd_OnLinkClientAdd();
      break;
    case PD_EVT_LINK_CLIENT_REMOVED:
      pd_OnLinkClientRemove();
      break;
    case PD_EVT_LINK_ACQUIRE:
      pd_OnLinkQuery();
      break;
    case PD_EVT_LINK_FLUSH:
      pd_OnLinkFlush();
      break;
    case PD_EVT_LINK_COMMAND_0 + 1:
      pd_OnLinkResume();
      break;
    case PD_EVT_LINK_COMMAND_0 + 2:
    case PD_EVT_LINK_COMMAND_0 + 3:
      pd_OnLinkReset();
      break;
    default:  // command 0 (0x106D) is ignored
      break;
  }
}
