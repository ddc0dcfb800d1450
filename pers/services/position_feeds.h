// Position feeds: the user interface's position display (a fix once a
// second while the feed is on) and the serial command protocol's one-shot
// position reports (a BCD report or the NMEA text), both served through the
// GPS module's single fix listener (pers_FixListener).
//
// Messages (offsets from the message start, big-endian):
//   0x2406  16 copy  +8 byte, +12 u32 kind: ask the GPS module for a fix now
//   0x2C38  32 copy  +8 u16 report size, +10 the report (17 or 21; 3 when
//                    the fix is not reportable)
//   0x2C39  copy     the NMEA output text as a text delivery of sentences
//                    (messages/pers.h; an empty text when there is none)
//   0x2C3A  event    a position request while one is pending
//   0x1C75  92 heap  address (node, 2, node, 2); +12 1 for the first feed
//                    message since the feed went on; +13 periodMark;
//                    +16..+79 the fix from status to satellitesLatest, each
//                    field big-endian at its offset from status (status at
//                    16, hour 20, latDegrees 26, latHemisphere 32, ...,
//                    satellitesLatest 74); +80 u32 1 when kind is 5;
//                    +84 hasRmc; +85 hasGga; +88 u32 seconds since
//                    receivedMs (saturated)
//   0x1C74  20 heap  address (node, 2, node, 2); +12 u32 code; +16 byte value
// Kinds of a fix request: 0 display feed, 1 short BCD report, 2 NMEA text,
// 4 extended BCD report; others produce nothing. PERS task only, apart from
// pers_FixListener (the GPS module's context: it posts).
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "core/msg_forms.h"
#include "location/gps_listeners.h"

constexpr uint16_t PERS_MSG_FIX_REQUEST = 0x2406;
constexpr uint16_t PERS_MSG_POSITION_REPORT = 0x2C38;
constexpr uint16_t PERS_EVT_POSITION_BUSY = 0x2C3A;
constexpr uint16_t PERS_MSG_POSITION_FEED = 0x1C75;
constexpr uint16_t PERS_MSG_POSITION_FEED_OFF = 0x1C74;
// The fix requests and the reports, one definition for the builders here and
// their handlers (the hub, the position feed control, the serial command
// port's rows, the screens). 0x2406 and 0x2820 share one layout.
constexpr uint16_t PERS_FIX_REQUEST_BYTES = 16;
constexpr uint32_t PERS_FIX_REQUEST_AT_BYTE = 8;   // u8
constexpr uint32_t PERS_FIX_REQUEST_AT_KIND = 12;  // u32
static_assert(PERS_FIX_REQUEST_AT_BYTE == sizeof(TaskMessage) && PERS_FIX_REQUEST_AT_KIND + 4 == PERS_FIX_REQUEST_BYTES);
constexpr uint16_t PERS_POSITION_REPORT_BYTES = 32;  // 0x2C38
constexpr uint32_t PERS_POSITION_AT_LENGTH = 8;      // u16 the report's size
constexpr uint32_t PERS_POSITION_AT_BYTES = 10;      // the report (at most 22 bytes)
static_assert(PERS_POSITION_AT_BYTES + 22 == PERS_POSITION_REPORT_BYTES);
constexpr uint16_t PERS_FEED_OFF_BYTES = 20;         // 0x1C74, the addressed form
constexpr uint32_t PERS_FEED_OFF_AT_CODE = 12;       // u32
constexpr uint32_t PERS_FEED_OFF_AT_VALUE = 16;      // u8
static_assert(PERS_FEED_OFF_AT_CODE == MSG_ADDRESSED_AT_BODY && PERS_FEED_OFF_AT_VALUE + 4 == PERS_FEED_OFF_BYTES);

enum : uint32_t {
  FIX_KIND_FEED = 0,
  FIX_KIND_SHORT_REPORT = 1,
  FIX_KIND_NMEA = 2,
  FIX_KIND_EXTENDED_REPORT = 4,
};

void pers_PositionFeedSet(uint8_t on);
void pers_PositionFeedRequest(TaskMessage* m);  // 0x1C73
void pers_PositionFeedToggle();
void pers_PositionFeedControl(TaskMessage* m);  // 0x2820
// The fix listener: posts pers_FixListenerRun with a copy of the record.
void pers_FixListener(const GpsFixListenerRecord* record);
void pers_FixListenerRun(const GpsFixListenerRecord* record);
void pers_PositionFeedSendOff(uint32_t code, uint8_t value);

enum : uint32_t {
  PERS_LOG_POSITION_FEED_CODE = 9350,  // 0x1C73 with a code other than 0 (code, 0)
  PERS_LOG_POSITION_SHORT = 9351,      // 0x1C73 / 0x2820 shorter than read (id, size)
};

// Test support.
bool pers_PositionFeedOn();
void pers_PositionFeedsTestReset();
