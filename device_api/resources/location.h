// Location resource "location/v0" (GET and POST; not observable). GET
// answers the latest fix of the GPS receiver as pb_LocationInfo: latitude
// and longitude in decimal degrees, the fix's age in whole seconds, speed
// and course (knots, degrees) when the fix holds them, altitude (metres)
// when it holds it, source 1 and the fix's UTC date and time. POST asks the
// location report engine for a report (trigger 0x400) and does not wait for
// it.
//
// Conversions, in this order and precision (the answers are compared bit
// for bit): degrees = (minutes / 60.0 + degrees) + (fraction / 60.0 /
// 10000.0) in double, negated south / west; a speed, course or altitude =
// float(integer part) widened to double + tenths / 10.0 (the tenths
// negative with a negative integer part), narrowed to float. Example: 37
// degrees, 48 minutes, fraction 1234, south -> -37.802056666666665.
//
// The largest answer is 94 bytes (pb_LocationInfo_size): it is encoded once
// into a buffer of that size on the stack. PERS task only.
#pragma once

#include <cstdint>

#include "device_api/coap/coap_message.h"
#include "drivers/upcalls.h"

constexpr char API_LOCATION_PATH[] = "location/v0";
constexpr uint32_t API_LOCATION_REPORT_TRIGGER = 0x400;
constexpr uint32_t API_LOCATION_SOURCE_GPS = 1;

enum : long {
  API_LOCATION_LINE_NO_FIX = 361,
  API_LOCATION_LINE_ENCODING = 362,
  API_LOCATION_LINE_PAYLOAD = 363,
  API_LOCATION_LINE_NO_REPORT = 364,
};

enum : uint32_t {
  API_LOCATION_FATAL_REGISTERED = 15270,  // a second registration
  API_LOCATION_FATAL_ENTRY = 15271,       // a handler before the service or registration, or another method (code)
  API_LOG_LOCATION_ENCODING = 15272,      // the fix could not be encoded (0, 0)
};

void api_RegisterLocation();
int HandleLocation(const CoapMessage* request, CoapMessage* response);
int GetLocation(const CoapMessage* request, CoapMessage* response);
int PostLocation(const CoapMessage* request, CoapMessage* response);

// The conversions of GET, shared with the tests' expectations.
double api_FixDegrees(uint16_t degrees, uint16_t minutes, uint16_t fraction, bool negative);
float api_FixTenths(int16_t whole, uint16_t tenths);

// ---- Test support ----------------------------------------------------------------------

// Stand-ins for the report engine's two calls; null restores the real one.
void api_LocationTestReporter(bool (*allowed)(), void (*request)(uint32_t triggers));
void api_LocationTestReset();
