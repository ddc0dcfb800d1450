// Messages between the PERS task's link client and session service and the CP
// task's data links: every size and offset in one place, with one put/get
// pair per message, so the two sides cannot disagree.
//
// Byte order: every integer field is big-endian. Links travel as 32-bit
// handles (0 = no link; the CP side makes each handle from a slot index and a
// generation, so a handle kept after its link was closed is recognised as
// stale). No host pointer crosses: a receive call-back travels as a 32-bit
// receiver handle (link_ReceiverHandle registers the function once and
// gives its handle; the CP task resolves it with link_ReceiverOf, and a
// handle that names no receiver is logged and the create refused), and
// bytes travel inside the message. Every layout is the same whatever
// sizeof(void*) is (the static_asserts below pin it).
//
// Every message starts with the 8-byte head {u16 size, u16 id, u32 kind}.
// The PERS requests 0x2833-0x2835 carry the address bytes at 8-11.
//
// CP message 0x184E, create a link (20 bytes):
//   OFFSET  SIZE  FIELD
//   8       2     codeplug record of table 0x151
//   10      2     0
//   12      4     receiver handle (0: none) of the receive call-back
//                 (LinkReceiveFn), run on the CP task
//   16      4     client handle (echoed in the 0x0C48 reports 0 and 2)
// CP message 0x1850, data for a link (96 bytes):
//   8       4     link
//   12      2     length
//   14      82    bytes (LINK_DATA_BYTES_MAX; the sender puts at most 80)
// CP messages 0x1851 claim and 0x1852 close (12 bytes):
//   8       4     link
// CP message 0x1853, control (20 bytes):
//   8       4     command character (')' or '+')
//   12      1     value
//   13      3     0
//   16      4     link
// PERS message 0x0C48, link event (20 bytes):
//   8       4     code (LinkEventCode)
//   12      4     link
//   16      4     value
// PERS message 0x0C49, received frame relay (12 + length bytes, heap
// built; at most LINK_RELAY_BYTES_MAX bytes relayed, a longer frame is cut
// and logged by the sender):
//   8       4     length
//   12      n     the bytes
// PERS request 0x2833 open and 0x2835 close (16 bytes):
//   8       4     address bytes
//   12      2     codeplug record
// PERS request 0x2834 send (96 bytes):
//   8       4     address bytes
//   12      2     length (as the sender gives it; the bytes hold at most
//                 LINK_SEND_BYTES_MAX of them)
//   14      2     codeplug record
//   16      80    the bytes (LINK_SEND_BYTES_MAX; the rest 0)
// PERS message 0x2C08, session report (12 bytes, other bytes 0):
//   8       2     codeplug record
//   10      1     code (LinkReportCode)
//   11      1     0
//
// Worked example, 0x1853 ')' 1 for link 0x00010003:
//   00 14 18 53 00 00 00 28  00 00 00 29 01 00 00 00  00 01 00 03
#pragma once

#include <cstdint>
#include <cstring>

#include "core/bitfield.h"
#include "core/msg.h"

// Receive call-back of a link: every received frame's bytes, on the CP task.
// The bytes are the link's buffer, valid during the call only.
using LinkReceiveFn = void (*)(uint32_t length, const uint8_t* bytes);

enum : uint16_t {
  LINK_MSG_CREATE = 0x184E,
  LINK_MSG_DATA = 0x1850,
  LINK_MSG_CLAIM = 0x1851,
  LINK_MSG_CLOSE = 0x1852,
  LINK_MSG_CONTROL = 0x1853,
  LINK_EVT_RUN_TIMERS = 0x105D,  // CP event: the link event queue is due
  LINK_EVT_HOLD = 0x105F,        // CP event: the claim's hold timer expired
  LINK_MSG_EVENT = 0x0C48,
  LINK_MSG_RELAY = 0x0C49,
  LINK_REQ_OPEN = 0x2833,
  LINK_REQ_SEND = 0x2834,
  LINK_REQ_CLOSE = 0x2835,
  LINK_MSG_REPORT = 0x2C08,
};

enum : uint16_t {
  LINK_CREATE_BYTES = 20,
  LINK_DATA_BYTES = 96,
  LINK_HANDLE_BYTES = 12,  // 0x1851 and 0x1852
  LINK_CONTROL_BYTES = 20,
  LINK_EVENT_BYTES = 20,
  LINK_RELAY_BYTES = 12,  // the least: the length and no bytes
  LINK_REQ_RECORD_BYTES = 16,  // 0x2833 and 0x2835
  LINK_REQ_SEND_BYTES = 96,
  LINK_REPORT_BYTES = 12,
};

constexpr uint32_t LINK_DATA_AT = 14;
constexpr uint32_t LINK_DATA_BYTES_MAX = LINK_DATA_BYTES - LINK_DATA_AT;  // 82
constexpr uint32_t LINK_SEND_BYTES_MAX = 80;  // what the client puts into one 0x1850
constexpr uint32_t LINK_SEND_AT = 16;         // the bytes of 0x2834
constexpr uint32_t LINK_RELAY_AT = 12;        // the bytes of 0x0C49
constexpr uint32_t LINK_RELAY_BYTES_MAX = 0xFFFF - LINK_RELAY_AT;  // the head's size is 16 bits
static_assert(LINK_CREATE_BYTES == 20 && LINK_REQ_SEND_BYTES == LINK_SEND_AT + LINK_SEND_BYTES_MAX);
static_assert(LINK_DATA_BYTES == LINK_DATA_AT + LINK_DATA_BYTES_MAX && LINK_RELAY_BYTES == LINK_RELAY_AT);

// Codes of 0x0C48.
enum LinkEventCode : uint32_t {
  LINK_EV_CREATED = 0,      // value: client handle; link 0 when the type was unknown
  LINK_EV_WANTS_CHANNEL = 1,
  LINK_EV_INVALID = 2,      // record not valid; value: client handle
  LINK_EV_RELEASED = 3,
  LINK_EV_CLOSED = 5,
  LINK_EV_LENGTH = 8,       // outbound length differs from the frame length
  LINK_EV_END = 9,          // type-0 end-of-transmission indication on
};

// Codes of 0x2C08.
enum LinkReportCode : uint8_t {
  LINK_RP_CREATED = 0,
  LINK_RP_NO_ENTRY = 1,
  LINK_RP_INVALID = 2,
  LINK_RP_CLOSED = 5,
  LINK_RP_NOT_CURRENT = 6,
  LINK_RP_SENT = 7,
  LINK_RP_END = 8,
  LINK_RP_LENGTH = 9,
  LINK_RP_SEND_REFUSED = 10,
  LINK_RP_GRANTED = 11,
  LINK_RP_SESSION_CLOSED = 12,
  LINK_RP_SESSION_ENDED = 13,
};

// ---- Field values ---------------------------------------------------------------

struct LinkCreateFields {
  uint16_t record;
  uint32_t receiver;  // link_ReceiverHandle of the call-back; 0 none
  uint32_t client;
};
struct LinkDataFields {
  uint32_t link;
  uint16_t length;       // as sent; the receiver bounds it
  const uint8_t* bytes;  // inside the message, LINK_DATA_BYTES_MAX of them
};
struct LinkControlFields {
  uint32_t command;
  uint8_t value;
  uint32_t link;
};
struct LinkEventFields {
  uint32_t code;
  uint32_t link;
  uint32_t value;
};
struct LinkRelayFields {
  const uint8_t* bytes;  // inside the message
  uint32_t length;       // bounded by the message's size
};
struct LinkSendRequestFields {
  const uint8_t* bytes;  // put: the sender's (copied in); get: inside the message
  uint16_t length;       // as sent; the receiver bounds it by LINK_SEND_BYTES_MAX
  uint16_t record;
};

// ---- Put: b holds the message's bytes (size above), zeroed by the put ---------------

namespace linkmsg_detail {
inline const uint8_t* In(const TaskMessage* m) { return reinterpret_cast<const uint8_t*>(m); }
inline void Head(uint8_t* b, uint16_t size, uint16_t id) {
  std::memset(b, 0, size);
  *reinterpret_cast<TaskMessage*>(b) = {size, id, MSG_KIND_PLAIN};
}
}  // namespace linkmsg_detail

inline void linkmsg_PutCreate(uint8_t* b, const LinkCreateFields& f) {
  linkmsg_detail::Head(b, LINK_CREATE_BYTES, LINK_MSG_CREATE);
  sys_PutBe16(b + 8, f.record);
  sys_PutBe32(b + 12, f.receiver);
  sys_PutBe32(b + 16, f.client);
}
// len is bounded by LINK_DATA_BYTES_MAX for the copy; the length field keeps len.
inline void linkmsg_PutData(uint8_t* b, uint32_t link, const uint8_t* bytes, uint16_t len) {
  linkmsg_detail::Head(b, LINK_DATA_BYTES, LINK_MSG_DATA);
  sys_PutBe32(b + 8, link);
  sys_PutBe16(b + 12, len);
  if (bytes != nullptr) std::memcpy(b + LINK_DATA_AT, bytes, len < LINK_DATA_BYTES_MAX ? len : LINK_DATA_BYTES_MAX);
}
inline void linkmsg_PutHandle(uint8_t* b, uint16_t id, uint32_t link) {
  linkmsg_detail::Head(b, LINK_HANDLE_BYTES, id);
  sys_PutBe32(b + 8, link);
}
inline void linkmsg_PutControl(uint8_t* b, const LinkControlFields& f) {
  linkmsg_detail::Head(b, LINK_CONTROL_BYTES, LINK_MSG_CONTROL);
  sys_PutBe32(b + 8, f.command);
  b[12] = f.value;
  sys_PutBe32(b + 16, f.link);
}
inline void linkmsg_PutEvent(uint8_t* b, const LinkEventFields& f) {
  linkmsg_detail::Head(b, LINK_EVENT_BYTES, LINK_MSG_EVENT);
  sys_PutBe32(b + 8, f.code);
  sys_PutBe32(b + 12, f.link);
  sys_PutBe32(b + 16, f.value);
}
// b holds LINK_RELAY_AT + f.length bytes, f.length <= LINK_RELAY_BYTES_MAX.
// The caller sets the head's kind when the message is a heap block.
inline void linkmsg_PutRelay(uint8_t* b, const LinkRelayFields& f) {
  linkmsg_detail::Head(b, static_cast<uint16_t>(LINK_RELAY_AT + f.length), LINK_MSG_RELAY);
  sys_PutBe32(b + 8, f.length);
  if (f.length != 0) std::memcpy(b + LINK_RELAY_AT, f.bytes, f.length);
}
inline void linkmsg_PutRecordRequest(uint8_t* b, uint16_t id, const uint8_t address[4], uint16_t record) {
  linkmsg_detail::Head(b, LINK_REQ_RECORD_BYTES, id);
  std::memcpy(b + 8, address, 4);
  sys_PutBe16(b + 12, record);
}
inline void linkmsg_PutSendRequest(uint8_t* b, const uint8_t address[4], const LinkSendRequestFields& f) {
  linkmsg_detail::Head(b, LINK_REQ_SEND_BYTES, LINK_REQ_SEND);
  std::memcpy(b + 8, address, 4);
  sys_PutBe16(b + 12, f.length);
  sys_PutBe16(b + 14, f.record);
  if (f.bytes != nullptr)
    std::memcpy(b + LINK_SEND_AT, f.bytes, f.length < LINK_SEND_BYTES_MAX ? f.length : LINK_SEND_BYTES_MAX);
}
inline void linkmsg_PutReport(uint8_t* b, uint16_t record, uint8_t code) {
  linkmsg_detail::Head(b, LINK_REPORT_BYTES, LINK_MSG_REPORT);
  sys_PutBe16(b + 8, record);
  b[10] = code;
}

// ---- Get: false (and nothing read) when the message is shorter than its layout ---

inline bool linkmsg_GetCreate(const TaskMessage* m, LinkCreateFields* f) {
  if (m->size < LINK_CREATE_BYTES) return false;
  const uint8_t* b = linkmsg_detail::In(m);
  f->record = sys_GetBe16(b + 8);
  f->receiver = sys_GetBe32(b + 12);
  f->client = sys_GetBe32(b + 16);
  return true;
}
inline bool linkmsg_GetData(const TaskMessage* m, LinkDataFields* f) {
  if (m->size < LINK_DATA_BYTES) return false;
  const uint8_t* b = linkmsg_detail::In(m);
  f->link = sys_GetBe32(b + 8);
  f->length = sys_GetBe16(b + 12);
  f->bytes = b + LINK_DATA_AT;
  return true;
}
inline bool linkmsg_GetHandle(const TaskMessage* m, uint32_t* link) {
  if (m->size < LINK_HANDLE_BYTES) return false;
  *link = sys_GetBe32(linkmsg_detail::In(m) + 8);
  return true;
}
inline bool linkmsg_GetControl(const TaskMessage* m, LinkControlFields* f) {
  if (m->size < LINK_CONTROL_BYTES) return false;
  const uint8_t* b = linkmsg_detail::In(m);
  f->command = sys_GetBe32(b + 8);
  f->value = b[12];
  f->link = sys_GetBe32(b + 16);
  return true;
}
inline bool linkmsg_GetEvent(const TaskMessage* m, LinkEventFields* f) {
  if (m->size < LINK_EVENT_BYTES) return false;
  const uint8_t* b = linkmsg_detail::In(m);
  f->code = sys_GetBe32(b + 8);
  f->link = sys_GetBe32(b + 12);
  f->value = sys_GetBe32(b + 16);
  return true;
}
// False too when the length field claims more bytes than the message holds.
inline bool linkmsg_GetRelay(const TaskMessage* m, LinkRelayFields* f) {
  if (m->size < LINK_RELAY_BYTES) return false;
  const uint8_t* b = linkmsg_detail::In(m);
  const uint32_t length = sys_GetBe32(b + 8);
  if (length > m->size - LINK_RELAY_AT) return false;
  f->bytes = b + LINK_RELAY_AT;
  f->length = length;
  return true;
}
inline bool linkmsg_GetRecordRequest(const TaskMessage* m, uint16_t* record) {
  if (m->size < LINK_REQ_RECORD_BYTES) return false;
  *record = sys_GetBe16(linkmsg_detail::In(m) + 12);
  return true;
}
inline bool linkmsg_GetSendRequest(const TaskMessage* m, LinkSendRequestFields* f) {
  if (m->size < LINK_REQ_SEND_BYTES) return false;
  const uint8_t* b = linkmsg_detail::In(m);
  f->length = sys_GetBe16(b + 12);
  f->record = sys_GetBe16(b + 14);
  f->bytes = b + LINK_SEND_AT;
  return true;
}
inline bool linkmsg_GetReport(const TaskMessage* m, uint16_t* record, uint8_t* code) {
  if (m->size < LINK_REPORT_BYTES) return false;
  const uint8_t* b = linkmsg_detail::In(m);
  *record = sys_GetBe16(b + 8);
  *code = b[10];
  return true;
}
