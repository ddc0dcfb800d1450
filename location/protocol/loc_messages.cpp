#include "location/protocol/loc_messages.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/fatal.h"
#include "drivers/rtc.h"
#include "location/gps/gps_fix.h"
#include "location/protocol/loc_xml_read.h"
#include "trunking/trk_channel_context.h"

namespace {

constexpr char kDefaultTime[] = "2000-01-01T00:00:00";
constexpr int64_t kDefaultSeconds = 946684800;  // 2000-01-01T00:00:00 UTC

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

xmlNodePtr Add(xmlNodePtr parent, const char* name, const char* text) {
  xmlNodePtr n = xmlNewChild(parent, nullptr, X(name), text != nullptr ? X(text) : nullptr);
  if (n == nullptr) SYS_FATAL(0, 0);
  return n;
}

void Attr(xmlNodePtr node, const char* name, const char* value) {
  if (xmlNewProp(node, X(name), X(value)) == nullptr) SYS_FATAL(0, 0);
}

xmlDocPtr NewDoc(const char* root, xmlNodePtr* out) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  if (doc == nullptr) SYS_FATAL(0, 0);
  xmlNodePtr r = xmlNewDocNode(doc, nullptr, X(root), nullptr);
  if (r == nullptr) SYS_FATAL(0, 0);
  xmlDocSetRootElement(doc, r);
  *out = r;
  return doc;
}

void AddRequestId(xmlNodePtr root, uint64_t id) {
  char text[24];
  loc_FormatHexEven(id, text);
  Add(root, "request-id", text);
}

void AddSuaddr(xmlNodePtr root) {
  char text[24];
  loc_FormatSuaddr(text);
  Attr(Add(root, "suaddr", text), "suaddr-type", "APCO");
}

void AddResult(xmlNodePtr parent, uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(code));
  Attr(Add(parent, "result", nullptr), "result-code", text);
}

void FormatTm(const struct tm& t, char (&out)[LOC_TIME_TEXT]) {
  // Formatted wide, then cut to the field: out-of-range members cannot
  // overrun it.
  char wide[80] = {};
  std::snprintf(wide, sizeof wide, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::memcpy(out, wide, sizeof out - 1);
  out[sizeof out - 1] = '\0';
}

// Tenths with the sign rule: the tenths follow the whole part's sign.
double Tenths(int16_t whole, uint16_t tenths) {
  const int32_t w = whole * 10;
  return static_cast<double>(whole < 0 ? w - tenths : w + tenths);
}

void FormatOneDecimal(double value, char (&out)[24]) {
  std::snprintf(out, sizeof out, "%.1f", static_cast<double>(static_cast<float>(value)));
}

double Degrees(uint16_t deg, uint16_t min, uint16_t frac, bool negative) {
  const double v = deg + min / 60.0 + frac / 600000.0;
  return negative ? -v : v;
}

}  // namespace

void loc_FormatHexEven(uint64_t value, char (&out)[24]) {
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%02" PRIx64, value);
  // At most 16 digits: one leading zero makes the count even.
  const size_t length = n > 0 ? std::min<size_t>(static_cast<size_t>(n), 16) : 0;
  const size_t pad = length % 2;
  out[0] = '0';
  std::memcpy(out + pad, digits, length);
  out[pad + length] = '\0';
}

void loc_FormatSuaddr(char (&out)[24]) {
  const OwnSuid id = trk_GetOwnSuid();
  const uint64_t v = (static_cast<uint64_t>(id.wacnId & 0xFFFFF) << 36) |
                     (static_cast<uint64_t>(id.systemId & 0xFFF) << 24) | (id.unitId & 0xFFFFFF);
  loc_FormatHexEven(v, out);
}

void loc_FormatLatitude(const GpsFix* f, char (&out)[24]) {
  std::snprintf(out, sizeof out, "%.8f",
                Degrees(f->latDegrees, f->latMinutes, f->latMinuteFraction, f->latHemisphere == GPS_HEMISPHERE_SOUTH));
}

void loc_FormatLongitude(const GpsFix* f, char (&out)[24]) {
  std::snprintf(out, sizeof out, "%.8f",
                Degrees(f->lonDegrees, f->lonMinutes, f->lonMinuteFraction, f->lonHemisphere == GPS_HEMISPHERE_WEST));
}

void loc_FormatSpeed(const GpsFix* f, char (&out)[24]) {
  FormatOneDecimal(Tenths(f->speedKnots, f->speedTenths) * 0.0514444, out);
}

void loc_FormatHeading(const GpsFix* f, char (&out)[24]) {
  FormatOneDecimal(Tenths(f->courseDegrees, f->courseTenths) * 0.05, out);
}

int64_t loc_FormatInfoTime(char (&out)[LOC_TIME_TEXT], const GpsFix* fix) {
  struct tm t = {};
  if (fix != nullptr && (fix->status == GPS_FIX_VALID || fix->status == GPS_FIX_STALE)) {
    t.tm_year = 100 + fix->year;
    t.tm_mon = fix->month - 1;
    t.tm_mday = fix->day;
    t.tm_hour = fix->hour;
    t.tm_min = fix->minute;
    t.tm_sec = fix->second;
  } else if (io_RtcGetTime(&t) == -1) {
    std::snprintf(out, sizeof out, "%s", kDefaultTime);
    return kDefaultSeconds;
  }
  FormatTm(t, out);
  return io_RtcMakeTime(&t);
}

void loc_AddInfoData(xmlNodePtr root, const GpsFix* fix, bool time, bool speed, bool heading) {
  xmlNodePtr info = Add(root, "info-data", nullptr);
  if (time) {
    char text[LOC_TIME_TEXT];
    (void)loc_FormatInfoTime(text, fix);
    Add(info, "info-time", text);
  }
  xmlNodePtr point = Add(Add(info, "shape", nullptr), "point-2d", nullptr);
  char text[24];
  loc_FormatLatitude(fix, text);
  Add(point, "lat", text);
  loc_FormatLongitude(fix, text);
  Add(point, "long", text);
  if (speed) {
    loc_FormatSpeed(fix, text);
    Add(info, "speed-hor", text);
  }
  if (heading) {
    loc_FormatHeading(fix, text);
    Add(info, "heading-hor", text);
  }
}

xmlDocPtr loc_BuildImmediateReport(xmlDocPtr request) {
  GpsFix fix;
  (void)gps_GetLatestFix(&fix);
  const bool speed = loc_XmlHas(request, "request-speed-hor");
  const bool heading = loc_XmlHas(request, "request-heading-hor");
  const bool time = loc_XmlAttrEquals(request, "ret-info", "ret-info-time", "YES");
  uint32_t id = 0;
  const bool hasId = loc_XmlHex32(request, "request-id", &id);
  xmlNodePtr root;
  xmlDocPtr doc = NewDoc("Immediate-Location-Report", &root);
  if (hasId) AddRequestId(root, id);
  if (fix.status == GPS_FIX_VALID || fix.status == GPS_FIX_STALE) {
    AddSuaddr(root);
    loc_AddInfoData(root, &fix, time, speed, heading);
  } else {
    xmlNodePtr error = Add(root, "operation-error", nullptr);
    AddResult(error, LOC_CODE_NO_FIX);
    char text[LOC_TIME_TEXT];
    (void)loc_FormatInfoTime(text, nullptr);
    Add(error, "current-time", text);
  }
  return doc;
}

xmlDocPtr loc_BuildTriggeredAnswer(uint32_t requestId, uint32_t resultCode) {
  xmlNodePtr root;
  xmlDocPtr doc = NewDoc("Triggered-Location-Answer", &root);
  AddRequestId(root, requestId);
  AddSuaddr(root);
  AddResult(root, resultCode);
  return doc;
}

xmlDocPtr loc_BuildTriggeredStopAnswer(uint32_t requestId) {
  xmlNodePtr root;
  xmlDocPtr doc = NewDoc("Triggered-Location-Stop-Answer", &root);
  AddRequestId(root, requestId);
  AddResult(root, LOC_CODE_OK);
  return doc;
}

xmlDocPtr loc_BuildProtocolReport(xmlDocPtr request) {
  uint32_t id = 0;
  const bool hasId = loc_XmlHex32(request, "request-id", &id);
  xmlNodePtr root;
  xmlDocPtr doc = NewDoc("Location-Protocol-Report", &root);
  if (hasId && id != 0) AddRequestId(root, id);
  AddSuaddr(root);
  Add(root, "protocol-version", "1");
  return doc;
}

xmlDocPtr loc_BuildProtocolRequest(uint64_t applicationId) {
  xmlNodePtr root;
  xmlDocPtr doc = NewDoc("Location-Protocol-Request", &root);
  char id[24];
  loc_FormatHexEven(applicationId, id);
  char text[4];
  std::snprintf(text, sizeof text, "%02X", 0x41u);
  Attr(Add(root, "application", text), "application-id", id);
  AddSuaddr(root);
  Add(root, "request-protocol-version", "1");
  return doc;
}

xmlDocPtr loc_BuildTriggeredReport(uint32_t requestId, const GpsFix* fix, bool time, bool speed, bool heading) {
  xmlNodePtr root;
  xmlDocPtr doc = NewDoc("Triggered-Location-Report", &root);
  AddRequestId(root, requestId);
  AddSuaddr(root);
  loc_AddInfoData(root, fix, time, speed, heading);
  return doc;
}

xmlDocPtr loc_BuildUnsolicitedReport(int32_t requestId, const GpsFix* fix, bool time, bool speed, bool heading) {
  xmlNodePtr root;
  xmlDocPtr doc = NewDoc("Unsolicited-Location-Report", &root);
  if (requestId >= 0) AddRequestId(root, static_cast<uint32_t>(requestId));
  AddSuaddr(root);
  loc_AddInfoData(root, fix, time, speed, heading);
  return doc;
}

int32_t loc_UnsolicitedRequestId(uint32_t triggers, const GpsFix* fix) {
  if (fix != nullptr && fix->status == GPS_FIX_STALE) return 15;
  // Top to bottom; a later matching row overrides an earlier one.
  struct Row {
    uint32_t bits;
    int32_t id;
  };
  constexpr Row kRows[] = {{0x8, 15}, {0x2, 0}, {0x800, 1}, {0x4, 46}, {0x3000, 4}, {0x10, 47}, {0x40, 45}, {0x1, 2}};
  int32_t id = -1;
  for (const Row& r : kRows)
    if ((triggers & r.bits) != 0) id = r.id;
  return id;
}
