// Received text messages of the device API: the last ten kept (oldest first)
// with the latest record and a received count (0..10), persisted in the
// text image of text_send.h, and offered through two observable resources:
// "text-msg/v0/messages/received" (the id list, or with ?id=N one message)
// and ".../received/latest" (the latest id, an empty list before any). Ids
// continue from the latest record (1 when there is none).
//
// Message 0x1D5C is the stored messages' view report (388 bytes,
// big-endian, calls/arbiter/message_lists.h); read: +12 u32 kind (only 0,
// a message just received, is stored), +24 u32 call type (2 group, else
// unit), +28 u16 text length and +30 the text (at most 160 taken), +192 u8
// length and +193 the sender text (at most 14 taken), +382 u16 channel.
// Every text stops at its length, its field's end or its first zero. The
// report names no destination: the record's stays empty (shown as "self").
//
// Scheme of a record by the channel's service scheme: 3 (P25) p25-group
// (call type 2) or p25-unit; 4 and 10 dmr-group or dmr-unit; 5 mpt-1327;
// 6 mpt-1343; 7 nokia-ann; 8 dmr-tier3; any other analog-unit. The sender's
// scheme is the unit form of a group scheme.
//
// Ownership: the store holds heap copies and frees the one it drops. PERS
// task only.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/text_send.h"

constexpr uint16_t API_TEXT_RECEIVED_BYTES = 388;
constexpr char API_TEXT_RECEIVED_PATH[] = "text-msg/v0/messages/received";
constexpr char API_TEXT_LATEST_PATH[] = "text-msg/v0/messages/received/latest";

enum : long {
  API_TEXT_LINE_LIST = 341,
  API_TEXT_LINE_LIST_PAYLOAD = 342,
  API_TEXT_LINE_NOT_FOUND = 343,
  API_TEXT_LINE_DETAILS = 344,
  API_TEXT_LINE_DETAILS_PAYLOAD = 345,
};

enum : uint32_t {
  API_LOG_TEXT_CHANGED = 15202,  // a notification could not be started (result, which)
};

// Creates the two resources and the store (from api_RegisterTextMsg).
void api_RegisterTextReceived();
// A 0x1D5C copy (388 bytes).
void api_TextReceivedOnMessage(const uint8_t* message);

// The store, for the image: its records oldest first.
uint32_t api_TextStoreCount();
const TextRecord* api_TextStoreAt(uint32_t index);
// Appends a record read from the image; the latest record and the count follow it.
void api_TextStoreRestore(const TextRecord* record);

int api_HandleTextReceivedGet(const CoapMessage* request, CoapMessage* response);
int api_HandleTextLatestGet(const CoapMessage* request, CoapMessage* response);
int api_TextReceivedNotify(const CoapObserver* observer, CoapMessage* response);
int api_TextLatestNotify(const CoapObserver* observer, CoapMessage* response);
int GetTextMessagesReceived(const CoapMessage* request, CoapMessage* response);
int GetReceivedMessageList(const CoapMessage* request, CoapMessage* response);
int GetLatestTextMessageReceived(const CoapMessage* request, CoapMessage* response);
int GetReceivedMessageDetails(const CoapMessage* request, CoapMessage* response, const uint8_t* value,
                              uint16_t length);

