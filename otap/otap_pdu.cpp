#include "otap/otap_pdu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/crc.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "otap/pdu_transport.h"
#include "platform/hal/hal.h"

namespace {

constexpr OtapDatagramInfo kTypes[OTAP_DATAGRAM_TYPES] = {
    {"OTAP_INVALID_DATAGRAM", 0, false},
    {"OTAP_REGISTER_COMMAND", 4, true},
    {"OTAP_REGISTER_RESPONSE", 1, true},
    {"OTAP_ACTIVATE_COMMAND", 5, true},
    {"OTAP_GET_FILE_COMMAND", 6, false},
    {"OTAP_PUT_FILE_COMMAND", 8, true},
    {"OTAP_GET_DATA_COMMAND", 6, false},
    {"OTAP_SET_GROUP_MEMBERSHIP_COMMAND", 4, false},
    {"OTAP_QUERY_DEVICES_COMMAND", 1, false},
    {"OTAP_QUERY_DEVICES_RESPONSE", 1, false},
    {"OTAP_ROLLBACK_COMMAND", 5, true},
    {"OTAP_QUERY_STATUS_COMMAND", 0, false},
    {"OTAP_QUERY_STATUS_RESPONSE", 9, false},
    {"OTAP_ACTIVATE_RESPONSE", 5, false},
    {"OTAP_ROLLBACK_RESPONSE", 5, false},
};

constexpr uint16_t kCrcTrailer = 2;
constexpr uint32_t kMaxBlockCount = 1u << 20;
constexpr uint16_t kMaxBlockSize = 2047;
constexpr uint8_t kControlBit = 0x10;
constexpr uint8_t kFamilyMask = 0xE0;  // bit 7 and bits 6-5 of byte 0

constexpr uint16_t MinDatagramSize() {
  uint16_t most = 0;
  for (const OtapDatagramInfo& t : kTypes) {
    if (t.must_fit && t.min_payload > most) most = t.min_payload;
  }
  return static_cast<uint16_t>(most + kCrcTrailer + OTAP_DATAGRAM_HEAD);
}
static_assert(MinDatagramSize() == 16);

uint32_t g_live_buffers;

void PduUse(uint32_t what, uint32_t value, uint32_t pc) { log_Error(OTAP_LOG_PDU_USE, pc, what, value); }

PduBuffer* NewBuffer(uint16_t n) {
  auto* p = static_cast<PduBuffer*>(sys_Malloc(sizeof(PduBuffer)));
  p->data = static_cast<uint8_t*>(sys_Malloc(n));
  std::memset(p->data, 0, n);
  p->length = n;
  p->capacity = n;
  g_live_buffers++;
  return p;
}

uint32_t GetBits(const uint8_t* p, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; i++) v = v << 8 | p[i];
  return v;
}
void PutBits(uint8_t* p, uint32_t n, uint32_t v) {
  for (uint32_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

uint16_t Trailer(const PduBuffer* p) {
  return p->length > 1 && ((p->data[1] >> 5) & 3) == 1 ? kCrcTrailer : 0;
}

// Bytes [offset, offset + n) of a datagram: inside the header (offset < 6)
// or inside the payload, before any trailer. Logged when not.
bool DatagramHas(const Datagram* d, uint16_t offset, uint16_t n, uint32_t pc) {
  const PduBuffer* p = d != nullptr ? d->pdu : nullptr;
  if (p != nullptr) {
    const uint32_t end = offset < OTAP_DATAGRAM_HEAD ? p->length : static_cast<uint32_t>(p->length) - Trailer(p);
    if (p->length >= OTAP_DATAGRAM_HEAD && static_cast<uint32_t>(offset) + n <= end) return true;
  }
  PduUse(OTAP_PDU_USE_SHORT, offset, pc);
  return false;
}

// Bytes [offset, offset + n) of a broadcast PDU of the family (control or
// data) and, for control, of the type (0: any). Logged when not.
bool BroadcastHas(const Broadcast* b, bool control, uint8_t type, uint16_t offset, uint16_t n, uint32_t pc) {
  const PduBuffer* p = b != nullptr ? b->pdu : nullptr;
  if (p != nullptr && p->length > 0) {
    const uint8_t b0 = p->data[0];
    const bool family = (b0 & kFamilyMask) == 0 && ((b0 & kControlBit) != 0) == control;
    const bool typed = !control || type == 0 || (b0 & 0x0F) == type;
    if (family && typed && static_cast<uint32_t>(offset) + n <= p->length) return true;
    log_Error(OTAP_LOG_BROADCAST_USE, pc, b0, p->length);
    return false;
  }
  log_Error(OTAP_LOG_BROADCAST_USE, pc, 0, 0);
  return false;
}

bool IsDone(const Broadcast* b) {
  return b != nullptr && b->pdu->length > 0 && (b->pdu->data[0] & 0x0F) == OTAP_CONTROL_DONE;
}

// Text appended at *used of a buffer of size; false once it would not fit.
bool Append(char* text, uint16_t size, uint16_t* used, const char* format, ...) __attribute__((format(printf, 4, 5)));
bool Append(char* text, uint16_t size, uint16_t* used, const char* format, ...) {
  if (*used >= size) return false;
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(text + *used, size - *used, format, ap);
  va_end(ap);
  if (n < 0) return false;
  const uint32_t room = size - *used - 1u;
  *used = static_cast<uint16_t>(*used + (static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room));
  return static_cast<uint32_t>(n) <= room;
}

uint16_t Text(char* text, uint16_t size, const char* s) {
  uint16_t used = 0;
  if (size != 0) {
    text[0] = '\0';
    Append(text, size, &used, "%s", s);
  }
  return used;
}

}  // namespace

const OtapDatagramInfo& otap_DatagramInfo(uint8_t type) { return kTypes[type < OTAP_DATAGRAM_TYPES ? type : 0]; }

// ---- Buffers ------------------------------------------------------------------

PduBuffer* otap_PduBufferCreate(uint16_t n) {
  if (n == 0 || n > otap_UdpBearerMaxPayload()) return nullptr;
  return NewBuffer(n);
}

PduBuffer* otap_PduBufferFromBytes(const uint8_t* bytes, uint16_t n) {
  PduBuffer* p = otap_PduBufferCreate(n);
  if (p != nullptr) std::memcpy(p->data, bytes, n);
  return p;
}

PduBuffer* otap_PduBufferCopy(const PduBuffer* pdu) {
  if (pdu == nullptr || pdu->length == 0) return nullptr;
  PduBuffer* p = NewBuffer(pdu->length);
  std::memcpy(p->data, pdu->data, pdu->length);
  return p;
}

void otap_PduBufferResize(PduBuffer* pdu, uint16_t n) {
  if (n == 0) return PduUse(OTAP_PDU_USE_RESIZE_ZERO, 0, HAL_CALLER());
  if (n > pdu->capacity) {
    auto* data = static_cast<uint8_t*>(sys_Malloc(n));
    std::memcpy(data, pdu->data, pdu->length);
    sys_Free(pdu->data);
    pdu->data = data;
    pdu->capacity = n;
  }
  if (n > pdu->length) std::memset(pdu->data + pdu->length, 0, n - pdu->length);
  pdu->length = n;
}

void otap_PduBufferFree(PduBuffer* pdu) {
  if (pdu == nullptr) return;
  sys_Free(pdu->data);
  sys_Free(pdu);
  g_live_buffers--;
}

uint8_t* otap_PduBufferData(const PduBuffer* pdu) { return pdu->data; }
uint16_t otap_PduBufferLength(const PduBuffer* pdu) { return pdu->length; }
uint32_t otap_PduBufferLiveCount() { return g_live_buffers; }

bool otap_PduIsDatagram(const PduBuffer* pdu) {
  if (pdu == nullptr || pdu->length == 0) {
    PduUse(OTAP_PDU_USE_EMPTY, 0, HAL_CALLER());
    return false;
  }
  return (pdu->data[0] & 0x80) != 0;
}

// ---- Datagrams ----------------------------------------------------------------

Datagram* otap_DatagramCreate(uint8_t type) {
  if (type < OTAP_REGISTER_COMMAND || type >= OTAP_DATAGRAM_TYPES) SYS_FATAL(type, 0);
  const OtapDatagramInfo& t = kTypes[type];
  const auto n = static_cast<uint16_t>(OTAP_DATAGRAM_HEAD + t.min_payload);
  if (t.must_fit && n > otap_UdpBearerMaxPayload()) PduUse(OTAP_PDU_USE_TOO_BIG, n, HAL_CALLER());
  auto* d = static_cast<Datagram*>(sys_Malloc(sizeof(Datagram)));
  d->pdu = NewBuffer(n);
  d->pdu->data[0] = static_cast<uint8_t>(0x80 | type);
  return d;
}

Datagram* otap_DatagramParse(const PduBuffer* pdu) {
  if (pdu == nullptr || pdu->length <= 5 || (pdu->data[0] & 0x80) == 0) return nullptr;
  PduBuffer* p = otap_PduBufferCopy(pdu);
  const uint8_t b0 = p->data[0];
  const uint8_t kind = (p->data[1] >> 5) & 3;
  const uint8_t type = b0 & 0x1F;
  bool ok = (b0 & 0x60) == 0 && kind <= 1;
  const uint16_t trailer = kind == 1 ? kCrcTrailer : 0;
  ok = ok && type >= OTAP_REGISTER_COMMAND && type < OTAP_DATAGRAM_TYPES;
  // Shorter than head, trailer and the type's payload: refused before the
  // trailer is read or the payload length goes below zero.
  const uint32_t fixed = OTAP_DATAGRAM_HEAD + trailer;
  ok = ok && p->length >= fixed + kTypes[type].min_payload;
  if (ok && kind == 1) {
    const uint16_t crc = sys_Crc16(p->data, static_cast<uint32_t>(p->length - kCrcTrailer));
    ok = crc == GetBits(p->data + p->length - kCrcTrailer, kCrcTrailer);
  }
  if (!ok) {
    otap_PduBufferFree(p);
    return nullptr;
  }
  auto* d = static_cast<Datagram*>(sys_Malloc(sizeof(Datagram)));
  d->pdu = p;
  return d;
}

void otap_DatagramFree(Datagram* d) {
  if (d == nullptr) return;
  otap_PduBufferFree(d->pdu);
  sys_Free(d);
}

const PduBuffer* otap_DatagramPdu(const Datagram* d) { return d->pdu; }
uint16_t otap_MinDatagramSize() { return MinDatagramSize(); }

uint8_t otap_DatagramType(const Datagram* d) {
  return DatagramHas(d, 0, 1, HAL_CALLER()) ? d->pdu->data[0] & 0x1F : 0;
}
bool otap_DatagramValid(const Datagram* d) {
  return DatagramHas(d, 0, 1, HAL_CALLER()) && (d->pdu->data[0] & 0x60) == 0;
}
uint8_t otap_DatagramNs(const Datagram* d) {
  return DatagramHas(d, 2, 1, HAL_CALLER()) ? d->pdu->data[2] & 0x3F : 0;
}
void otap_DatagramSetNs(Datagram* d, uint8_t ns) {
  if (DatagramHas(d, 2, 1, HAL_CALLER())) d->pdu->data[2] = static_cast<uint8_t>((d->pdu->data[2] & 0xC0) | (ns & 0x3F));
}
uint32_t otap_DatagramT(const Datagram* d) { return DatagramHas(d, 3, 3, HAL_CALLER()) ? GetBits(d->pdu->data + 3, 3) : 0; }
void otap_DatagramSetT(Datagram* d, uint32_t t) {
  if (DatagramHas(d, 3, 3, HAL_CALLER())) PutBits(d->pdu->data + 3, 3, t & 0xFFFFFF);
}
bool otap_DatagramR(const Datagram* d) { return DatagramHas(d, 1, 1, HAL_CALLER()) && (d->pdu->data[1] & 1) != 0; }
void otap_DatagramSetR(Datagram* d, bool r) {
  if (DatagramHas(d, 1, 1, HAL_CALLER())) d->pdu->data[1] = static_cast<uint8_t>((d->pdu->data[1] & 0xFE) | (r ? 1 : 0));
}
uint8_t otap_DatagramTimeExponent(const Datagram* d) {
  return DatagramHas(d, 1, 1, HAL_CALLER()) ? (d->pdu->data[1] >> 1) & 0x0F : 0;
}
uint32_t otap_DatagramTime(const Datagram* d) { return (1u << otap_DatagramTimeExponent(d)) - 1; }
void otap_DatagramSetTime(Datagram* d, uint32_t seconds) {
  uint32_t e = 0;
  while (e < 15 && (seconds >> e) != 0) e++;  // significant bits, so 2^e - 1 >= seconds
  if (DatagramHas(d, 1, 1, HAL_CALLER())) d->pdu->data[1] = static_cast<uint8_t>((d->pdu->data[1] & 0xE1) | e << 1);
}
uint8_t otap_DatagramChecksumKind(const Datagram* d) {
  return DatagramHas(d, 1, 1, HAL_CALLER()) ? (d->pdu->data[1] >> 5) & 3 : 0;
}
void otap_DatagramSetChecksumKind(Datagram* d, uint8_t kind) {
  if (!DatagramHas(d, 1, 1, HAL_CALLER())) return;
  const uint16_t before = Trailer(d->pdu);
  d->pdu->data[1] = static_cast<uint8_t>((d->pdu->data[1] & 0x9F) | (kind & 3) << 5);
  const uint16_t after = Trailer(d->pdu);
  if (after != before) otap_PduBufferResize(d->pdu, static_cast<uint16_t>(d->pdu->length + after - before));
}
uint16_t otap_DatagramPayloadLength(const Datagram* d) {
  const uint32_t fixed = OTAP_DATAGRAM_HEAD + Trailer(d->pdu);
  return d->pdu->length > fixed ? static_cast<uint16_t>(d->pdu->length - fixed) : 0;
}
void otap_DatagramSeal(Datagram* d) {
  const uint8_t kind = otap_DatagramChecksumKind(d);
  if (kind == 0) return;
  if (kind != 1 || d->pdu->length < OTAP_DATAGRAM_HEAD + kCrcTrailer) return PduUse(OTAP_PDU_USE_SEAL_KIND, kind, HAL_CALLER());
  const uint16_t at = static_cast<uint16_t>(d->pdu->length - kCrcTrailer);
  PutBits(d->pdu->data + at, kCrcTrailer, sys_Crc16(d->pdu->data, at));
}
void otap_DatagramResize(Datagram* d, uint16_t n) {
  if (kTypes[otap_DatagramType(d)].must_fit && n > otap_UdpBearerMaxPayload()) PduUse(OTAP_PDU_USE_TOO_BIG, n, HAL_CALLER());
  otap_PduBufferResize(d->pdu, n);
}

void otap_DatagramSetEntity(Datagram* d, uint32_t entity) {
  if (DatagramHas(d, 6, 3, HAL_CALLER())) PutBits(d->pdu->data + 6, 3, entity & 0xFFFFFF);
}
bool otap_DatagramRegistered(const Datagram* d) {
  return DatagramHas(d, 6, 1, HAL_CALLER()) && (d->pdu->data[6] & 1) != 0;
}
uint32_t otap_DatagramSufi(const Datagram* d) { return DatagramHas(d, 6, 4, HAL_CALLER()) ? GetBits(d->pdu->data + 6, 4) : 0; }
void otap_DatagramSetSufi(Datagram* d, uint32_t sufi) {
  if (DatagramHas(d, 6, 4, HAL_CALLER())) PutBits(d->pdu->data + 6, 4, sufi);
}
bool otap_DatagramManifest(const Datagram* d) {
  return DatagramHas(d, 10, 1, HAL_CALLER()) && (d->pdu->data[10] & 0x80) != 0;
}
void otap_DatagramSetManifest(Datagram* d, bool manifest) {
  if (DatagramHas(d, 10, 1, HAL_CALLER())) {
    d->pdu->data[10] = static_cast<uint8_t>((d->pdu->data[10] & 0x7F) | (manifest ? 0x80 : 0));
  }
}
uint8_t otap_DatagramArgument(const Datagram* d) { return DatagramHas(d, 10, 1, HAL_CALLER()) ? d->pdu->data[10] : 0; }
void otap_DatagramSetArgument(Datagram* d, uint8_t value) {
  if (DatagramHas(d, 10, 1, HAL_CALLER())) d->pdu->data[10] = value;
}
void otap_DatagramSetLastSufi(Datagram* d, uint32_t sufi) {
  if (DatagramHas(d, 10, 4, HAL_CALLER())) PutBits(d->pdu->data + 10, 4, sufi);
}
void otap_DatagramSetLastResult(Datagram* d, uint8_t result) {
  if (DatagramHas(d, 14, 1, HAL_CALLER())) d->pdu->data[14] = result;
}
uint32_t otap_DatagramBlockCount(const Datagram* d) {
  return DatagramHas(d, 11, 3, HAL_CALLER()) ? GetBits(d->pdu->data + 11, 3) & 0xFFFFF : 0;
}
void otap_DatagramSetBlockCount(Datagram* d, uint32_t blocks) {
  if (blocks >= kMaxBlockCount) SYS_FATAL(blocks, kMaxBlockCount);
  if (!DatagramHas(d, 11, 3, HAL_CALLER())) return;
  uint8_t* p = d->pdu->data;
  p[11] = static_cast<uint8_t>((p[11] & 0xF0) | blocks >> 16);
  PutBits(p + 12, 2, blocks & 0xFFFF);
}
uint16_t otap_DatagramBlockSize(const Datagram* d) {
  if (!DatagramHas(d, 10, 2, HAL_CALLER())) return 0;
  const uint8_t* p = d->pdu->data;
  return static_cast<uint16_t>((p[10] & 0x7F) << 4 | p[11] >> 4);
}
void otap_DatagramSetBlockSize(Datagram* d, uint16_t size) {
  if (size > kMaxBlockSize) return PduUse(OTAP_PDU_USE_BLOCK_SIZE, size, HAL_CALLER());
  if (!DatagramHas(d, 10, 2, HAL_CALLER())) return;
  uint8_t* p = d->pdu->data;
  p[10] = static_cast<uint8_t>((p[10] & 0x80) | size >> 4);
  p[11] = static_cast<uint8_t>((p[11] & 0x0F) | (size & 0x0F) << 4);
}

uint16_t otap_DatagramDescribe(const Datagram* d, char* text, uint16_t size) {
  uint16_t used = 0;
  if (size == 0) return 0;
  text[0] = '\0';
  Append(text, size, &used, "%s Ns=%u T=%06X %c %u s", otap_DatagramInfo(otap_DatagramType(d)).name,
         otap_DatagramNs(d), otap_DatagramT(d), otap_DatagramR(d) ? 'R' : '-', otap_DatagramTime(d));
  return used;
}

// ---- Broadcast PDUs -----------------------------------------------------------

Broadcast* otap_ControlCreate() {
  PduBuffer* p = otap_PduBufferCreate(1);
  if (p == nullptr) {
    PduUse(OTAP_PDU_USE_CONTROL, 0, HAL_CALLER());
    return nullptr;
  }
  p->data[0] = kControlBit;
  auto* b = static_cast<Broadcast*>(sys_Malloc(sizeof(Broadcast)));
  b->pdu = p;
  return b;
}

Broadcast* otap_DataCreate() {
  const uint16_t largest = otap_UdpBearerMaxPayload();
  PduBuffer* p = NewBuffer(largest > 0 ? largest : 1);
  p->length = 1;
  auto* b = static_cast<Broadcast*>(sys_Malloc(sizeof(Broadcast)));
  b->pdu = p;
  return b;
}

Broadcast* otap_BroadcastParse(const PduBuffer* pdu) {
  if (pdu == nullptr || pdu->length <= 4) return nullptr;
  PduBuffer* p = otap_PduBufferCopy(pdu);
  const uint8_t b0 = p->data[0];
  uint16_t min = OTAP_DATA_HEAD;
  if ((b0 & kControlBit) != 0) {
    static constexpr uint16_t kControlMin[4] = {0, 5, 8, 9};
    const uint8_t type = b0 & 0x0F;
    min = type >= OTAP_CONTROL_HOLES && type <= OTAP_CONTROL_ABORT ? kControlMin[type] : 0xFFFF;
  }
  if ((b0 & kFamilyMask) != 0 || p->length < min) {
    otap_PduBufferFree(p);
    return nullptr;
  }
  auto* b = static_cast<Broadcast*>(sys_Malloc(sizeof(Broadcast)));
  b->pdu = p;
  return b;
}

void otap_BroadcastFree(Broadcast* b) {
  if (b == nullptr) return;
  otap_PduBufferFree(b->pdu);
  sys_Free(b);
}

const PduBuffer* otap_BroadcastPdu(const Broadcast* b) { return b->pdu; }
bool otap_BroadcastIsControl(const Broadcast* b) { return b->pdu->length > 0 && (b->pdu->data[0] & kControlBit) != 0; }

void otap_ControlSetType(Broadcast* b, uint8_t type) {
  if (!BroadcastHas(b, true, 0, 0, 1, HAL_CALLER())) return;
  b->pdu->data[0] = static_cast<uint8_t>((b->pdu->data[0] & 0xF0) | (type & 0x0F));
  static constexpr uint16_t kSizes[4] = {0, 5, 8, 9};
  if (type >= OTAP_CONTROL_HOLES && type <= OTAP_CONTROL_ABORT) otap_PduBufferResize(b->pdu, kSizes[type]);
}
uint8_t otap_ControlType(const Broadcast* b) {
  return BroadcastHas(b, true, 0, 0, 1, HAL_CALLER()) ? b->pdu->data[0] & 0x0F : 0;
}
uint32_t otap_ControlSufi(const Broadcast* b) {
  return BroadcastHas(b, true, 0, 1, 4, HAL_CALLER()) ? GetBits(b->pdu->data + 1, 4) : 0;
}
void otap_ControlSetSufi(Broadcast* b, uint32_t sufi) {
  if (BroadcastHas(b, true, 0, 1, 4, HAL_CALLER())) PutBits(b->pdu->data + 1, 4, sufi);
}
uint32_t otap_ControlAddress(const Broadcast* b) {
  const uint8_t type = IsDone(b) ? OTAP_CONTROL_DONE : OTAP_CONTROL_ABORT;
  return BroadcastHas(b, true, type, 5, 3, HAL_CALLER()) ? GetBits(b->pdu->data + 5, 3) : 0;
}
void otap_ControlSetAddress(Broadcast* b, uint32_t address) {
  const uint8_t type = IsDone(b) ? OTAP_CONTROL_DONE : OTAP_CONTROL_ABORT;
  if (!BroadcastHas(b, true, type, 0, 1, HAL_CALLER())) return;
  const uint16_t need = type == OTAP_CONTROL_DONE ? 8 : 9;
  if (b->pdu->length < need) otap_PduBufferResize(b->pdu, need);
  PutBits(b->pdu->data + 5, 3, address & 0xFFFFFF);
}
uint8_t otap_ControlReason(const Broadcast* b) {
  return BroadcastHas(b, true, OTAP_CONTROL_ABORT, 8, 1, HAL_CALLER()) ? b->pdu->data[8] : 0;
}
void otap_ControlSetReason(Broadcast* b, uint8_t reason) {
  if (!BroadcastHas(b, true, OTAP_CONTROL_ABORT, 0, 1, HAL_CALLER())) return;
  if (b->pdu->length < 9) otap_PduBufferResize(b->pdu, 9);
  b->pdu->data[8] = reason;
}

uint16_t otap_HoleListWrite(Broadcast* b, const Hole* holes) {
  if (!BroadcastHas(b, true, OTAP_CONTROL_HOLES, 0, 5, HAL_CALLER())) return 0;
  const uint16_t largest = otap_UdpBearerMaxPayload();
  const uint16_t limit = largest > 5 ? static_cast<uint16_t>((largest - 5) / OTAP_HOLE_ENTRY) : 0;
  uint16_t k = 0;
  for (const Hole* h = holes; h != nullptr && k < limit; h = h->next) k++;
  otap_PduBufferResize(b->pdu, static_cast<uint16_t>(5 + k * OTAP_HOLE_ENTRY));
  uint8_t* e = b->pdu->data + 5;
  const Hole* h = holes;
  for (uint16_t i = 0; i < k; i++, h = h->next, e += OTAP_HOLE_ENTRY) {
    const uint32_t first = h->first & 0xFFFFF;
    const uint32_t last = h->last & 0xFFFFF;
    e[0] = static_cast<uint8_t>(first >> 12);
    e[1] = static_cast<uint8_t>(first >> 4);
    e[2] = static_cast<uint8_t>((first & 0x0F) << 4 | last >> 16);
    e[3] = static_cast<uint8_t>(last >> 8);
    e[4] = static_cast<uint8_t>(last);
  }
  return k;
}

namespace {

// The hole list entry at byte offset at of a control PDU: its first and last
// block (20 bits each).
void HoleEntryAt(const Broadcast* b, uint32_t at, uint32_t* first, uint32_t* last) {
  const uint8_t* e = b->pdu->data + at;
  *first = static_cast<uint32_t>(e[0]) << 12 | static_cast<uint32_t>(e[1]) << 4 | e[2] >> 4;
  *last = static_cast<uint32_t>(e[2] & 0x0F) << 16 | static_cast<uint32_t>(e[3]) << 8 | e[4];
}

}  // namespace

Hole* otap_HoleListRead(const Broadcast* b) {
  if (!BroadcastHas(b, true, OTAP_CONTROL_HOLES, 0, 5, HAL_CALLER())) return nullptr;
  // The entries are merged into a list in block order, overlapping ones
  // joined, whatever order the sender wrote them in (a hole the heap cannot
  // hold is left out).
  Hole* list = nullptr;
  for (uint32_t at = 5; at + OTAP_HOLE_ENTRY <= b->pdu->length; at += OTAP_HOLE_ENTRY) {
    uint32_t first = 0, last = 0;
    HoleEntryAt(b, at, &first, &last);
    list = otap_HoleListMerge(otap_HoleCreate(first, last), list);
  }
  return list;
}

uint32_t otap_DataBlock(const Broadcast* b) {
  return BroadcastHas(b, false, 0, 0, 3, HAL_CALLER()) ? GetBits(b->pdu->data, 3) & 0xFFFFF : 0;
}
void otap_DataSetBlock(Broadcast* b, uint32_t block) {
  if (!BroadcastHas(b, false, 0, 0, 1, HAL_CALLER())) return;
  if (b->pdu->length < 3) otap_PduBufferResize(b->pdu, 3);
  PutBits(b->pdu->data, 3, block & 0xFFFFF);
}
uint32_t otap_DataSufi(const Broadcast* b) {
  return BroadcastHas(b, false, 0, 3, 4, HAL_CALLER()) ? GetBits(b->pdu->data + 3, 4) : 0;
}
void otap_DataSetSufi(Broadcast* b, uint32_t sufi) {
  if (!BroadcastHas(b, false, 0, 0, 1, HAL_CALLER())) return;
  if (b->pdu->length < OTAP_DATA_HEAD) otap_PduBufferResize(b->pdu, OTAP_DATA_HEAD);
  PutBits(b->pdu->data + 3, 4, sufi);
}
uint8_t* otap_DataBytes(const Broadcast* b) {
  return BroadcastHas(b, false, 0, OTAP_DATA_HEAD, 1, HAL_CALLER()) ? b->pdu->data + OTAP_DATA_HEAD : nullptr;
}
uint16_t otap_DataLength(const Broadcast* b) {
  if (!BroadcastHas(b, false, 0, 0, 1, HAL_CALLER())) return 0;
  if (b->pdu->length < OTAP_DATA_HEAD) {
    PduUse(OTAP_PDU_USE_DATA_SHORT, b->pdu->length, HAL_CALLER());
    return 0;
  }
  return static_cast<uint16_t>(b->pdu->length - OTAP_DATA_HEAD);
}
void otap_DataSetLength(Broadcast* b, uint16_t n) {
  if (!BroadcastHas(b, false, 0, 0, 1, HAL_CALLER())) return;
  const uint16_t max = otap_DataMaxLength();
  otap_PduBufferResize(b->pdu, static_cast<uint16_t>((n < max ? n : max) + OTAP_DATA_HEAD));
}
uint16_t otap_DataMaxLength() {
  const uint16_t largest = otap_UdpBearerMaxPayload();
  return largest > OTAP_DATA_HEAD ? static_cast<uint16_t>(largest - OTAP_DATA_HEAD) : 0;
}

uint8_t otap_SendDone(const OtapEndpoint* endpoint, uint32_t sufi, uint32_t address, void (*done)(uint8_t ok)) {
  Broadcast* b = otap_ControlCreate();
  if (b == nullptr) return 0;
  otap_ControlSetType(b, OTAP_CONTROL_DONE);
  otap_ControlSetSufi(b, sufi);
  otap_ControlSetAddress(b, address);
  const uint8_t queued = otap_PduSend(endpoint, b->pdu, done);
  otap_BroadcastFree(b);
  return queued;
}

uint8_t otap_SendAbort(const OtapEndpoint* endpoint, uint32_t sufi, uint8_t reason, uint32_t address,
                       void (*done)(uint8_t ok)) {
  Broadcast* b = otap_ControlCreate();
  if (b == nullptr) return 0;
  otap_ControlSetType(b, OTAP_CONTROL_ABORT);
  otap_ControlSetSufi(b, sufi);
  otap_ControlSetAddress(b, address);
  otap_ControlSetReason(b, reason);
  const uint8_t queued = otap_PduSend(endpoint, b->pdu, done);
  otap_BroadcastFree(b);
  return queued;
}

uint16_t otap_ControlDescribe(const Broadcast* b, char* text, uint16_t size) {
  if (size == 0) return 0;
  if (!otap_BroadcastIsControl(b)) return Text(text, size, "Not broadcast control");
  uint16_t used = 0;
  text[0] = '\0';
  switch (b->pdu->data[0] & 0x0F) {
    case OTAP_CONTROL_HOLES: {
      Append(text, size, &used, "HoleList sufi=%08X ", otap_ControlSufi(b));
      // The entries as the PDU carries them.
      for (uint32_t at = 5; at + OTAP_HOLE_ENTRY <= b->pdu->length && used + 11u < size; at += OTAP_HOLE_ENTRY) {
        uint32_t first = 0, last = 0;
        HoleEntryAt(b, at, &first, &last);
        if (!Append(text, size, &used, "(%d,%d),", static_cast<int>(first), static_cast<int>(last))) break;
      }
      return used;
    }
    case OTAP_CONTROL_DONE:
      Append(text, size, &used, "Done sufi=0x%08X", otap_ControlSufi(b));
      return used;
    case OTAP_CONTROL_ABORT:
      Append(text, size, &used, "Abort(%d) sufi=%08X", otap_ControlReason(b), otap_ControlSufi(b));
      return used;
    default:
      return Text(text, size, "unknown broadcast control");
  }
}

uint16_t otap_DataDescribe(const Broadcast* b, char* text, uint16_t size) {
  if (size == 0) return 0;
  if (otap_BroadcastIsControl(b)) return Text(text, size, "Not broadcast data");
  uint16_t used = 0;
  text[0] = '\0';
  const uint16_t n = otap_DataLength(b);
  Append(text, size, &used, "Data[%d]: sufi=%08X, block=%d ", n, otap_DataSufi(b), static_cast<int>(otap_DataBlock(b)));
  uint16_t shown = 0;
  const uint8_t* data = b->pdu->data + OTAP_DATA_HEAD;
  while (shown < n && used + 6u < size && Append(text, size, &used, "%02X ", data[shown])) shown++;
  if (shown < n) Append(text, size, &used, "...");
  return used;
}

uint16_t otap_PduDescribe(const PduBuffer* pdu, char* text, uint16_t size) {
  if (size == 0) return 0;
  text[0] = '\0';
  if (pdu == nullptr || pdu->length == 0) return 0;
  // A view of the caller's buffer: the describers only read.
  if ((pdu->data[0] & 0x80) != 0) {
    if (pdu->length < OTAP_DATAGRAM_HEAD) return 0;
    const Datagram d{const_cast<PduBuffer*>(pdu)};
    return otap_DatagramDescribe(&d, text, size);
  }
  const Broadcast b{const_cast<PduBuffer*>(pdu)};
  return (pdu->data[0] & kControlBit) != 0 ? otap_ControlDescribe(&b, text, size) : otap_DataDescribe(&b, text, size);
}
