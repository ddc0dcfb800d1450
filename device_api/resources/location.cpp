#include "device_api/resources/location.h"

#include <pb_encode.h>

#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/time_base.h"
#include "device_api.pb.h"
#include "device_api/api_response.h"
#include "device_api/api_service.h"
#include "device_api/coap/coap_resource.h"
#include "device_api/resources/messaging_address.h"
#include "location/report/loc_report.h"
#include "platform/hal/hal.h"

static_assert(pb_LocationInfo_size == 94, "GET encodes into a 94-byte buffer");

namespace {

constexpr uint32_t kLatitudeSouth = 2;
constexpr uint32_t kLongitudeWest = 4;
constexpr uint32_t kFixNone = 0;
constexpr uint32_t kFixOff = 3;

CoapResource* g_location;
bool (*g_allowed)() = loc_ReportIsAllowed;
void (*g_request)(uint32_t) = loc_RequestReport;

void EntryChecks() {
  if (!api_IsServerUp() || g_location == nullptr) SYS_FATAL(API_LOCATION_FATAL_ENTRY, 0);
}

}  // namespace

double api_FixDegrees(uint16_t degrees, uint16_t minutes, uint16_t fraction, bool negative) {
  const double value = (minutes / 60.0 + degrees) + (fraction / 60.0 / 10000.0);
  return negative ? -value : value;
}

float api_FixTenths(int16_t whole, uint16_t tenths) {
  const double part = whole < 0 ? -static_cast<double>(tenths) : static_cast<double>(tenths);
  return static_cast<float>(static_cast<double>(static_cast<float>(whole)) + part / 10.0);
}

void api_RegisterLocation() {
  api_ModuleNotice("api_RegisterLocation");
  if (g_location != nullptr) SYS_FATAL(API_LOCATION_FATAL_REGISTERED, 0);
  g_location =
      coap_CreateResource(API_LOCATION_PATH, "", {API_CONTENT_FORMAT_OCTETS, COAP_ALLOW_GET | COAP_ALLOW_POST, 0},
                          HandleLocation, nullptr, 0);
  if (g_location == nullptr) SYS_FATAL(API_LOCATION_FATAL_REGISTERED, 1);
}

int HandleLocation(const CoapMessage* request, CoapMessage* response) {
  EntryChecks();
  if (request->code == COAP_CODE_GET) return GetLocation(request, response);
  if (request->code == COAP_CODE_POST) return PostLocation(request, response);
  SYS_FATAL(API_LOCATION_FATAL_ENTRY, request->code);
}

int GetLocation(const CoapMessage* request, CoapMessage* response) {
  constexpr char kFunction[] = "GetLocation";
  pb_LocationInfo info = pb_LocationInfo_init_zero;
  GpsFix fix = {};
  gps_GetLatestFix(&fix);
  if (fix.status == kFixNone || fix.status == kFixOff) {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "No GPS fix", kFunction, API_LOCATION_LINE_NO_FIX);
    return COAP_HANDLER_FAILED;
  }
  info.has_latitude = info.has_longitude = true;
  info.latitude =
      api_FixDegrees(fix.latDegrees, fix.latMinutes, fix.latMinuteFraction, fix.latHemisphere == kLatitudeSouth);
  info.longitude =
      api_FixDegrees(fix.lonDegrees, fix.lonMinutes, fix.lonMinuteFraction, fix.lonHemisphere == kLongitudeWest);
  // Low 32 bits on both sides: the age is right across their wrap.
  info.has_fixAgeS = true;
  info.fixAgeS = (static_cast<uint32_t>(sys_NowMs()) - static_cast<uint32_t>(fix.receivedMs)) / 1000;
  if (fix.hasRmc != 0) {
    info.has_speedKnots = info.has_courseDeg = true;
    info.speedKnots = api_FixTenths(fix.speedKnots, fix.speedTenths);
    info.courseDeg = api_FixTenths(fix.courseDegrees, fix.courseTenths);
  }
  if (fix.hasGga != 0) {
    info.has_altitudeM = true;
    info.altitudeM = api_FixTenths(fix.altitudeMetres, fix.altitudeTenths);
  }
  info.has_source = info.has_time = true;
  info.source = API_LOCATION_SOURCE_GPS;
  // The date-time record: bytes 4..9 hour, minute, second, year - 2000, month, day.
  const uint8_t record[10] = {0, 0, 0, 0, fix.hour, fix.minute, fix.second, fix.year, fix.month, fix.day};
  const ApiDateTime t = api_DateTimeFromBytes(record);
  info.time = {t.has_year,   static_cast<int32_t>(t.year),
               t.has_month,  t.month,
               t.has_day,    t.day,
               t.has_hour,   t.hour,
               t.has_minute, t.minute,
               t.has_second, t.second,
               false,        0};
  uint8_t buffer[pb_LocationInfo_size];
  pb_ostream_t stream = pb_ostream_from_buffer(buffer, sizeof buffer);
  if (!pb_encode(&stream, &pb_LocationInfo_msg, &info)) {
    api_SetResponseCode(response, COAP_CODE_INTERNAL_ERROR, "pb_LocationInfo encoding error", kFunction,
                        API_LOCATION_LINE_ENCODING);
    log_Error(API_LOG_LOCATION_ENCODING, HAL_HERE(), 0, 0);
    return COAP_HANDLER_FAILED;
  }
  const bool set = api_SetPayload(request, response, buffer, static_cast<uint32_t>(stream.bytes_written), kFunction,
                                  API_LOCATION_LINE_PAYLOAD);
  return set ? COAP_HANDLER_DONE : COAP_HANDLER_FAILED;
}

int PostLocation(const CoapMessage*, CoapMessage* response) {
  if (!g_allowed()) {
    api_SetResponseCode(response, COAP_CODE_SERVICE_UNAVAILABLE, "locrep cannot send report", "PostLocation",
                        API_LOCATION_LINE_NO_REPORT);
    return COAP_HANDLER_FAILED;
  }
  g_request(API_LOCATION_REPORT_TRIGGER);
  response->code = API_CODE_CREATED;
  return COAP_HANDLER_DONE;
}

void api_LocationTestReporter(bool (*allowed)(), void (*request)(uint32_t)) {
  g_allowed = allowed != nullptr ? allowed : loc_ReportIsAllowed;
  g_request = request != nullptr ? request : loc_RequestReport;
}

void api_LocationTestReset() {
  g_location = nullptr;
  api_LocationTestReporter(nullptr, nullptr);
}
