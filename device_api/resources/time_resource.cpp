#include "device_api/resources/time_resource.h"

#include <pb_decode.h>
#include <pb_encode.h>

#include <climits>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "drivers/rtc.h"
#include "pers/status/clock_messages.h"
#include "platform/hal/hal.h"

static_assert(pb_TimeInfo_size <= API_TIME_INFO_BUFFER, "GET encodes into a 66-byte buffer");

namespace {

constexpr uint32_t kSyncStateSynchronised = 2;

CoapResource* g_time;

void TimeEntryChecks() {
  if (!api_IsServerUp() || g_time == nullptr) SYS_FATAL(API_TIME_FATAL_ENTRY, 0);
}

bool FitsInt(int64_t value) { return value >= INT_MIN && value <= INT_MAX; }

}  // namespace

void api_RegisterTime() {
  api_ModuleNotice("api_RegisterTime");
  if (g_time != nullptr) SYS_FATAL(API_TIME_FATAL_REGISTERED, 0);
  g_time = coap_CreateResource(API_TIME_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_PUT, 0},
                               HandleTime, nullptr, 0);
  if (g_time == nullptr) SYS_FATAL(API_TIME_FATAL_REGISTERED, 1);
}

int HandleTime(const CoapMessage* request, CoapMessage* response) {
  TimeEntryChecks();
  if (request->code == COAP_CODE_GET) return GetTime(request, response);
  if (request->code == COAP_CODE_PUT) return SetTime(request, response);
  SYS_FATAL(API_TIME_FATAL_ENTRY, request->code);
}

int GetTime(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetTime";
  struct tm now = {};
  if (io_RtcGetTime(&now) == -1) {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "IOTS_ERROR", kFunction, API_TIME_LINE_GET_CLOCK);
    return COAP_HANDLER_FAILED;
  }
  ApiDateTime t;
  api_DateTimeFromTm(&now, &t);
  pb_TimeInfo info = pb_TimeInfo_init_zero;
  info.has_time = true;
  info.time = {t.has_year,   static_cast<int32_t>(t.year),
               t.has_month,  t.month,
               t.has_day,    t.day,
               t.has_hour,   t.hour,
               t.has_minute, t.minute,
               t.has_second, t.second,
               false,        0};
  const bool synchronised = io_RtcGetSyncState() == kSyncStateSynchronised;
  info.has_synchronised = true;
  info.synchronised = synchronised;
  info.has_sync_detail = synchronised;
  info.sync_detail = 0;
  uint8_t buffer[API_TIME_INFO_BUFFER];
  pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof buffer);
  if (!pb_encode(&stream, &pb_TimeInfo_msg, &info)) {
    api_SetResponseCode(response, COAP_CODE_INTERNAL_ERROR, "pb_TimeInfo encoding error", kFunction,
                        API_TIME_LINE_ENCODING);
    log_Error(API_LOG_TIME_ENCODING, HAL_HERE(), 0, 0);
    return COAP_HANDLER_FAILED;
  }
  const bool set = api_SetPayload(request, response, buffer, static_cast<uint32_t>(stream.bytes_written), kFunction,
                                  API_TIME_LINE_PAYLOAD);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

bool api_TimeToTm(int32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second,
                  struct tm* out) {
  const int64_t years = static_cast<int64_t>(year) - 1900;
  const int64_t months = static_cast<int64_t>(month) - 1;
  if (!FitsInt(years) || !FitsInt(months) || !FitsInt(day) || !FitsInt(hour) || !FitsInt(minute) ||
      !FitsInt(second)) {
    return false;
  }
  *out = {};
  out->tm_year = static_cast<int>(years);
  out->tm_mon = static_cast<int>(months);
  out->tm_mday = static_cast<int>(day);
  out->tm_hour = static_cast<int>(hour);
  out->tm_min = static_cast<int>(minute);
  out->tm_sec = static_cast<int>(second);
  out->tm_isdst = -1;
  return true;
}

int SetTime(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "SetTime";
  pb_Time time = pb_Time_init_zero;
  const bool decoded = api_DecodePayload(request, &pb_Time_msg, &time) && time.has_year && time.has_month &&
                       time.has_day && time.has_hour && time.has_minute && time.has_second;
  if (!decoded) {
    api_SetResponseCode(response, COAP_CODE_BAD_REQUEST, "pb_Time decoding error", kFunction, API_TIME_LINE_DECODING);
    return COAP_HANDLER_FAILED;
  }
  struct tm set = {};
  if (!api_TimeToTm(time.year, time.month, time.day, time.hour, time.minute, time.second, &set) ||
      io_RtcSetTime(&set) == -1) {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "IOTS_ERROR", kFunction, API_TIME_LINE_SET_CLOCK);
    return COAP_HANDLER_FAILED;
  }
  io_RtcSetSynchronised(0);
  pers_PostClockReport(&set, io_RtcGetSyncState(), 1);
  response->code = API_CODE_CHANGED;
  return COAP_HANDLER_DONE;
}

void api_TimeTestReset() { g_time = nullptr; }
