// The short data bridge: short data messages between the serial command port
// and the air. Outbound, a message (the serial "s" command, a PERS service's
// request through a short data call activity, or a prepared record) is packed
// into a frame of 16-bit words in the data modem buffer (the in-band data
// service's 600-byte buffer) and given to the channel's data transmit
// function; the bridge then waits, when the frame asks for it, for the far
// end's confirmation. Inbound, the in-band data service hands over received
// "s" frames, which wait in the data service's record buffers for the
// serial port's delivery. The bridge
// works only while the data path mode (codeplug field 0x10907) is set.
//
// Outbound frame (words, high byte first on the air):
//   word  high byte                  low byte
//   0     0x73 ('s')                 frame type (class x 32 + type)
//   1     payload length + 13        0
//   2     repeat count (low byte)    address character 0
//   3..5  address characters 1,3,5   address characters 2,4,6
//   6     address character 7        payload byte 0 (0 without payload)
//   7..   payload bytes 1,3,...      payload bytes 2,4,... (0 after an odd last byte)
// At most 293 payload words follow word 6 (the buffer's 300 words).
// Example: type 0, repeat 1, address "00000001", payload "AB":
//   7300 0F00 0130 3030 3030 3030 3141 4200
//
// Received frame (what the in-band data service accumulates): the same
// layout; its byte count is below 47. The length byte (word 1 high) gives
// the payload length: 8..12 byte - 8 (the payload follows byte 8), 13 and
// up byte - 13 (the payload follows the address, byte 13); below 8 the
// frame is dropped. A payload the frame does not carry completely arrives
// in continuation frames (a header word 0x73 | type, then payload words),
// appended up to the expected count; excess bytes are logged and dropped.
// The message built for the port is "s", two upper-case hex digits of the
// payload length, then the payload.
//
// Ownership: msg_ShortDataSend, msg_ShortDataCallPush and
// msg_ShortDataRequestPrepared copy what they keep (payload, address and
// record); the caller's buffers stay the caller's. A requester's operation
// table must outlive its request (constant tables); each of its call-backs is
// called only when non-null.
//
// PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "cp/upcalls.h"
#include "pers/services/data_jobs.h"
#include "pers/services/short_data.h"
#include "messages/pers.h"

constexpr uint16_t CALL_MSG_SHORT_DATA_TIMEOUT = MSG_ID_SHORT_DATA_TIMEOUT;  // the word: the start count
// 8 bytes to the PERS task: a received message waits in a record buffer
// (cp/network/received_records); the report translator sends report 30 and
// delivers it.
constexpr uint16_t CALL_EVENT_DATA_ARRIVED = 0x2C55;
constexpr uint32_t SD_HEADER_BYTES = 13;
constexpr uint32_t SD_PAYLOAD_MAX = 128;         // hex form and prepared records
constexpr uint32_t SD_BINARY_PAYLOAD_MAX = 32;   // binary form
constexpr uint32_t SD_BUFFER_PAYLOAD_WORDS = 293;
constexpr uint32_t SD_RX_COUNT_LIMIT = 47;       // a received frame's byte count is below this
constexpr uint32_t SD_REQUEST_COPY_MAX = 300;    // the session's copy of a request's data
constexpr uint32_t SD_STATUS_REFUSED = 0x40000;  // a refused send, to the session's end handling
constexpr uint32_t SD_ADDRESS_CHARS = 8;
constexpr uint32_t SD_STATUS_TEXT_CHARS = 8;
constexpr uint32_t SD_STATUS_TEXT_GUARD_MS = 1200;
constexpr uint32_t SD_PREPARED_HEAD = 24;  // the wire form of a ShortDataRecord ahead of its payload
constexpr uint32_t SD_SERIAL_REPORT = 29;  // short data confirmation: 0 not, 1 confirmed, 2 failed

// Transmit result flags (session slots 1 and 3).
enum : uint32_t {
  SD_TX_FAILED = 0x200000,
  SD_TX_NO_ANSWER = 0x20000,
  SD_TX_ALIAS = 0x10000,
};

enum ShortDataSessionState : uint32_t {
  SD_SESSION_OFF = 0,
  SD_SESSION_IDLE = 1,
  SD_SESSION_SENDING = 3,
  SD_SESSION_WAITING = 4,
};

// Log codes (log_Error aux words).
enum : uint32_t {
  CALL_LOG_SD_NO_TRANSMITTER = 7310,   // a send with no transmit function (length, kind)
  CALL_LOG_SD_RX_EXCESS = 7311,        // continuation bytes beyond the expected count (excess, expected)
  CALL_LOG_SD_RX_LENGTH = 7312,        // a received length byte below 8 (byte, count)
};

struct DataPathSettings {
  uint8_t mode;          // 0x10907
  uint8_t flagA;         // 0x10920: received frames go to the short data reply
  uint8_t flagB;         // 0x10921: default confirm byte
  uint8_t flagC;         // 0x1091D
  uint8_t flagD;         // 0x1091C
  uint8_t flagE;         // 0x1091F: received frames are announced to the channel service
  uint16_t timeX;        // 0x10908, x 100 ms
  uint16_t confirmWait;  // 0x10909, s
  char ownAddress[SD_ADDRESS_CHARS + 1];  // 0x10904, terminated
};

// The outbound message.
struct ShortDataRecord {
  uint32_t repeat;  // 1 when given as 0
  uint32_t length;  // payload bytes, 0..128
  const uint8_t* payload;
  const char* address;  // 8 characters, or null
  uint32_t kind;        // 0 plain, 1 and 2 confirmed, 3, 4, 5
  uint8_t frameType;
  uint8_t noAddress;
  uint8_t confirmA;
  uint8_t confirmB;
};

// The transmit descriptor handed to the channel's data transmit function.
struct ShortDataTxDescriptor {
  uint32_t flags;  // 0x2000 | (length + 13) << 1
  uint16_t* buffer;
  uint32_t repeat;  // repeat count x 20
  uint32_t serviceIndex;
  uint8_t confirm;
  uint8_t unconfirmed;
  uint8_t ackKind;
};
// The five session call-backs given with every transmission: slot 0 and 4
// nothing, 1 and 3 the transmit result flags, 2 the frame was transmitted.
struct ShortDataTxOps {
  void (*slot[5])(uint32_t value);
};
using ShortDataTransmitFn = void (*)(const ShortDataTxOps* ops, const ShortDataTxDescriptor* descriptor,
                                     uint32_t serviceKind, uint32_t sessionIndex, uint32_t kind2);

// ---- Settings and mode ----
void msg_DataPathInit();
void msg_DataPathModeApply(uint8_t mode);
void call_OnEvent0C13();
void call_OnEvent0C14();
uint8_t msg_DataPathFlagA();
uint8_t msg_DataPathFlagB();
uint8_t msg_DataPathConfirmByte2();  // cleared at start-up, never set
uint8_t msg_ShortDataFrameInBuffer();
uint8_t msg_ShortDataModemConfirm();
const DataPathSettings* msg_DataPathSettings();

// ---- Sending ----
// The serial "s" command: `count` the repeat count, `text` the payload of
// `length` bytes, `kind` the request kind; with bit 8 of `kind` set the text
// is the hex form "CTT" + hex payload (class digit, two type digits), else
// the binary form (an 8-byte address first when length >= 8). Returns 0 when
// the message was taken, the length when refused.
uint32_t msg_ShortDataSend(uint32_t count, uint32_t length, const uint8_t* text, uint32_t kind,
                           const DataJobProgressOps* ops);
// A PERS service's request as a short data call activity.
void msg_ShortDataCallPush(const ShortDataRequest* request, const DataJobProgressOps* ops);
// A prepared record in its wire form (24-byte head and the payload) with its
// head (8 bytes: u16 channel mode, u16 0, u32 time).
void msg_ShortDataRequestPrepared(const uint8_t* record, uint32_t length, const DataJobProgressOps* ops,
                                  const uint8_t* head, uint32_t headLength);
// The location data jobs' names of the two entries.
inline void call_SendDataRequest(const ShortDataRequest* request, const DataJobProgressOps* ops) {
  msg_ShortDataCallPush(request, ops);
}
inline void call_SendDataRequestEx(const uint8_t* request, uint32_t length, const DataJobProgressOps* ops,
                                   const uint8_t* channelRecord, uint32_t recordLength) {
  msg_ShortDataRequestPrepared(request, length, ops, channelRecord, recordLength);
}
// The transmit path's results: the result flags (session slots 1 and 3),
// the frame transmitted (slot 2), the far end's confirmation.
void msg_ShortDataTxDone(uint32_t flags);
void msg_ShortDataTxTransmitted();
void msg_ShortDataTxConfirmed();
void msg_ShortDataTimeout();
void call_OnRequest1411(const TaskMessage* m);
void msg_ShortDataTransmitterSet(ShortDataTransmitFn fn);

// ---- Receiving ----
// The received frame (count bytes from the frame's header word on); mode 2
// is a continuation. True when the message is complete.
bool msg_ShortDataReceive(uint32_t count, const uint8_t* frame, uint32_t mode);
// The in-band data service's intakes (msg_PacketAccumulate, ...) are
// declared where that service calls them: cp/upcalls.h.
// The size of the modem's preamble block (msg_PreambleBlock): the own
// address text (0x10904), zero-filled when shorter.
constexpr uint32_t MSG_PREAMBLE_BYTES = SD_ADDRESS_CHARS;
// A status text frame (count bytes, the words after the data words carry the
// check word); true when taken.
bool msg_ShortDataStatusText(uint32_t count, const uint16_t* words, uint32_t n);
const char* msg_ShortDataStatusTextGet();  // empty when none

// ---- The short data reply's data path steps ----
// Sends the reply value as a short data request of `type` (a call activity,
// as msg_ShortDataCallPush) to the address of the last received frame, on
// its channel: the payload is that address, then the value.
void msg_ShortDataReplySend(uint16_t value, uint32_t type);
// Clears the data path's hold (the reply's hold timer expired): the frame in
// the data modem buffer is given up, so later sends are taken again.
void msg_DataPathHoldClear();

// ---- Test support ----
// Sets flag A as the settings would.
void msg_DataPathTestFlagASet(uint8_t on);
// Sets the own address text as 0x10904 would (at most 8 characters; null:
// empty, as an unprogrammed field).
void msg_DataPathTestOwnAddressSet(const char* text);
struct ShortDataView {
  uint32_t state;
  uint8_t waiting;
  uint8_t restart;
  uint32_t requestKind;
  uint32_t timerMs;  // remaining, 0 when not running
  uint8_t rxClass, rxIndex;
  uint32_t rxExpected, rxHave;
  const char* message;  // the last "s" message built
  uint32_t messageLength;
  uint32_t longOverflows;  // long packets dropped for more bytes than their head gives
  uint32_t longRefused;    // long packets the location service refused
};
ShortDataView msg_ShortDataView();
// Sets the data path mode as the settings would (no mode is applied).
void msg_DataPathTestModeSet(uint8_t mode);
// The two request entries as their callers reach them: at start-up the
// bridge's own; a test of the callers may put its own pair here to see each
// request without a data call (null: the bridge's own again).
struct ShortDataEntries {
  void (*push)(const ShortDataRequest* request, const DataJobProgressOps* ops);
  void (*prepared)(const uint8_t* record, uint32_t length, const DataJobProgressOps* ops, const uint8_t* head,
                   uint32_t headLength);
};
void msg_ShortDataEntriesTestSet(const ShortDataEntries* entries);
void msg_ShortDataTestReset();
