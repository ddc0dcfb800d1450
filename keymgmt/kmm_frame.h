// The frame of every key management message, on every transport, and the
// header record of the message being handled and of the one being built.
//
// Frame, big-endian:
//   OFFSET  SIZE        FIELD
//     0     1           message id
//     1     2           message length: the bytes behind this field, MAC
//                       trailer included (frame = length + 3)
//     3     1           format: 0xC0 response kind (0x00 none, 0x40 delayed,
//                       0x80 immediate, 0xC0 as 0x00), 0x30 MN type (none,
//                       8, 16, 32 bits), 0x0C MAC type, 0x03 written 0
//     4     3           destination RSI
//     7     3           source RSI
//    10     0/1/2/4     message number, by the MN type
//     ...               body, then the MAC trailer when the MAC type is not 0
// The format fields are used masked in place, never shifted. Example: the
// answer header to a message 12 from the facility, the radio's RSI 7654321:
//   0C DE AD 00 98 96 7F 74 CB B1   (length 0xDEAD until the engine fills it)
//
// The parser never reads past the message length: a length that does not
// cover the format byte, both RSIs and the message number is rejected. A
// rejected header leaves the fields read so far in the record. PERS task
// only; the record belongs to the engine's one exchange.
#pragma once

#include <cstdint>

#include "core/byte_stream.h"

constexpr uint16_t KMM_LENGTH_PLACEHOLDER = 0xDEAD;
constexpr uint16_t KMM_MIN_FRAME = 7;

enum : uint32_t {
  KMM_LOG_FRAME_SHORT = 14150,  // a short read or write of a header field, or no stream
};

struct KmmHeader {
  uint32_t rxSourceRsi;       // also the destination of every header written
  uint32_t rxDestinationRsi;
  uint8_t rxMessageId;
  uint32_t rxMessageNumber;   // 0 without a number
  uint8_t rxMessageFormat;
  uint16_t rxMessageLength;
  uint8_t txMessageId;
  uint8_t txMessageFormat;
};

// Reads and checks the header at the stream's read position; true leaves the
// read position at the body.
bool kmm_ParseHeader(ByteStream* stream);
// Appends the header of message_id to the (empty) stream; request_response
// asks for an immediate answer (message 12 only).
void kmm_WriteResponseHeader(ByteStream* stream, uint8_t message_id, bool request_response);

uint8_t kmm_RxMessageId();
uint8_t kmm_TxMessageId();
uint8_t kmm_RxResponseKind();
uint8_t kmm_TxResponseKind();
uint32_t kmm_RxMessageNumber();
uint8_t kmm_RxMnType();
uint8_t kmm_RxMessageFormat();
uint8_t kmm_TxMnType();
uint8_t kmm_RxMacType();
uint8_t kmm_TxMacType();
uint16_t kmm_RxFrameLength();
uint32_t kmm_RxDestinationRsi();
void kmm_SetRxSourceRsi(uint32_t rsi);
uint32_t kmm_RxSourceRsi();

// Test support: the record as it stands, and zeroed.
const KmmHeader& kmm_HeaderTestGet();
void kmm_HeaderTestReset();
