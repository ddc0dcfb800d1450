// Status messages of the device API, sending side: which status schemes and
// numbers the selected channel offers ("status-msg/v0"), one status message
// sent at a time ("status-msg/v0/messages/send": POST, then GET ?id=N to
// follow it), and the module's registration and PERS message hook, which it
// shares with the received status messages (status_received.h).
//
// The current sent record is persistent (NV record 22) and written whenever
// it reaches 2 (sent) or 4 (failed). Its states: 0 none -> POST -> 3 queued
// -> 1 sending -> 2 sent or 4 failed; a POST is refused (5.03) in 3 and 1.
// The call services take the request 0x1435 (type 8) and answer with
// results 0x1C3D, indications 0x1C0F and unit-service results 0x1C48; only
// replies whose byte 9 is the messaging port 6 count. On a trunked network
// the unit services send the call/message frame of type 8 when they take the
// request (3 -> 1), then the indication of the outcome (1 -> 2 or 4); an
// indication acts only while the record is sending. The unit-service reply
// 0x1C48 ends a queued or sending record: 0 (acknowledged or sent) sets 2,
// any other value 4. The unit services refuse a request they cannot take
// (busy, not allowed) with that reply alone, before any frame, and off a
// trunked system the call services send the status as a data request and
// answer with the reply alone; without it the record would stay queued for
// good.
//
// StatusRecord on flash and in the received image (40 bytes, big-endian):
//   off size field
//     0   4  id
//     4   4  state (MessageState)
//     8  16  identity text, at most 14 characters, terminated
//    24   4  call type (sent 0; received 1 unit, 2 group)
//    28   4  number (sent: own unit id; received: the sender's)
//    32   1  status number
//    33   1  zero
//    34   2  channel
//    36   4  scheme (StatusScheme, 8 none)
// Example: id 1, state 2, "1234", type 0, number 1001, status 5, channel 0,
// scheme 0 is 00000001 00000002 "1234" + 12 zero bytes 00000000 000003E9 05
// 00 0000 00000000.
//
// Message 0x1435 sent to PERS (32 bytes, heap, big-endian): +8 this node,
// +9 port 6, +12 u32 type 8, +16 u16 channel, +20 u32 destination number,
// +24 group flag, +26 u16 status number, +28 u16 0.
//
// PERS task only: handlers, the hook and the updates it posts run one at a
// time; the hook copies each message it follows into a deferred call.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/uimmi_engine.h"
#include "pers/core/service_result.h"
#include "device_api.pb.h"
#include "device_api/coap/coap_message.h"
#include "device_api/resources/messaging_address.h"

// MessageState, shared with the text messages.
enum MessageState : uint32_t {
  MSG_STATE_NONE = 0,
  MSG_STATE_SENDING = 1,
  MSG_STATE_SENT = 2,
  MSG_STATE_QUEUED = 3,
  MSG_STATE_FAILED = 4,
  MSG_STATE_RECEIVED = 5,
};

constexpr uint32_t API_STATUS_RECORD_BYTES = 40;
constexpr uint16_t API_NV_STATUS_SENT = 22;
constexpr uint32_t API_STATUS_IDENTITY_SIZE = 16;
constexpr uint32_t API_STATUS_REFERENCE_MOD = 255;  // a result's reference is the id modulo 255

constexpr char API_STATUS_CAPS_PATH[] = "status-msg/v0";
constexpr char API_STATUS_SEND_PATH[] = "status-msg/v0/messages/send";

// PERS messages of the module.
enum : uint16_t {
  API_MSG_CALL_REQUEST = 0x1435,
  API_MSG_INDICATION = 0x1C0F,
  API_MSG_CALL_FRAME = MSG_ID_CALL_FRAME,
  API_MSG_REQUEST_RESULT = 0x1C3D,
  API_MSG_MESSAGE_REPORT = 0x1C48,  // layout: pers/core/service_result.h
  API_MSG_STATUS_RECEIVED = 0x1D5E,
};
constexpr uint16_t API_CALL_REQUEST_BYTES = 32;
constexpr uint32_t API_CALL_TYPE_STATUS = 8;

// Error lines (the places of each handler).
enum : long {
  API_STATUS_LINE_CAPS_SIZING = 201,
  API_STATUS_LINE_CAPS_ENCODING = 202,
  API_STATUS_LINE_CAPS_PAYLOAD = 203,
  API_STATUS_LINE_RANGE_SIZING = 211,
  API_STATUS_LINE_RANGE_ENCODING = 212,
  API_STATUS_LINE_RANGE_PAYLOAD = 213,
  API_STATUS_LINE_BUSY = 221,
  API_STATUS_LINE_PREP = 222,
  API_STATUS_LINE_LOCATION = 223,
  API_STATUS_LINE_NO_ID = 231,
  API_STATUS_LINE_MISMATCH = 232,
  API_STATUS_LINE_SIZING = 233,
  API_STATUS_LINE_ENCODING = 234,
  API_STATUS_LINE_PAYLOAD = 235,
};

// First words of the module's fatal stops.
enum : uint32_t {
  API_STATUS_FATAL_REGISTERED = 15190,   // a second registration
  API_STATUS_FATAL_NO_RESOURCE = 15191,  // a resource could not be made (which)
  API_STATUS_FATAL_ENTRY = 15192,        // a handler before the service, or another method (code)
};

// One status message, sent or received (the layout above).
struct StatusRecord {
  uint32_t id;
  uint32_t state;
  char identity[API_STATUS_IDENTITY_SIZE];
  uint32_t call_type;
  uint32_t number;
  uint8_t status;
  uint16_t channel;
  uint32_t scheme;
};

void api_StatusRecordEncode(const StatusRecord* record, uint8_t* out);  // 40 bytes
void api_StatusRecordDecode(const uint8_t* in, StatusRecord* record);   // 40 bytes; the text bounded

// The texts of one pb_Address of a status record, kept until encoding.
struct StatusAddressTexts {
  char alias[API_ALIAS_SIZE];
  char uri[API_STATUS_ADDRESS_SIZE];
  char* alias_text;  // the call-backs' arguments
  char* uri_text;    // null: no URI
};
// Category, the alias (sent also when empty) and one URI of
// api_StatusAddressText(alias, scheme) (none above scheme 7).
void api_StatusAddressToPb(pb_Address* out, StatusAddressTexts* texts, uint32_t category, const char* alias,
                           uint32_t scheme);
// pb_Address category of a record: schemes 0, 2 unit; 1, 3 group; else the
// call type when 1 or 2, else 0.
uint32_t api_StatusCategory(const StatusRecord* record);
// The unit scheme of a group scheme (p25-group -> p25-unit, dmr-group ->
// dmr-unit); any other scheme itself. The own or sending party's scheme.
uint32_t api_StatusUnitScheme(uint32_t scheme);

// Registration (from api_Start): the four resources, the current record
// from NV record 22, the received store.
void api_RegisterStatusMsg();
// Every PERS message the pre-filter did not consume: 0x1C0F, 0x1C13,
// 0x1C3D, 0x1C48 and 0x1D5E are copied into deferred calls; none changed.
void api_StatusMsgOnPersMessage(TaskMessage* m);

int HandleStatusMessageCapabilities(const CoapMessage* request, CoapMessage* response);
int HandleSendStatusMessage(const CoapMessage* request, CoapMessage* response);
int GetStatusMessageCapabilities(const CoapMessage* request, CoapMessage* response);
int GetStatusSchemeCapabilities(const CoapMessage* request, CoapMessage* response);
int ProcessSendStatusMessageRequest(const CoapMessage* request, CoapMessage* response, uint16_t channel);
int GetSendStatusMessageDetails(const CoapMessage* request, CoapMessage* response);

// The updates the hook posts (each gets the copied message bytes).
void api_StatusSendOnFrame(const uint8_t* message);       // 0x1C13, 636 bytes
void api_StatusSendOnResult(const uint8_t* message);      // 0x1C3D, 20 bytes
void api_StatusSendOnIndication(const uint8_t* message);  // 0x1C0F, 32 bytes
void api_StatusSendOnUnitResult(const uint8_t* message);  // 0x1C48, 116 bytes
// Writes the current record to NV record 22 (when a session is granted).
void api_StatusSendPersist();

// ---- Test support ----------------------------------------------------------------------

StatusRecord api_StatusSendView();
