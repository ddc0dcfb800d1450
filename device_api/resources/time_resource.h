// Time resource "time/v0" (GET and PUT; not observable). GET answers the
// real-time clock as pb_TimeInfo: the calendar time (tags 1 to 6), whether
// the clock service reports it synchronised, and sync_detail 0 only when it
// does. PUT sets the clock from a pb_Time carrying tags 1 to 6 (tag 7 is
// ignored); a time set here counts as not synchronised and the PERS
// services get the clock report 0x1D03.
//
// A PUT's fields are carried into the broken-down time in 64 bits: a value
// that does not fit it (a year far beyond the int range) is refused like a
// time the clock refuses, 5.03 "IOTS_ERROR". PERS task only.
#pragma once

#include <cstdint>
#include <ctime>

#include "device_api/coap/coap_resource.h"

constexpr char API_TIME_PATH[] = "time/v0";
constexpr uint32_t API_TIME_INFO_BUFFER = 66;

enum : long {
  API_TIME_LINE_GET_CLOCK = 1321,
  API_TIME_LINE_ENCODING = 1322,
  API_TIME_LINE_PAYLOAD = 1323,
  API_TIME_LINE_DECODING = 1324,
  API_TIME_LINE_SET_CLOCK = 1325,
};

enum : uint32_t {
  API_TIME_FATAL_REGISTERED = 15410,  // a second registration (0), or the resource not made (1)
  API_TIME_FATAL_ENTRY = 15411,       // a handler before the service or registration, or another method (code)
  API_LOG_TIME_ENCODING = 15412,      // pb_TimeInfo could not be encoded (0, 0)
};

void api_RegisterTime();
int HandleTime(const CoapMessage* request, CoapMessage* response);
int GetTime(const CoapMessage* request, CoapMessage* response);
int SetTime(const CoapMessage* request, CoapMessage* response);

// The six fields of a pb_Time as a broken-down time (daylight saving
// unknown); false when one of them does not fit its int.
bool api_TimeToTm(int32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
                  struct tm* out);

// ---- Test support ----------------------------------------------------------------------

void api_TimeTestReset();
