// OTAP PDUs: the payload of one UDP datagram of the bearer, either a
// datagram (bit 7 of byte 0 set: addressed commands and responses) or a
// broadcast PDU (bit 7 clear: transfer control and file data blocks). All
// fields big-endian; bit 7 is a byte's most significant bit.
//
// Datagram:
//   OFFSET SIZE  FIELD
//   0      1     bit 7: 1; bits 6-5: 0 (else invalid); bits 4-0: type 1..14
//   1      1     bit 7: 0; bits 6-5: checksum kind (0 none, 1 CRC-16 trailer,
//                else invalid); bits 4-1: time exponent e (2^e - 1 s);
//                bit 0: R, a response is requested
//   2      1     bits 7-6: 0; bits 5-0: Ns
//   3      3     T, the destination: a radio's entity identifier, 0 server
//   6      n     payload of the type (offsets below from byte 0)
//   6+n    2     kind 1 only: CRC-16/GSM (sys_Crc16) over all bytes before
//   REGISTER_COMMAND 6-8 entity identifier, 9 zero; REGISTER_RESPONSE 6 bit
//   0 registered; ACTIVATE/ROLLBACK_COMMAND 6-9 SUFI, 10 type; GET_FILE 6-9
//   SUFI; PUT_FILE 6-9 SUFI, 10 bit 7 manifest, 10 bits 6-0 + 11 bits 7-4
//   block size (11 bits), 11 bits 3-0 + 12-13 block count (20 bits);
//   QUERY_STATUS_RESPONSE 6-9 SUFI in force, 10-13 last SUFI answered, 14
//   its result; ACTIVATE/ROLLBACK_RESPONSE 6-9 SUFI, 10 result.
// Example: REGISTER_COMMAND of entity 0x123456, Ns 5, R, time 0, no checksum:
//   81 01 05 00 00 00 12 34 56 00
//
// Broadcast control PDU:
//   0      1     bits 7-5: 0; bit 4: 1 (control); bits 3-0: 1 hole list,
//                2 done, 3 abort
//   1      4     SUFI of the transfer
//   5      5k    hole list: entries {first block 20 bits, last block 20 bits}
//   5      3     done, abort: address of the reporting entity
//   8      1     abort: reason
// Example: the hole (0x12345, 0x6789A) is the entry 12 34 56 78 9A.
//
// Broadcast data PDU:
//   0      3     bits 7-5 of byte 0: 0; bit 4: 0 (data); block number, 20
//                bits (bits 19..16 in bits 3-0 of byte 0)
//   3      4     SUFI of the transfer
//   7      n     block data, at most the largest payload - 7
// Example: block 0xABCDE of SUFI 1 starts 0A BC DE 00 00 00 01.
//
// Received bytes: otap_DatagramParse and otap_BroadcastParse refuse what is
// shorter than its type's fixed part, so every accessor of a parsed PDU of
// the right kind reads inside the buffer; each accessor still checks the
// length it reads and answers 0 (logged) on a short or foreign PDU.
//
// Ownership: a Datagram or Broadcast owns its PduBuffer and is freed with
// otap_DatagramFree / otap_BroadcastFree; parsing works on a copy, so the
// received buffer stays the caller's. Everything runs on FS_CLIENT.
#pragma once

#include <cstdint>

#include "otap/transfer_map.h"
#include "otap/udp_bearer.h"

// Fault-log line codes (log_Error).
enum : uint32_t {
  OTAP_LOG_PDU_USE = 1447,        // a PDU call against the format (what, value), whats below
  OTAP_LOG_BROADCAST_USE = 1448,  // a broadcast accessor on a PDU of another kind or too short (byte 0, length)
};
// Whats of OTAP_LOG_PDU_USE.
enum : uint32_t {
  OTAP_PDU_USE_RESIZE_ZERO = 1,   // a resize to 0 bytes
  OTAP_PDU_USE_EMPTY = 2,         // the kind of an empty buffer asked
  OTAP_PDU_USE_TOO_BIG = 3,       // a must-fit datagram beyond the largest payload (length)
  OTAP_PDU_USE_BLOCK_SIZE = 4,    // a block size above 2047 (size)
  OTAP_PDU_USE_SEAL_KIND = 5,     // a seal with checksum kind 2 or 3 (kind)
  OTAP_PDU_USE_SHORT = 6,         // a datagram field past the end (offset)
  OTAP_PDU_USE_DATA_SHORT = 7,    // the data length of a PDU of 6 bytes or less (length)
  OTAP_PDU_USE_CONTROL = 8,       // a control PDU could not be made (0)
};

constexpr uint16_t OTAP_DATAGRAM_HEAD = 6;
constexpr uint16_t OTAP_DATA_HEAD = 7;
constexpr uint16_t OTAP_HOLE_ENTRY = 5;

enum OtapDatagramType : uint8_t {
  OTAP_INVALID_DATAGRAM = 0,
  OTAP_REGISTER_COMMAND = 1,
  OTAP_REGISTER_RESPONSE = 2,
  OTAP_ACTIVATE_COMMAND = 3,
  OTAP_GET_FILE_COMMAND = 4,
  OTAP_PUT_FILE_COMMAND = 5,
  OTAP_GET_DATA_COMMAND = 6,
  OTAP_SET_GROUP_MEMBERSHIP_COMMAND = 7,
  OTAP_QUERY_DEVICES_COMMAND = 8,
  OTAP_QUERY_DEVICES_RESPONSE = 9,
  OTAP_ROLLBACK_COMMAND = 10,
  OTAP_QUERY_STATUS_COMMAND = 11,
  OTAP_QUERY_STATUS_RESPONSE = 12,
  OTAP_ACTIVATE_RESPONSE = 13,
  OTAP_ROLLBACK_RESPONSE = 14,
  OTAP_DATAGRAM_TYPES = 15,
};

enum OtapControlType : uint8_t {
  OTAP_CONTROL_HOLES = 1,
  OTAP_CONTROL_DONE = 2,
  OTAP_CONTROL_ABORT = 3,
};

struct OtapDatagramInfo {
  const char* name;
  uint8_t min_payload;
  bool must_fit;  // must fit into one bearer datagram
};
const OtapDatagramInfo& otap_DatagramInfo(uint8_t type);  // types past 14 read as type 0

struct PduBuffer {
  uint8_t* data;  // sys_Malloc block of capacity bytes
  uint16_t length;
  uint16_t capacity;
};
struct Datagram {
  PduBuffer* pdu;
};
struct Broadcast {
  PduBuffer* pdu;
};

// ---- Buffers ------------------------------------------------------------------

// Zero-filled, length = capacity = n; null for 0 or n above the largest
// payload.
PduBuffer* otap_PduBufferCreate(uint16_t n);
PduBuffer* otap_PduBufferFromBytes(const uint8_t* bytes, uint16_t n);
PduBuffer* otap_PduBufferCopy(const PduBuffer* pdu);
// Keeps the content, grows the capacity when needed (new bytes zero) and
// sets the length; 0 is logged and changes nothing.
void otap_PduBufferResize(PduBuffer* pdu, uint16_t n);
void otap_PduBufferFree(PduBuffer* pdu);
uint8_t* otap_PduBufferData(const PduBuffer* pdu);
uint16_t otap_PduBufferLength(const PduBuffer* pdu);
uint32_t otap_PduBufferLiveCount();
bool otap_PduIsDatagram(const PduBuffer* pdu);  // an empty buffer is logged (false)

// ---- Datagrams ----------------------------------------------------------------

// 6 + minPayload zero bytes, byte 0 = 0x80 | type; a type outside 1..14 is
// fatal. A must-fit type that cannot fit is logged and made all the same.
Datagram* otap_DatagramCreate(uint8_t type);
// A checked copy of a received datagram, or null.
Datagram* otap_DatagramParse(const PduBuffer* pdu);
void otap_DatagramFree(Datagram* d);
const PduBuffer* otap_DatagramPdu(const Datagram* d);
uint16_t otap_MinDatagramSize();

uint8_t otap_DatagramType(const Datagram* d);
bool otap_DatagramValid(const Datagram* d);
uint8_t otap_DatagramNs(const Datagram* d);
void otap_DatagramSetNs(Datagram* d, uint8_t ns);
uint32_t otap_DatagramT(const Datagram* d);
void otap_DatagramSetT(Datagram* d, uint32_t t);
bool otap_DatagramR(const Datagram* d);
void otap_DatagramSetR(Datagram* d, bool r);
uint32_t otap_DatagramTime(const Datagram* d);  // 2^e - 1 seconds
void otap_DatagramSetTime(Datagram* d, uint32_t seconds);
uint8_t otap_DatagramTimeExponent(const Datagram* d);
uint8_t otap_DatagramChecksumKind(const Datagram* d);
// Resizes by the change of trailer length (2 for kind 1, else 0).
void otap_DatagramSetChecksumKind(Datagram* d, uint8_t kind);
uint16_t otap_DatagramPayloadLength(const Datagram* d);
void otap_DatagramSeal(Datagram* d);
void otap_DatagramResize(Datagram* d, uint16_t n);

// Payload fields at their offsets (see the table above).
void otap_DatagramSetEntity(Datagram* d, uint32_t entity);  // u24 at 6
bool otap_DatagramRegistered(const Datagram* d);            // bit 0 of byte 6
uint32_t otap_DatagramSufi(const Datagram* d);              // u32 at 6
void otap_DatagramSetSufi(Datagram* d, uint32_t sufi);
bool otap_DatagramManifest(const Datagram* d);  // bit 7 of byte 10
void otap_DatagramSetManifest(Datagram* d, bool manifest);
uint8_t otap_DatagramArgument(const Datagram* d);  // byte 10: activation/rollback type or result
void otap_DatagramSetArgument(Datagram* d, uint8_t value);
void otap_DatagramSetLastSufi(Datagram* d, uint32_t sufi);  // u32 at 10
void otap_DatagramSetLastResult(Datagram* d, uint8_t result);  // byte 14
uint32_t otap_DatagramBlockCount(const Datagram* d);  // 20 bits; setting 2^20 or more is fatal
void otap_DatagramSetBlockCount(Datagram* d, uint32_t blocks);
uint16_t otap_DatagramBlockSize(const Datagram* d);  // 11 bits; above 2047 logged, not set
void otap_DatagramSetBlockSize(Datagram* d, uint16_t size);

// "%s Ns=%u T=%06X %c %u s"; the length written.
uint16_t otap_DatagramDescribe(const Datagram* d, char* text, uint16_t size);

// ---- Broadcast PDUs -----------------------------------------------------------

Broadcast* otap_ControlCreate();  // 1 byte, 0x10
Broadcast* otap_DataCreate();     // room for the largest payload, length 1, byte 0 = 0
Broadcast* otap_BroadcastParse(const PduBuffer* pdu);
void otap_BroadcastFree(Broadcast* b);
const PduBuffer* otap_BroadcastPdu(const Broadcast* b);
bool otap_BroadcastIsControl(const Broadcast* b);

// Sets bits 3-0; types 1, 2, 3 resize to 5, 8, 9 bytes.
void otap_ControlSetType(Broadcast* b, uint8_t type);
uint8_t otap_ControlType(const Broadcast* b);
uint32_t otap_ControlSufi(const Broadcast* b);
void otap_ControlSetSufi(Broadcast* b, uint32_t sufi);
uint32_t otap_ControlAddress(const Broadcast* b);  // done, abort
void otap_ControlSetAddress(Broadcast* b, uint32_t address);
uint8_t otap_ControlReason(const Broadcast* b);  // abort
void otap_ControlSetReason(Broadcast* b, uint8_t reason);
// Writes holes up to the entry limit (largest payload - 5) / 5; the number
// of entries written. The holes stay the caller's.
uint16_t otap_HoleListWrite(Broadcast* b, const Hole* holes);
// The entries as a new list (the caller frees it), in PDU order.
Hole* otap_HoleListRead(const Broadcast* b);

uint32_t otap_DataBlock(const Broadcast* b);
void otap_DataSetBlock(Broadcast* b, uint32_t block);
uint32_t otap_DataSufi(const Broadcast* b);
void otap_DataSetSufi(Broadcast* b, uint32_t sufi);
uint8_t* otap_DataBytes(const Broadcast* b);  // byte 7; null on a PDU of 7 bytes or less
uint16_t otap_DataLength(const Broadcast* b);
void otap_DataSetLength(Broadcast* b, uint16_t n);  // min(n, max) + 7 bytes
uint16_t otap_DataMaxLength();

// Build the control PDU and queue it; 1 when queued.
uint8_t otap_SendDone(const OtapEndpoint* endpoint, uint32_t sufi, uint32_t address, void (*done)(uint8_t ok));
uint8_t otap_SendAbort(const OtapEndpoint* endpoint, uint32_t sufi, uint8_t reason, uint32_t address,
                       void (*done)(uint8_t ok));

uint16_t otap_ControlDescribe(const Broadcast* b, char* text, uint16_t size);
uint16_t otap_DataDescribe(const Broadcast* b, char* text, uint16_t size);
// Any PDU as the event log shows it: a datagram, a control or a data PDU.
uint16_t otap_PduDescribe(const PduBuffer* pdu, char* text, uint16_t size);
