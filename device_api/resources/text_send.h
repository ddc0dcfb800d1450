// Text messages of the device API, sending side: which dialling schemes and
// text lengths the radio offers ("text-msg/v0"), one text message sent at a
// time ("text-msg/v0/messages/send": POST, then GET ?id=N), the module state
// the radio reports through PERS messages, the persistent image (NV record
// 0) and the module's registration and hook, shared with the received texts
// (text_received.h).
//
// The outgoing record: 0 none -> POST -> 1 sending -> 2 sent (report 4,
// result 19) or 4 failed (report 3 "aborted" or 5, any result but 11 and
// 19). A POST is refused only in 1; a restart turns 1 into 4. Replies count
// only with the messaging port 6 in byte 9; the report 0x1C48 counts only
// with 1 at +12 (0 there is a unit-service result). The result 0x1C3D also
// answers the status module's and the dialler's requests on port 6: it counts
// only in state 1 and with this record's reference (id mod 255) at +12.
//
// TextRecord (216 bytes, big-endian, in the image):
//   off size field
//     0   4  id
//     4   4  state (MessageState)
//     8  15  destination identity, at most 14 characters, terminated
//    23  15  source identity, at most 14 characters, terminated
//    38 161  text, at most 160 characters, terminated
//   199   1  zero
//   200   4  encoding (1 ASCII, 0 other)
//   204   2  channel
//   206   2  zero
//   208   4  scheme (MessagingScheme, 0 none)
//   212   4  call type (received 1 unit, 2 group; outgoing 0)
// NV record 0 (2380 bytes): +0 count of received records (0..10), +1..3
// zero, +4 ten records in store order (unused zero), +2164 the outgoing
// record. A count above 10 read from flash loads ten records and is logged.
//
// Messages sent to PERS with sys_SendCopy (bytes 8/10 this node, 9/11 port 6):
//   0x1D54 text request (200): +12 u16 channel, +16 u32 kind (dmr-unit 3,
//     dmr-group 5, analog-unit 3), +20 u32 number (dmr: the identity, 0 above
//     10 digits), +24 u16 text length, +28 text (161, terminated); analog-unit
//     also +26 u16 destination length, +189 destination (at most 8, terminated).
//   0x1C3C dial request (172): +12 u16 0xFFFF, +16 u32 service code (mpt-1327
//     5, mpt-1343 6, nokia-ann 7, dmr-tier3 8, other 11), +20 reference = id
//     mod 255, +21 dial string length, +31 "*2*<text 118>*<identity 14>" (138).
//
// PERS task only; the hook copies the messages it follows into deferred calls.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/uimmi_engine.h"
#include "device_api/coap/coap_message.h"
#include "device_api/resources/messaging_address.h"
#include "device_api/resources/status_send.h"
#include "messages/pers.h"

constexpr uint32_t API_TEXT_RECORD_BYTES = 216;
constexpr uint32_t API_TEXT_IDENTITY_SIZE = 15;
constexpr uint32_t API_TEXT_SIZE = 161;
constexpr uint32_t API_TEXT_MAX = 160;
constexpr uint16_t API_NV_TEXT_IMAGE = 0;
constexpr uint32_t API_TEXT_STORE_MAX = 10;
constexpr uint32_t API_TEXT_IMAGE_BYTES = 2380;
constexpr uint32_t API_TEXT_IMAGE_OUTGOING = 4 + API_TEXT_STORE_MAX * API_TEXT_RECORD_BYTES;  // 2164
static_assert(API_TEXT_IMAGE_OUTGOING + API_TEXT_RECORD_BYTES == API_TEXT_IMAGE_BYTES);

constexpr char API_TEXT_CAPS_PATH[] = "text-msg/v0";
constexpr char API_TEXT_SEND_PATH[] = "text-msg/v0/messages/send";

enum : uint16_t {
  API_MSG_RADIO_INFO = MSG_ID_CONTEXT_REPORT,
  API_MSG_DIAL_REQUEST = 0x1C3C,
  API_MSG_SERVICE_LIST = 0x1C40,
  API_MSG_CHANNEL_STATUS = 0x1C84,
  API_MSG_TEXT_REQUEST = MSG_ID_CHANNEL_QUERY,  // layout: messages/pers.h
  API_MSG_TEXT_RECEIVED = MSG_ID_MESSAGE_VIEW,
};
constexpr uint16_t API_TEXT_REQUEST_BYTES = CHANNEL_QUERY_BYTES;
constexpr uint16_t API_DIAL_REQUEST_BYTES = 172;

enum : long {
  API_TEXT_LINE_CAPS = 301,
  API_TEXT_LINE_CAPS_PAYLOAD = 302,
  API_TEXT_LINE_UNKNOWN = 311,
  API_TEXT_LINE_RANGE = 312,
  API_TEXT_LINE_RANGE_PAYLOAD = 313,
  API_TEXT_LINE_BUSY = 321,
  API_TEXT_LINE_REQUEST = 322,
  API_TEXT_LINE_SCHEME = 323,
  API_TEXT_LINE_NO_ID = 331,
  API_TEXT_LINE_MISMATCH = 332,
  API_TEXT_LINE_ENCODING = 333,
  API_TEXT_LINE_PAYLOAD = 334,
};

enum : uint32_t {
  API_LOG_TEXT_IMAGE_COUNT = 15200,  // NV record 0 held a count above 10 (count, 0)
};

enum : uint32_t {
  API_TEXT_FATAL_REGISTERED = 15205,   // a second registration
  API_TEXT_FATAL_NO_RESOURCE = 15206,  // a resource could not be made (which)
  API_TEXT_FATAL_ENTRY = 15207,        // a handler before the service, or another method (code)
};

struct TextRecord {
  uint32_t id;
  uint32_t state;
  char destination[API_TEXT_IDENTITY_SIZE];
  char source[API_TEXT_IDENTITY_SIZE];
  char text[API_TEXT_SIZE];
  uint32_t encoding;
  uint16_t channel;
  uint32_t scheme;
  uint32_t call_type;
};

void api_TextRecordEncode(const TextRecord* record, uint8_t* out);  // 216 bytes
void api_TextRecordDecode(const uint8_t* in, TextRecord* record);   // 216 bytes; texts bounded

// The module state kept from PERS messages.
struct TextModuleState {
  uint16_t channel;
  char own_id[10];       // at most 8 characters
  uint8_t mode_flag;
  char own_address[15];  // at most 14 characters
  uint32_t max_length;   // 0..160
  uint32_t family;       // ServiceScheme
};

void api_RegisterTextMsg();
// Every PERS message the pre-filter did not consume: 0x1C18, 0x1C3D,
// 0x1C40, 0x1C48, 0x1C84 and 0x1D5C are copied into deferred calls.
void api_TextMsgOnPersMessage(TaskMessage* m);

int HandleTextMessageCapabilities(const CoapMessage* request, CoapMessage* response);
int HandleSendTextMessage(const CoapMessage* request, CoapMessage* response);
int GetDialSchemes(const CoapMessage* request, CoapMessage* response);
int GetSchemeCapabilities(const CoapMessage* request, CoapMessage* response);
int ProcessTextMessageRequest(const CoapMessage* request, CoapMessage* response);
int GetSendMessageDetails(const CoapMessage* request, CoapMessage* response);

// pb_TextMessage of a record with its two parties into a heap block; false
// (nothing kept) for an empty text or an address that cannot be written.
[[nodiscard]] bool api_TextMessageEncode(EncodedBuffer* out, const TextRecord* record,
                                         const MessagingAddress* destination, const MessagingAddress* source);
// An "id=" value: 1 to 10 decimal digits whose value fits 32 bits; false otherwise.
bool api_ParseMessageId(const uint8_t* value, uint16_t length, uint32_t* id);

void api_TextOnRadioInfo(const uint8_t* message);      // 0x1C18, 184 bytes
void api_TextOnChannelStatus(const uint8_t* message);  // 0x1C84, 32 bytes
void api_TextOnSchemeList(const uint8_t* message);     // 0x1C40, 104 bytes
void api_TextSendOnReport(const uint8_t* message);     // 0x1C48, 116 bytes
void api_TextSendOnResult(const uint8_t* message);     // 0x1C3D, 20 bytes
// Writes the image (received store and outgoing record) to NV record 0.
void api_TextStorePersist();
// Refills the received store and the outgoing record from NV record 0.
void api_TextStoreStart();

// ---- Test support ----------------------------------------------------------------------

TextRecord api_TextSendView();
TextModuleState api_TextModuleView();
