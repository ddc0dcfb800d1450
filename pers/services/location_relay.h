// Location request relay: requests about location arriving on the PERS task
// (user interface, location reporting, serial command protocol) go to the
// three hooks the location module registers; availability and the location
// mode are answered here; received NMEA sentences go on to the serial
// command protocol.
//
// Messages (offsets from the message start, big-endian):
//   0x1CFD  32       +8 node, +9 requester port, +10 node, +11 port; +12 u32
//                    kind (1 query, 3 availability, 4 set mode); +16 u32 value
//   0x1430  as sent  +8 u32 kind, +12 u32 sub, +16 u32 value; a kind-1
//                    request record starts at +16
//   0x1CFF  36 heap  +8 node, +9 port, +10 node, +11 local port; +12 u32 code;
//                    +16 value; +17 text length; +18 up to 14 characters
//   0x1CBD  32 copy  address (4, 2, node, 2); +12 text length; +13 up to 14
//                    characters; +28 u32 5
//   0x2C41  text length + 53, heap: +8 the 40-byte source record; +48 value;
//                    +49 0; +50 the text (at most 127 characters) and its NUL
// Reply codes of 0x1CFF: 0 no query hook; 1 / 0 query answered yes / no;
// 3 availability; 4 request failed, 5 succeeded; 10 an alias follows.
//
// Mode: 0 not set, 1, 2. Its default is field 0x12D02 of the tracked
// network's location profile (0 when the network has none), read again only
// when the tracked network changes. PERS task only.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

constexpr uint16_t PERS_MSG_LOCATION_REQUEST = MSG_ID_LOCATION_REQUEST;  // layout: messages/pers.h
constexpr uint16_t PERS_MSG_LOCATION_COMMAND = 0x1430;
constexpr uint16_t PERS_MSG_LOCATION_REPLY = 0x1CFF;
constexpr uint16_t PERS_MSG_LOCATION_ALIAS = 0x1CBD;
constexpr uint16_t PERS_MSG_NMEA_FORWARD = 0x2C41;
constexpr uint32_t PERS_LOCATION_COMMAND_BLOCK = 568;
constexpr uint32_t PERS_NMEA_SOURCE_BYTES = 40;
constexpr uint32_t PERS_NMEA_TEXT_MAX = 127;
// 0x2C41's fields, one definition for the builder here and its readers (the
// tracked units' text notice, the serial command port's text delivery, which
// reads the source record's first word as the identifier and its word at 36
// as the kind): the text's length + PERS_NMEA_FORWARD_AT_TEXT + 3 bytes.
constexpr uint32_t PERS_NMEA_FORWARD_AT_SOURCE = 8;
constexpr uint32_t PERS_NMEA_FORWARD_AT_VALUE = 48;  // u8
constexpr uint32_t PERS_NMEA_FORWARD_AT_FLAG = 49;   // u8 0
constexpr uint32_t PERS_NMEA_FORWARD_AT_TEXT = 50;   // the text and its NUL
constexpr uint32_t PERS_NMEA_FORWARD_MIN = PERS_NMEA_FORWARD_AT_TEXT + 3;  // an empty text
static_assert(PERS_NMEA_FORWARD_AT_SOURCE + PERS_NMEA_SOURCE_BYTES == PERS_NMEA_FORWARD_AT_VALUE &&
              PERS_NMEA_FORWARD_AT_FLAG + 1 == PERS_NMEA_FORWARD_AT_TEXT);
// The serial command port reads 0x2C41 and the position text 0x2C39 alike.
static_assert(PERS_NMEA_FORWARD_AT_SOURCE == POSITION_TEXT_AT_IDENTIFIER &&
              PERS_NMEA_FORWARD_AT_SOURCE + 36 == POSITION_TEXT_AT_KIND &&
              PERS_NMEA_FORWARD_AT_VALUE == POSITION_TEXT_AT_VALUE && PERS_NMEA_FORWARD_AT_FLAG == POSITION_TEXT_AT_FLAG &&
              PERS_NMEA_FORWARD_AT_TEXT == POSITION_TEXT_AT_TEXT && PERS_NMEA_FORWARD_MIN == POSITION_TEXT_BYTES);

// Result call-backs get a record whose first byte is the result.
using LocationQueryDoneFn = void (*)(const uint8_t* result, uint8_t port);
using LocationRequestDoneFn = void (*)(const uint8_t* result);
using LocationQueryHook = void (*)(uint32_t value, uint8_t port, LocationQueryDoneFn done);
using LocationRequestHook = void (*)(const uint8_t* request, LocationRequestDoneFn done);
using LocationStopHook = void (*)(uint32_t value, uint32_t zero);

void pers_SetLocationQueryHook(LocationQueryHook fn);
void pers_SetLocationRequestHook(LocationRequestHook fn);
void pers_SetLocationStopHook(LocationStopHook fn);
// Sends 0x1CFD (value 0) from the local node to the PERS task.
void pers_LocationRequestPost(uint32_t kind, uint8_t port);
// Posts pers_LocationRequestRelay1430 with a 568-byte block (the three
// words first, big-endian).
void pers_LocationCommandPost(uint32_t kind, uint32_t sub, uint32_t value);
void pers_LocationRequestRelay(TaskMessage* m);  // 0x1CFD
// body: the message after its 8-byte head (or the posted block); size its bytes.
void pers_LocationRequestRelay1430(const uint8_t* body, uint32_t size);
void pers_LocationQueryDone(const uint8_t* result, uint8_t port);
void pers_LocationRequestDone(const uint8_t* result);
uint8_t pers_LocationAvailable();
void pers_LocationModeRefresh();
// source: the 40-byte record (stays the caller's); text may be null.
void pers_NmeaSentenceForward(const uint8_t* source, const char* text, uint8_t value);

enum : uint32_t {
  PERS_LOG_LOCATION_SHORT = 9360,  // 0x1CFD / 0x1430 shorter than read (id, size)
};

// Test support.
uint32_t pers_LocationMode();
void pers_LocationRelayTestReset();
