// Received status messages of the device API: the last ten kept in a store
// (oldest first; ids continue from the newest stored one, 0 on an empty
// store), persisted in NV record 23 at every change, and offered through two
// observable resources: "status-msg/v0/messages/received" (the id list, or
// with ?id=N one message) and ".../received/latest" (the newest id). It
// shares the registration and hook of status_send.h.
//
// NV record 23 (404 bytes): +0 count (0..10), +1..3 zero, +4 ten 40-byte
// StatusRecords (status_send.h) in store order, unused slots zero. A count
// above 10 read from flash loads ten records and is logged.
//
// Message 0x1D5E (56 bytes, big-endian) as read: +12 status number, +13 the
// sender's number as decimal text (15 bytes) with its length in the low byte
// of the u16 at +28 (at most 15 taken), +30 destination text (15 bytes, at
// most 14 characters), +48 u32 call type, +52 u16 channel.
//
// Ownership: the store holds heap copies of its records and frees the one it
// drops. PERS task only.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_message.h"
#include "device_api/coap/coap_observe.h"
#include "device_api/resources/status_send.h"

constexpr uint16_t API_NV_STATUS_RECEIVED = 23;
constexpr uint32_t API_STATUS_STORE_MAX = 10;
constexpr uint32_t API_STATUS_IMAGE_BYTES = 4 + API_STATUS_STORE_MAX * API_STATUS_RECORD_BYTES;  // 404
constexpr uint16_t API_STATUS_RECEIVED_BYTES = 56;

constexpr char API_STATUS_RECEIVED_PATH[] = "status-msg/v0/messages/received";
constexpr char API_STATUS_LATEST_PATH[] = "status-msg/v0/messages/received/latest";

enum : long {
  API_STATUS_LINE_NOT_FOUND = 241,
  API_STATUS_LINE_LIST = 242,
  API_STATUS_LINE_LIST_PAYLOAD = 243,
  API_STATUS_LINE_INFO_SIZING = 244,
  API_STATUS_LINE_INFO_ENCODING = 245,
  API_STATUS_LINE_INFO_PAYLOAD = 246,
};

enum : uint32_t {
  API_LOG_STATUS_IMAGE_COUNT = 15195,  // NV record 23 held a count above 10 (count, 0)
  API_LOG_STATUS_CHANGED = 15196,      // a notification could not be started (result, which)
};

// Creates the two resources (from api_RegisterStatusMsg).
void api_RegisterStatusReceived();
// The store refilled from NV record 23.
void api_StatusStoreStart();
// A 0x1D5E copy (56 bytes): stored, persisted, observers told.
void api_StatusReceivedOnMessage(const uint8_t* message);

int HandleGetStatusMessagesReceived(const CoapMessage* request, CoapMessage* response);
int HandleGetLatestStatusMessagesReceived(const CoapMessage* request, CoapMessage* response);
int api_StatusReceivedNotify(const CoapObserver* observer, CoapMessage* response);
int api_StatusLatestNotify(const CoapObserver* observer, CoapMessage* response);
int GetListOfStoredReceivedStatusMessagesId(const CoapMessage* request, CoapMessage* response);
int GetLatestStatusMessageReceivedId(const CoapMessage* request, CoapMessage* response);
int GetStatusMessageInfoById(const CoapMessage* request, CoapMessage* response, uint32_t id);

// ---- Test support ----------------------------------------------------------------------

// The stored ids, oldest first.
MessageIdList api_StatusStoreIds();
