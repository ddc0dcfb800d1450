// Builders of the location protocol messages the radio sends. Each returns a
// new document (XML version "1.0", elements in no namespace, in the order
// the built-in schema gives, so that it EXI-encodes) owned by the caller,
// who frees it with xmlFreeDoc (the location protocol service hands it to
// its send, which frees it). A builder that cannot create an element stops
// the radio: allocation failure is the only way there.
//
// Text forms:
//   request-id   lower-case hex with an even digit count: 0 "00", 0xa12 "0a12"
//   suaddr       suaddr-type "APCO"; the 56-bit identity WACN(20) System(12)
//                unit(24) of the current network in lower-case hex, even
//                digit count (off trunked networks WACN and System are 0:
//                unit 1 gives "01")
//   application  application-id in lower-case hex (REG "524547", DEREG
//                "4445524547"); text "41"
//   result       result-code in decimal, no text
//   times        "%Y-%m-%dT%H:%M:%S" (UTC)
//   lat, long    degrees, "%.8f", negative south and west
//   speed-hor    m/s: (knots x 10 + tenths) x 0.0514444, rounded to single
//                precision, "%.1f" (10.5 knots "5.4")
//   heading-hor  (course x 10 + tenths) x 0.05, same rounding (359.9 "179.9")
// For a negative whole part the tenths are subtracted.
#pragma once

#include <libxml/tree.h>

#include <cstdint>

#include "drivers/upcalls.h"  // GpsFix

constexpr uint64_t LOC_APPLICATION_REG = 0x524547;        // "REG"
constexpr uint64_t LOC_APPLICATION_DEREG = 0x4445524547;  // "DEREG"
constexpr uint32_t LOC_REQUEST_ID_MISSING = 0xabcd;       // answered when a request carries none
constexpr uint32_t LOC_TIME_TEXT = 32;

enum LocResultCode : uint32_t {
  LOC_CODE_OK = 0,
  LOC_CODE_SYNTAX = 10,
  LOC_CODE_NO_RESOURCES = 12,
  LOC_CODE_GPS_OFF = 13,
  LOC_CODE_NO_FIX = 512,
};

// Immediate-Location-Report to request (an Immediate-Location-Request):
// the latest fix's position, or operation-error 512 without a fix.
xmlDocPtr loc_BuildImmediateReport(xmlDocPtr request);
xmlDocPtr loc_BuildTriggeredAnswer(uint32_t requestId, uint32_t resultCode);
xmlDocPtr loc_BuildTriggeredStopAnswer(uint32_t requestId);
// Location-Protocol-Report answering request (a Location-Protocol-Request).
xmlDocPtr loc_BuildProtocolReport(xmlDocPtr request);
xmlDocPtr loc_BuildProtocolRequest(uint64_t applicationId);
xmlDocPtr loc_BuildTriggeredReport(uint32_t requestId, const GpsFix* fix, bool time, bool speed, bool heading);
// requestId < 0: none (a report-now).
xmlDocPtr loc_BuildUnsolicitedReport(int32_t requestId, const GpsFix* fix, bool time, bool speed, bool heading);

// The request-id of an Unsolicited-Location-Report for the report's trigger
// bits: a stale fix gives 15; else the lowest matching row of
//   0x8 15, 0x2 0, 0x800 1, 0x4 46, 0x1000/0x2000 4, 0x10 47, 0x40 45, 0x1 2;
// -1 when no row matches.
int32_t loc_UnsolicitedRequestId(uint32_t triggers, const GpsFix* fix);

// Adds info-data to root: info-time (when time), shape/point-2d/lat,long,
// speed-hor (when speed), heading-hor (when heading).
void loc_AddInfoData(xmlNodePtr root, const GpsFix* fix, bool time, bool speed, bool heading);
// The time of the fix when it is valid or stale, else the real-time clock's
// when it is valid, else "2000-01-01T00:00:00". -> its seconds since 1970.
int64_t loc_FormatInfoTime(char (&out)[LOC_TIME_TEXT], const GpsFix* fix);

// The texts, for the builders and the tests.
void loc_FormatHexEven(uint64_t value, char (&out)[24]);
void loc_FormatSuaddr(char (&out)[24]);
void loc_FormatLatitude(const GpsFix* fix, char (&out)[24]);
void loc_FormatLongitude(const GpsFix* fix, char (&out)[24]);
void loc_FormatSpeed(const GpsFix* fix, char (&out)[24]);
void loc_FormatHeading(const GpsFix* fix, char (&out)[24]);
