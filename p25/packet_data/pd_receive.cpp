#include "p25/packet_data/pd_receive.h"

#include <cstdio>
#include <cstring>

#include "core/byte_stream.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/msg.h"
#include "core/task.h"
#include "cp/core/shared_state.h"
#include "cp/network/crypto_machines.h"
#include "cp/network/data_service.h"
#include "keymgmt/kmm_key_refs.h"
#include "location/datalink/conventional_bearer.h"
#include "p25/diag/link_log.h"
#include "p25/link/link_settings.h"
#include "p25/p25_cp_handlers.h"
#include "p25/packet_data/pd_transmit.h"
#include "platform/hal/hal.h"
#include "serial_cmd/scp_reports.h"
#include "serial_cmd/scp_session.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kDumpChars = 16;  // a dump line with its terminator
constexpr uint32_t kKeyType = 1;     // key look-up: traffic key of the packet data class
constexpr uint32_t kKeyClass = 3;
constexpr uint8_t kLlcSap = 50;  // group messages delivered: trunking data on MFID 0xD8
constexpr uint16_t kMfidStandard = 0;
constexpr uint16_t kMfidAlt = 0xD8;
constexpr uint16_t kMfidKeyMgmt = 0x90;
constexpr uint8_t kSapKeyMgmt = 32;

// Confirmed receive state R.
enum : uint32_t { kRIdle = 0, kRNew = 1, kRWaitRetry = 2, kRMerging = 3, kRAccepted = 4 };
// Reassembly state A.
enum : uint32_t { kAIdle = 0, kAAccepting = 1, kADecrypting = 2, kADecrypted = 3, kAFinishing = 4, kANext = 5 };

PdRxSlot* g_slot[PD_RX_SLOTS];

struct Intake {
  bool discard;
  uint32_t remaining;
  uint32_t current;  // slot index or kNone
};
Intake g_in = {true, 0, kNone};

struct Confirmed {
  uint32_t current;  // slot index or kNone
  uint32_t r;
  uint16_t ns;
  uint16_t last_ns;
  uint32_t last_crc;
  uint16_t expected_fsn;
  uint8_t response;
  uint8_t flags[PD_SACK_OCTETS];
  uint32_t flag_count;
  uint8_t refuse;
};
Confirmed g_arq = {kNone, kRIdle, 0, 0, 0, 0, 0, {}, 0, 0};

struct Reassembly {
  uint32_t a;
  uint8_t in_progress;
  uint32_t fragment_class;
  uint16_t payload_sap;
  uint16_t mfid;
  uint32_t source_llid;
  uint32_t llid;
  uint8_t group;
  uint32_t key_ref;
  uint8_t* data;  // the partial datagram (heap), length octets
  uint32_t length;
  ByteStream* decrypting;
  ByteStream* delivered;  // the last datagram handed out
};
Reassembly g_re = {};

uint8_t g_dump = 0;

const RadioSharedState* S() { return cp_SharedStateGet(); }

// A dump line to the serial command port (nothing without a session).
void Dump(const char* format, unsigned a, unsigned b = 0) {
  if (g_dump == 0) return;
  ScpSession* session = scp_GetSession();
  if (session == nullptr) return;
  char line[kDumpChars];
  const int n = std::snprintf(line, sizeof line, format, a, b);
  if (n <= 0) return;
  const uint32_t len = static_cast<uint32_t>(n) < kDumpChars ? static_cast<uint32_t>(n) : kDumpChars - 1;
  scp_WritePort(session, line, static_cast<uint16_t>(len));
}

void FreeSlot(uint32_t i) {
  if (i >= PD_RX_SLOTS || g_slot[i] == nullptr) return;
  g_slot[i]->state = PD_SLOT_FREEING;
  sys_Free(g_slot[i]->block_array);
  sys_Free(g_slot[i]);
  g_slot[i] = nullptr;
  if (g_in.current == i) g_in.current = kNone;
  if (g_arq.current == i) g_arq.current = kNone;
}

PdRxSlot* Slot(uint32_t i) { return i < PD_RX_SLOTS ? g_slot[i] : nullptr; }

bool IsConfirmed(const PdRxSlot* s) { return s->type == PD_TYPE_CONFIRMED; }

// The data octets of every block in order (the caller frees the buffer).
uint8_t* DataOctets(const PdRxSlot* s, uint32_t* total) {
  const bool c = IsConfirmed(s);
  const uint32_t per = pd_DataOctets(c);
  *total = per * s->blocks;
  auto* out = static_cast<uint8_t*>(sys_Malloc(s->blocks * PD_BLOCK_OCTETS + 1));
  for (uint32_t b = 0; b < s->blocks; ++b) std::memcpy(out + b * per, s->block_array[b].octets + pd_DataStart(c), per);
  return out;
}

// Auxiliary headers and the payload's place; false when the blocks cannot
// hold the headers, the CRC and the pad (nothing past the array is read).
bool ParseAux(PdRxSlot* s) {
  uint32_t total = 0;
  uint8_t* data = DataOctets(s, &total);
  const PdAuxFields f = pd_ParseAux(static_cast<uint8_t>(s->sap), IsConfirmed(s), data, total);
  sys_Free(data);
  const uint32_t pad = s->header[7] & 0x1F;
  const uint32_t aux = pd_AuxOctets(IsConfirmed(s), f.extended, f.encrypted);
  const uint32_t needed = aux + (s->blocks != 0 ? PD_CRC32_OCTETS + pad : 0);
  if (!f.ok || total < needed) {
    log_Error(PD_LOG_RX_SHORT_PACKET, HAL_HERE(), total, needed);
    return false;
  }
  s->payload_sap = f.payload_sap;
  s->extended = f.extended ? 1 : 0;
  s->second_sap = f.second_sap;
  s->source_llid = f.source_llid;
  s->encrypted = f.encrypted ? 1 : 0;
  s->algorithm_id = f.algorithm_id;
  s->key_id = f.key_id;
  for (uint32_t i = 0; i < PD_MI_OCTETS; ++i) s->mi[i] = f.mi[i];
  s->payload_offset = f.payload_offset;
  return true;
}

// The payload after the auxiliary headers, CRC and pad, as a stream whose
// octets are all readable. ParseAux has checked the lengths.
ByteStream* ExtractPayload(const PdRxSlot* s, bool skip_sync) {
  uint32_t total = 0;
  uint8_t* data = DataOctets(s, &total);
  uint32_t n = total;
  if (n > PD_CRC32_OCTETS) n -= PD_CRC32_OCTETS;
  if (skip_sync && n > PD_SYNC_HEADER_OCTETS) n -= PD_SYNC_HEADER_OCTETS;
  const uint32_t ext = IsConfirmed(s) ? PD_EXT_HEADER_CONFIRMED : PD_EXT_HEADER_UNCONFIRMED;
  if (s->extended != 0 && n > ext) n -= ext;
  const uint32_t pad = s->header[7] & 0x1F;
  if (n > pad) n -= pad;
  const uint32_t start = pd_AuxOctets(IsConfirmed(s), s->extended != 0, skip_sync && s->encrypted != 0);
  if (start + n > total) n = total > start ? total - start : 0;  // never read past the blocks
  if (n > PD_RX_LONG_PAYLOAD) log_Error(PD_LOG_RX_LONG_PAYLOAD, HAL_HERE(), n, s->payload_sap);
  auto* buf = static_cast<uint8_t*>(sys_Malloc(n + 1));
  if (n != 0) std::memcpy(buf, data + start, n);
  sys_Free(data);
  return sys_StreamNewReader(buf, n, 0);
}

void SendRxComplete(uint32_t slot) { sys_SendEvent(TASK_CP, PD_MSG_RX_COMPLETE, static_cast<uint8_t>(slot)); }

/// Reassembly ///

void ReasmClear() {
  sys_Free(g_re.data);
  g_re.data = nullptr;
  g_re.length = 0;
  g_re.a = kAIdle;
  g_re.in_progress = 0;
  g_arq.expected_fsn = 0;
}

// Appends n octets to the partial datagram; false (datagram dropped) when it
// would pass the limit.
bool ReasmAppend(const uint8_t* bytes, uint32_t n) {
  if (g_re.length + n > PD_REASM_MAX_OCTETS) {
    log_Error(PD_LOG_RX_REASM_LIMIT, HAL_HERE(), g_re.length, n);
    ReasmClear();
    return false;
  }
  auto* grown = static_cast<uint8_t*>(sys_Malloc(g_re.length + n + 1));
  if (g_re.length != 0) std::memcpy(grown, g_re.data, g_re.length);
  if (n != 0) std::memcpy(grown + g_re.length, bytes, n);
  sys_Free(g_re.data);
  g_re.data = grown;
  g_re.length += n;
  return true;
}

bool ReasmAppendStream(ByteStream* stream) {
  const uint32_t n = sys_StreamAvailable(stream);
  auto* tmp = static_cast<uint8_t*>(sys_Malloc(n + 1));
  const uint32_t got = sys_StreamReadBytes(stream, tmp, n);
  const bool ok = ReasmAppend(tmp, got);
  sys_Free(tmp);
  return ok;
}

void ReasmFinish() {
  g_re.a = kAFinishing;
  if (g_re.fragment_class == PD_FRAG_FIRST || g_re.fragment_class == PD_FRAG_MIDDLE) {
    g_re.a = kANext;
    return;
  }
  uint8_t* data = g_re.data;
  const uint32_t n = g_re.length;
  g_re.data = nullptr;
  g_re.length = 0;
  if (p25_LinkLogIsLlc()) {
    p25_LogPacketQueue(g_re.payload_sap, data, n);
    sys_Free(data);
  } else if (g_re.group != 0 && !(g_re.payload_sap == kLlcSap && g_re.mfid == kMfidAlt)) {
    sys_Free(data);
  } else {
    if (data == nullptr) data = static_cast<uint8_t*>(sys_Malloc(1));
    ByteStream* datagram = sys_StreamNewReader(data, n, 0);
    g_re.delivered = datagram;
    pd_ServiceDeliver(g_re.payload_sap, g_re.mfid, datagram, g_re.source_llid, g_re.llid, g_re.key_ref);
  }
  g_re.a = kAIdle;
  g_re.in_progress = 0;
  g_arq.expected_fsn = 0;
}

void DecryptDone(const CryptoStreamResult* result);

void SendNoKey(const PdRxSlot* s) {
  const auto individual = [](uint32_t id) { return id != 0 && id != PD_LLID_ALL; };
  auto* m = static_cast<TaskMessage*>(sys_Malloc(PD_NO_KEY_BYTES));
  loc_Sap29NoticePut(reinterpret_cast<uint8_t*>(m),
                     {s->payload_sap, 1, static_cast<uint16_t>(s->key_id), static_cast<uint8_t>(s->algorithm_id),
                      s->source_llid,
                      static_cast<uint8_t>(individual(s->llid) && individual(s->source_llid) ? 1 : 0),
                      static_cast<uint8_t>(s->llid == PD_LLID_ALL ? 1 : 0)});
  sys_SendMessage(TASK_PERS, PD_MSG_NO_KEY, m);  // frees m
}

// The stream is decrypted through the key-stream cipher machine.
void Decrypt(uint32_t slot, ByteStream* stream) {
  PdRxSlot* s = g_slot[slot];
  g_re.a = kADecrypting;
  uint32_t key_ref = 0;
  if (kmm_KeyRefFindByAlgKey(&key_ref, static_cast<uint8_t>(s->algorithm_id), s->key_id, kKeyType, kKeyClass)) {
    if (g_re.fragment_class == PD_FRAG_WHOLE || g_re.fragment_class == PD_FRAG_FIRST) g_re.key_ref = key_ref;
    PdCryptoRequest r{};
    r.key_ref = key_ref;
    r.stream = stream;
    r.offset = 0;
    r.length = sys_StreamAvailable(stream);
    for (uint32_t i = 0; i < 4; ++i) r.mi[i] = static_cast<uint16_t>(s->mi[2 * i] << 8 | s->mi[2 * i + 1]);
    r.done = &DecryptDone;
    g_re.decrypting = stream;
    cp_RecordPost(&r);
    FreeSlot(slot);
    return;
  }
  if (!p25_LinkLogIsLlc()) SendNoKey(s);
  sys_StreamFree(stream);
  ReasmClear();
  FreeSlot(slot);
}

void DecryptDone(const CryptoStreamResult* result) {
  if (g_re.a != kADecrypting || result == nullptr || result->stream != g_re.decrypting) {
    log_Error(PD_LOG_RX_STRAY_DECRYPT, HAL_HERE(), g_re.a, result != nullptr ? result->status : 0);
    return;
  }
  g_re.a = kADecrypted;
  ByteStream* stream = g_re.decrypting;
  g_re.decrypting = nullptr;
  if (result->status != 0) {
    sys_StreamFree(stream);
    ReasmClear();
    return;
  }
  const bool ok = ReasmAppendStream(stream);
  sys_StreamFree(stream);
  if (ok) ReasmFinish();
}

void ReasmPut(uint32_t slot, uint32_t cls) {
  PdRxSlot* s = g_slot[slot];
  if (g_re.a != kAIdle && g_re.a != kANext) {
    log_Error(PD_LOG_RX_REASM_BUSY, HAL_HERE(), g_re.a, slot);
    FreeSlot(slot);
    return;
  }
  g_re.a = kAAccepting;
  g_re.fragment_class = cls;
  if (g_re.in_progress != 0 && (cls == PD_FRAG_WHOLE || cls == PD_FRAG_FIRST)) {
    sys_Free(g_re.data);
    g_re.data = nullptr;
    g_re.length = 0;
  }
  if (cls == PD_FRAG_WHOLE || cls == PD_FRAG_FIRST) {
    if (cls == PD_FRAG_FIRST) g_re.in_progress = 1;
    g_re.payload_sap = s->payload_sap;
    g_re.mfid = s->mfid;
    g_re.source_llid = s->source_llid;
    g_re.llid = s->llid;
    g_re.group = s->group;
    g_re.key_ref = 0;
  } else if (g_re.in_progress == 0 || s->payload_sap != g_re.payload_sap || s->source_llid != g_re.source_llid) {
    // A continuation without its start, or of another message: dropped, and
    // the partial datagram with it.
    FreeSlot(slot);
    ReasmClear();
    return;
  }
  ByteStream* payload = ExtractPayload(s, s->encrypted != 0);
  if (s->encrypted != 0) {
    Decrypt(slot, payload);
    return;
  }
  const bool ok = ReasmAppendStream(payload);
  sys_StreamFree(payload);
  FreeSlot(slot);
  if (ok) ReasmFinish();
}

// A packet accepted only because link logging is on: dumped in the LLC mode
// and freed, never answered or delivered.
void LogOnly(uint32_t slot) {
  PdRxSlot* s = g_slot[slot];
  if (p25_LinkLogIsLlc() && ParseAux(s)) {
    ByteStream* payload = ExtractPayload(s, s->encrypted != 0);
    const uint32_t n = sys_StreamAvailable(payload);
    auto* tmp = static_cast<uint8_t*>(sys_Malloc(n + 1));
    (void)sys_StreamReadBytes(payload, tmp, n);
    p25_LogPacketQueue(s->payload_sap, tmp, n);
    sys_Free(tmp);
    sys_StreamFree(payload);
  }
  FreeSlot(slot);
}

/// Confirmed receive ///

void Unblock() { pd_TxSenderBlock(false); }

void FreeCurrentIfHeld() {
  PdRxSlot* cur = Slot(g_arq.current);
  if (cur != nullptr && (cur->state == PD_SLOT_EVALUATING || cur->state == PD_SLOT_ACCEPTED)) FreeSlot(g_arq.current);
  g_arq.current = kNone;
}

void Respond(uint32_t n) {
  PdRxSlot* cur = Slot(g_arq.current);
  PdTxRequest req{};
  uint16_t units[PD_SACK_OCTETS];
  for (uint32_t i = 0; i < n; ++i) units[i] = g_arq.flags[i];
  req.length = static_cast<uint16_t>(n);
  req.payload = units;
  req.kind = PD_KIND_RESPONSE;
  req.fsnf = 8;
  if (cur != nullptr && cur->extended != 0) {
    req.extended = 1;
    req.dest_llid = cur->source_llid;
  }
  if (g_arq.refuse != 0) {
    g_arq.response = static_cast<uint8_t>(PD_RSP_NACK_UNDELIVERABLE | (g_arq.ns & 7));
    g_arq.flag_count = 0;
    req.length = 0;
    FreeCurrentIfHeld();
    g_arq.r = kRIdle;
    Unblock();
  }
  // A response that cannot be built still ends its packet's procedure, so
  // the sender is never left blocked.
  if (!pd_TxBuildPacket(&req)) pd_RxResponseFinished();
}

void Accept(uint32_t slot);

void Evaluate(uint32_t slot) {
  PdRxSlot* s = g_slot[slot];
  g_arq.r = kRWaitRetry;
  std::memset(g_arq.flags, 0, sizeof g_arq.flags);
  g_arq.flag_count = (s->blocks + 7u) / 8u;
  if (g_arq.flag_count > PD_SACK_OCTETS) g_arq.flag_count = PD_SACK_OCTETS;
  bool bad_block = false;
  for (uint32_t i = 0; i < s->blocks && i / 8 < PD_SACK_OCTETS; ++i) {
    if (s->block_array[i].status == 1) {
      g_arq.flags[i / 8] = static_cast<uint8_t>(g_arq.flags[i / 8] | 1u << (i % 8));
    } else {
      bad_block = true;
    }
  }
  // The unused bits of the last flag octet read as received.
  if (s->blocks % 8 != 0 && g_arq.flag_count != 0)
    g_arq.flags[g_arq.flag_count - 1] |= static_cast<uint8_t>(0xFF << (s->blocks % 8));
  const uint8_t ns = static_cast<uint8_t>(g_arq.ns & 7);
  if (bad_block) {
    g_arq.response = static_cast<uint8_t>(PD_RSP_SACK | ns);
    Respond(g_arq.flag_count);
    return;
  }
  g_arq.flag_count = 0;
  s->packet_crc = pd_PacketCrc(s->block_array, s->blocks, true);
  if (s->packet_crc != pd_PacketCrcStored(s->block_array, s->blocks, true)) {
    g_arq.response = static_cast<uint8_t>(PD_RSP_NACK_CRC | ns);
    Respond(0);
    return;
  }
  if (s->fragment_class != PD_FRAG_WHOLE) {
    if (s->fsn == 0) g_arq.expected_fsn = 0;
    if (s->fsn != g_arq.expected_fsn) {
      g_arq.response = static_cast<uint8_t>(PD_RSP_NACK_FSN | (s->fsn & 7));
      Respond(0);
      return;
    }
    g_arq.expected_fsn = static_cast<uint16_t>(s->fsn + 1 == 8 ? 1 : s->fsn + 1);
  } else {
    g_arq.expected_fsn = 0;
  }
  Accept(slot);
}

void Accept(uint32_t slot) {
  PdRxSlot* s = g_slot[slot];
  if (s->state == PD_SLOT_EVALUATING || s->state == PD_SLOT_COMPLETED) s->state = PD_SLOT_ACCEPTED;
  if (slot == g_arq.current && g_arq.r == kRWaitRetry) {
    g_arq.r = kRAccepted;
    g_arq.last_ns = g_arq.ns;
    g_arq.last_crc = s->packet_crc;
  }
  const uint32_t cls = s->fragment_class;
  g_arq.response = static_cast<uint8_t>(PD_RSP_ACK | (g_arq.ns & 7));
  Respond(0);
  // The response may have freed the packet (refuse switch).
  if (g_slot[slot] != nullptr) {
    if (g_arq.current == slot) g_arq.current = kNone;
    ReasmPut(slot, cls);
  }
}

void ArqStart(uint32_t slot) {
  PdRxSlot* s = g_slot[slot];
  g_arq.r = kRNew;
  pd_TxSenderBlock(true);
  g_arq.ns = static_cast<uint16_t>(s->header[8] >> 4 & 7);
  const bool syn = (s->header[8] & 0x80) != 0;
  const bool fmf = (s->header[6] & 0x80) != 0;
  if (syn) {
    g_arq.last_ns = 0;
    g_arq.last_crc = 0;
    g_arq.expected_fsn = 0;
    pd_TxNsCounterReset();
  } else if (g_arq.ns == g_arq.last_ns && pd_PacketCrcStored(s->block_array, s->blocks, true) == g_arq.last_crc) {
    // A repeat of the last accepted packet: acknowledged, not delivered again.
    g_arq.response = static_cast<uint8_t>(PD_RSP_ACK | (g_arq.ns & 7));
    g_arq.flag_count = 0;
    Respond(0);
    return;
  }
  if (fmf) {
    Evaluate(slot);
  } else {
    g_arq.response = static_cast<uint8_t>(PD_RSP_ACK | (g_arq.ns & 7));
    g_arq.flag_count = 0;
    Respond(0);
  }
}

void ArqRxPacket(uint32_t slot) {
  PdRxSlot* s = g_slot[slot];
  if (g_arq.r == kRAccepted) {
    FreeSlot(slot);
    return;
  }
  if (g_arq.r == kRIdle) {
    g_arq.current = slot;
    ArqStart(slot);
    return;
  }
  g_arq.r = kRMerging;
  const bool fmf = (s->header[6] & 0x80) != 0;
  if (fmf) {
    PdRxSlot* cur = Slot(g_arq.current);
    if (cur != nullptr && cur->state == PD_SLOT_EVALUATING) {
      FreeSlot(g_arq.current);
    } else if (cur != nullptr && cur->state == PD_SLOT_ACCEPTED) {
      const uint32_t c = g_arq.current;
      g_arq.current = kNone;
      ReasmPut(c, cur->fragment_class);
    }
    g_arq.current = slot;
    ArqStart(slot);
    return;
  }
  PdRxSlot* cur = Slot(g_arq.current);
  const uint16_t ns = static_cast<uint16_t>(s->header[8] >> 4 & 7);
  if (cur == nullptr || ns != g_arq.ns) {
    FreeSlot(slot);
    return;
  }
  for (uint32_t i = 0; i < s->blocks; ++i) {
    const PdBlockSlot& b = s->block_array[i];
    if (b.status != 1) continue;
    const uint32_t serial = b.octets[0] >> 1;
    if (serial >= cur->blocks) {
      log_Error(PD_LOG_RX_RETRY_SERIAL, HAL_HERE(), serial, cur->blocks);
      continue;
    }
    cur->block_array[serial] = b;
  }
  FreeSlot(slot);
  Evaluate(g_arq.current);
}

void ResetConfirmed() {
  FreeCurrentIfHeld();
  g_arq.r = kRIdle;
  Unblock();
}

bool CheckCrc(PdRxSlot* s) {
  const bool c = IsConfirmed(s);
  s->packet_crc = pd_PacketCrc(s->block_array, s->blocks, c);
  const bool good = s->packet_crc == pd_PacketCrcStored(s->block_array, s->blocks, c);
  Dump("packetCRC[%1d]\r", good ? 1 : 0);
  return good;
}

}  // namespace

PdRxAnswer pd_RxBlock(const uint16_t* units, uint32_t is_header) {
  uint8_t block[PD_BLOCK_OCTETS];
  for (uint32_t i = 0; i < PD_BLOCK_OCTETS; ++i) block[i] = static_cast<uint8_t>(units[i]);

  if (is_header != 0) {
    PdRxSlot* prev = Slot(g_in.current);
    if (prev != nullptr && prev->complete == 0) FreeSlot(g_in.current);
    g_in.current = kNone;
    g_in.discard = true;
    const bool crc_good = pd_HeaderCrcGood(block);
    Dump("HdrCRC[%hhu]\r", crc_good ? 1 : 0);
    const uint32_t llid = static_cast<uint32_t>(block[3]) << 16 | static_cast<uint32_t>(block[4]) << 8 | block[5];
    const uint16_t mfid = block[2];
    const uint16_t sap = block[1] & 0x3F;
    const bool addressed = llid == PD_LLID_ALL || llid == S()->OwnUnitId;
    bool accepted = false;
    uint8_t group = 0;
    if (addressed) {
      accepted = mfid == kMfidStandard || mfid == kMfidAlt || (mfid == kMfidKeyMgmt && sap == kSapKeyMgmt);
    } else if (mfid == kMfidAlt && ((llid + 4096) & 0xFFFF) == S()->TxTalkgroup) {
      accepted = true;
      group = 1;
    }
    const bool logging = p25_LinkLogWantsAudio();
    const PdPacketType plain_type = pd_PacketType(block[0], false);
    const PdPacketType type = pd_PacketType(block[0], logging);
    // Accepted or typed only because logging is on: kept for the log alone.
    const bool log_only = logging && (!accepted || plain_type != type);
    if (logging) accepted = true;
    if (crc_good && accepted) {
      uint32_t free_slot = kNone;
      for (uint32_t i = 0; i < PD_RX_SLOTS && free_slot == kNone; ++i)
        if (g_slot[i] == nullptr) free_slot = i;
      if (free_slot != kNone) {
        auto* s = static_cast<PdRxSlot*>(sys_Malloc(sizeof(PdRxSlot)));
        std::memset(s, 0, sizeof *s);
        std::memcpy(s->header, block, PD_HEADER_OCTETS);
        s->llid = llid;
        s->sap = sap;
        s->mfid = mfid;
        s->group = group;
        s->log_only = log_only ? 1 : 0;
        s->blocks = block[6] & 0x7F;
        s->type = type;
        g_slot[free_slot] = s;
        g_in.remaining = s->blocks;
        Dump("blockCount %hu\r", s->blocks);
        const bool keep = type == PD_TYPE_CONFIRMED || type == PD_TYPE_RESPONSE ||
                          (type == PD_TYPE_UNCONFIRMED && sap != PD_SAP_PREAMBLE);
        if (keep) {
          if (s->blocks > 0) {
            s->block_array = static_cast<PdBlockSlot*>(sys_Malloc(s->blocks * sizeof(PdBlockSlot)));
            std::memset(s->block_array, 0, s->blocks * sizeof(PdBlockSlot));
          }
          s->state = PD_SLOT_HEADER;
          g_in.current = free_slot;
          g_in.discard = false;
          pd_LinkStateNotify(PD_LINK_EV_RX_STARTED);
        } else {
          FreeSlot(free_slot);
        }
      }
    }
  } else {
    PdRxSlot* s = Slot(g_in.current);
    if (s != nullptr && !g_in.discard && s->state < PD_SLOT_EVALUATING) {
      s->state = PD_SLOT_BLOCKS;
      const uint32_t index = s->blocks - g_in.remaining - 1;
      if (index < s->blocks) {
        PdBlockSlot& b = s->block_array[index];
        if (IsConfirmed(s)) {
          std::memcpy(b.octets, block, PD_BLOCK_OCTETS);
          b.status = pd_BlockCrc9Good(block) ? 1 : 0;
          Dump("block%huCRC[%hhu]\r", index, b.status);
        } else {
          std::memset(b.octets, 0, PD_BLOCK_OCTETS);
          std::memcpy(b.octets, block, PD_UNCONFIRMED_DATA);
        }
      }
    }
  }

  PdRxAnswer answer{2, 0};
  PdRxSlot* s = Slot(g_in.current);
  if (s != nullptr && !g_in.discard) {
    answer.confirmed = IsConfirmed(s) ? 1 : 0;
    if (g_in.remaining > 0) {
      answer.status = g_in.remaining == 1 ? 1 : 0;
      g_in.remaining--;
    } else {
      s->complete = 1;
      g_in.discard = true;
      SendRxComplete(g_in.current);
      answer.status = 2;
    }
  }
  return answer;
}

void pd_RxPacketComplete(uint8_t slot) {
  PdRxSlot* s = Slot(slot);
  if (s == nullptr) return;
  if (p25_LinkLogWantsAudio()) p25_LogPacketTake(s->type, s->llid, s->sap, s->blocks);
  if (s->state >= PD_SLOT_EVALUATING) return;
  if (s->log_only != 0) {
    if (CheckCrc(s)) {
      LogOnly(slot);
    } else {
      FreeSlot(slot);
    }
    return;
  }
  if (s->type == PD_TYPE_UNCONFIRMED || s->type == PD_TYPE_RESPONSE) {
    // A response's octet 1 is its class, not a SAP: it has no auxiliary
    // headers to look for.
    const bool parsed = s->type == PD_TYPE_RESPONSE || ParseAux(s);
    s->state = PD_SLOT_COMPLETED;
    pd_LinkStateNotify(PD_LINK_EV_RX_FINISHED);
    if (!CheckCrc(s) || !parsed) {
      FreeSlot(slot);
      return;
    }
    if (s->type == PD_TYPE_RESPONSE) {
      pd_ArqTxResponse(slot);
      return;
    }
    if (g_arq.r != kRIdle) ResetConfirmed();
    s->fragment_class = PD_FRAG_WHOLE;
    ReasmPut(slot, PD_FRAG_WHOLE);
    return;
  }
  if (s->type == PD_TYPE_CONFIRMED) {
    if (!ParseAux(s)) {
      FreeSlot(slot);
      return;
    }
    if (p25_LinkLogWantsAudio() || g_dump != 0) {
      if (!CheckCrc(s)) {
        FreeSlot(slot);
        return;
      }
      s->state = PD_SLOT_ACCEPTED;
      s->fragment_class = PD_FRAG_WHOLE;
      ReasmPut(slot, PD_FRAG_WHOLE);
      return;
    }
    s->state = PD_SLOT_EVALUATING;
    s->fragment_class = pd_FragmentClass(s->header[8] & 0x0F);
    s->fsn = s->header[8] & 7;
    ArqRxPacket(slot);
    return;
  }
  log_Error(PD_LOG_RX_UNKNOWN_TYPE, HAL_HERE(), s->type, slot);
  FreeSlot(slot);
}

void pd_DatagramFree(ByteStream* datagram) {
  if (datagram == nullptr) return;
  if (g_re.delivered == datagram) g_re.delivered = nullptr;
  sys_StreamFree(datagram);
}

void pd_RxRefuseSet(uint8_t on) {
  pd_TxAbortAll();
  if (g_arq.r != kRIdle) ResetConfirmed();
  g_arq.refuse = on;
}

void pd_CrcDumpSet(uint8_t on) { g_dump = on != 0 ? 1 : 0; }

void pd_CrcDumpSetPost(uint8_t on) {
  void* args = sys_PostCall(
      TASK_CP, [](void* a) { pd_CrcDumpSet(*static_cast<uint8_t*>(a)); }, 1);
  std::memcpy(args, &on, 1);
  sys_PostCommit(TASK_CP);
}

PdRxSlot* pd_RxSlot(uint8_t index) { return Slot(index); }
void pd_RxSlotFree(uint8_t index) { FreeSlot(index); }
uint8_t pd_RxResponseOctet() { return g_arq.response; }

void pd_RxResponseFinished() {
  pd_LinkStateNotify(PD_LINK_EV_RX_FINISHED);
  if (g_arq.r == kRNew) {
    FreeCurrentIfHeld();
    g_arq.r = kRIdle;
    Unblock();
  } else if (g_arq.r == kRAccepted) {
    g_arq.r = kRIdle;
    Unblock();
  }
}

void pd_RxSyncReset() {
  g_arq.last_ns = 0;
  g_arq.last_crc = 0;
  g_arq.expected_fsn = 0;
}

void pd_RxLinkReset() {
  FreeCurrentIfHeld();
  g_arq.r = kRIdle;
  g_arq.ns = 0;
  g_arq.last_ns = 0;
  g_arq.last_crc = 0;
  g_arq.expected_fsn = 0;
}

PdRxView pd_RxView() {
  PdRxView v{};
  v.r = g_arq.r;
  v.a = g_re.a;
  v.in_progress = g_re.in_progress;
  v.expected_fsn = g_arq.expected_fsn;
  v.last_ns = g_arq.last_ns;
  v.last_crc = g_arq.last_crc;
  v.refuse = g_arq.refuse;
  v.dump = g_dump;
  for (PdRxSlot* s : g_slot)
    if (s != nullptr) v.slots_used++;
  v.partial_octets = g_re.length;
  return v;
}

void pd_RxTestPowerUp() {
  for (PdRxSlot*& s : g_slot) s = nullptr;
  g_re = Reassembly{};
  g_in = Intake{true, 0, kNone};
  g_arq = Confirmed{kNone, kRIdle, 0, 0, 0, 0, 0, {}, 0, 0};
  g_dump = 0;
}

void pd_RxTestReset() {
  for (uint32_t i = 0; i < PD_RX_SLOTS; ++i) FreeSlot(i);
  sys_Free(g_re.data);
  if (g_re.decrypting != nullptr) sys_StreamFree(g_re.decrypting);
  g_re = Reassembly{};
  g_in = Intake{true, 0, kNone};
  g_arq = Confirmed{kNone, kRIdle, 0, 0, 0, 0, 0, {}, 0, 0};
  g_dump = 0;
}


// 0x1066: an endpoint gives a delivered datagram back (sent by
// pd_DatagramRelease; the body names the datagram by a handle).
void pd_DatagramReleaseMessage(TaskMessage* m) {
  if (m == nullptr || m->size < PD_RELEASE_BYTES) return;
  ByteStream* datagram = pd_DatagramHandleTake(pd_ReleaseGet(reinterpret_cast<const uint8_t*>(m)).datagram);
  if (datagram != nullptr) pd_DatagramFree(datagram);
}
