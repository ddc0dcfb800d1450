// The location protocol's built-in schema (see exi_schema.h).
#include "location/protocol/exi/exi_schema.h"

#include <cstring>

#include "location/protocol/exi/exi_bits.h"

namespace {

constexpr int64_t kNone = 0;

// A row with every field at its default: no text, no facets, no rows.
constexpr ExiTypeDef Row(const char* name, ExiTypeKind kind) {
  ExiTypeDef t{};
  t.name = name;
  t.kind = kind;
  t.content = EXI_TYPE_NONE;
  t.repr = EXI_REPR_NONE;
  t.min = t.max = kNone;
  t.attr_first = EXI_NO_ROWS;
  t.particle = EXI_NO_PARTICLE;
  return t;
}
constexpr ExiTypeDef Simple(const char* name, uint8_t uri, ExiTypeId self, ExiRepr repr) {
  ExiTypeDef t = Row(name, EXI_KIND_SIMPLE);
  t.uri = uri;
  t.content = self;
  t.repr = repr;
  return t;
}
constexpr ExiTypeDef Bounded(const char* name, ExiTypeId self, ExiRepr repr, int64_t min, int64_t max) {
  ExiTypeDef t = Simple(name, 0, self, repr);
  t.has_min = t.has_max = true;
  t.min = min;
  t.max = max;
  return t;
}
constexpr ExiTypeDef Enumeration(const char* name, ExiTypeId self, uint8_t first, uint8_t count) {
  ExiTypeDef t = Simple(name, 0, self, EXI_REPR_ENUM);
  t.enum_first = first;
  t.enum_count = count;
  return t;
}
constexpr ExiTypeDef Union(const char* name, ExiTypeId self) {
  ExiTypeDef t = Simple(name, 0, self, EXI_REPR_STRING);
  t.is_union = true;
  return t;
}
constexpr ExiTypeDef WithText(const char* name, ExiTypeId text, uint8_t attr_first, uint8_t attr_count) {
  ExiTypeDef t = Row(name, EXI_KIND_SIMPLE_CONTENT);
  t.content = text;
  t.attr_first = attr_first;
  t.attr_count = attr_count;
  return t;
}
constexpr ExiTypeDef Empty(const char* name, uint8_t attr_first, uint8_t attr_count) {
  ExiTypeDef t = Row(name, EXI_KIND_EMPTY);
  t.attr_first = attr_first;
  t.attr_count = attr_count;
  return t;
}
constexpr ExiTypeDef Complex(const char* name, uint16_t particle) {
  ExiTypeDef t = Row(name, EXI_KIND_ELEMENT_ONLY);
  t.particle = particle;
  return t;
}
constexpr ExiTypeDef HexBinary() {
  ExiTypeDef t = Simple("hexBinary", 3, EXI_TYPE_HEX_BINARY, EXI_REPR_BINARY);
  // Application, Suaddr, implSpecResult and implSpecData are named complex
  // types whose simple content extends xsd:hexBinary: every hexBinary element
  // (request-id, application-id is an attribute) gets AT(xsi:type) in strict
  // mode, and its CH takes 1 bit.
  t.has_named_subtypes = true;
  return t;
}
constexpr ExiTypeDef UnsignedInt() {
  ExiTypeDef t = Simple("unsignedInt", 3, EXI_TYPE_UNSIGNED_INT, EXI_REPR_UINT);
  t.has_named_subtypes = true;  // xsd:unsignedShort and xsd:unsignedByte derive from it
  return t;
}
constexpr ExiTypeDef UnsignedFloat() {
  ExiTypeDef t = Simple("unsignedFloat", 0, EXI_TYPE_UNSIGNED_FLOAT, EXI_REPR_FLOAT);
  t.has_min = true;
  return t;
}

// Enumeration values, each enumeration's in schema order (the EXI index).
constexpr const char* kEnumValues[] = {
    "APCO",   "PLMN", "IPV4", "IPV6", "USER-SPECIFIED", "TETRA", "LTD",  // suaddr-type: 0..6
    "NORMAL", "HIGH",                                                    // request-prio-type: 7..8
    "YES",    "NO",                                                      // yesOrNo: 9..10
};

constexpr ExiAttributeUse kAttributes[] = {
    {"application-id", EXI_TYPE_HEX_BINARY, false},            // 0 Application
    {"suaddr-type", EXI_TYPE_SUADDR_TYPE, true},               // 1 Suaddr
    {"result-code", EXI_TYPE_UNSIGNED_INT, true},              // 2 the vendor result type
    {"impl-spec-tag", EXI_TYPE_UNSIGNED_INT, false},           // 3 the vendor data type
    {"request-prio-type", EXI_TYPE_REQUEST_PRIO_TYPE, false},  // 4 requestPrio
    {"ret-info-accuracy", EXI_TYPE_YES_OR_NO, false},          // 5 retInfo
    {"ret-info-no-req-id", EXI_TYPE_YES_OR_NO, false},         // 6
    {"ret-info-time", EXI_TYPE_YES_OR_NO, false},              // 7
};

// has_named_subtypes per row: the built-in rows say it where they are made
// (hexBinary, unsignedInt: set) or here (dateTime: nothing derives from it).
// Every row of the schema's own types leaves it clear: no named type of the
// schema is derived from another of them (the unions keep AT(xsi:type) as
// unions; nothing is nillable). A capture of a server that codes a row
// otherwise changes that row alone.
constexpr ExiTypeDef kTypes[] = {
    HexBinary(),
    UnsignedInt(),
    Simple("dateTime", 3, EXI_TYPE_DATE_TIME, EXI_REPR_DATE_TIME),  // no named sub-types
    Bounded("latitude", EXI_TYPE_LATITUDE, EXI_REPR_DECIMAL, -90, 90),
    Bounded("longitude", EXI_TYPE_LONGITUDE, EXI_REPR_DECIMAL, -180, 180),
    Union("uIntOrFloat", EXI_TYPE_U_INT_OR_FLOAT),
    Union("intOrFloat", EXI_TYPE_INT_OR_FLOAT),
    Union("lrrpAngle", EXI_TYPE_LRRP_ANGLE),
    Bounded("floatAngle", EXI_TYPE_FLOAT_ANGLE, EXI_REPR_FLOAT, 0, 180),
    Bounded("intAngle", EXI_TYPE_INT_ANGLE, EXI_REPR_NBIT, 0, 180),
    UnsignedFloat(),
    Bounded("levConf", EXI_TYPE_LEV_CONF, EXI_REPR_NBIT, 0, 100),
    Bounded("protocolVersion", EXI_TYPE_PROTOCOL_VERSION, EXI_REPR_NBIT, 1, 1),
    // A "restricted string" whose pattern is not known: no restricted
    // character set, every character coded as a String code point.
    Simple("recipientAddr", 0, EXI_TYPE_RECIPIENT_ADDR, EXI_REPR_STRING),
    Enumeration("yesOrNo", EXI_TYPE_YES_OR_NO, 9, 2),
    Enumeration(nullptr, EXI_TYPE_SUADDR_TYPE, 0, 7),
    Enumeration(nullptr, EXI_TYPE_REQUEST_PRIO_TYPE, 7, 2),
    WithText("Application", EXI_TYPE_HEX_BINARY, 0, 1),
    WithText("Suaddr", EXI_TYPE_HEX_BINARY, 1, 1),
    WithText("implSpecResult", EXI_TYPE_HEX_BINARY, 2, 1),
    WithText("implSpecData", EXI_TYPE_HEX_BINARY, 3, 1),
    Complex("queryInfo", 67),  // EXI_TYPE_QUERY_INFO
    Empty("requestPrio", 4, 1),
    Empty("retInfo", 5, 3),
    Complex("periodicTrigger", 110),              // EXI_TYPE_PERIODIC_TRIGGER
    Complex("oneshotTrigger", 118),               // EXI_TYPE_ONESHOT_TRIGGER
    Complex("infoData", 123),                     // EXI_TYPE_INFO_DATA
    Complex("Shape", 137),                        // EXI_TYPE_SHAPE
    Complex("point2d", 145),                      // EXI_TYPE_POINT2D
    Complex("point3d", 148),                      // EXI_TYPE_POINT3D
    Complex("circle2d", 153),                     // EXI_TYPE_CIRCLE2D
    Complex("circle3d", 157),                     // EXI_TYPE_CIRCLE3D
    Complex("ellipse2d", 163),                    // EXI_TYPE_ELLIPSE2D
    Complex("ellipse3d", 169),                    // EXI_TYPE_ELLIPSE3D
    Complex("operationError", 177),               // EXI_TYPE_OPERATION_ERROR
    Complex("ImmediateLocationRequest", 0),       // EXI_TYPE_IMMEDIATE_LOCATION_REQUEST
    Complex("ImmediateLocationReport", 6),        // EXI_TYPE_IMMEDIATE_LOCATION_REPORT
    Complex("TriggeredLocationRequest", 14),      // EXI_TYPE_TRIGGERED_LOCATION_REQUEST
    Complex("TriggeredLocationAnswer", 24),       // EXI_TYPE_TRIGGERED_LOCATION_ANSWER
    Complex("TriggeredLocationReport", 30),       // EXI_TYPE_TRIGGERED_LOCATION_REPORT
    Complex("TriggeredLocationStopRequest", 38),  // EXI_TYPE_TRIGGERED_LOCATION_STOP_REQUEST
    Complex("TriggeredLocationStopAnswer", 41),   // EXI_TYPE_TRIGGERED_LOCATION_STOP_ANSWER
    Complex("UnsolicitedLocationReport", 45),     // EXI_TYPE_UNSOLICITED_LOCATION_REPORT
    Complex("LocationProtocolRequest", 53),       // EXI_TYPE_LOCATION_PROTOCOL_REQUEST
    Complex("LocationProtocolReport", 59),        // EXI_TYPE_LOCATION_PROTOCOL_REPORT
    Empty("requestAltitude", EXI_NO_ROWS, 0),
    Empty("requestSpeedHor", EXI_NO_ROWS, 0),
    Empty("requestDirectionHor", EXI_NO_ROWS, 0),
    Empty("requestHeadingHor", EXI_NO_ROWS, 0),
    Empty("requestSpeedVrt", EXI_NO_ROWS, 0),
    Empty("requireAltitude", EXI_NO_ROWS, 0),
    Empty("requireSpeedHor", EXI_NO_ROWS, 0),
    Empty("requireDirectionHor", EXI_NO_ROWS, 0),
    Empty("requireHeadingHor", EXI_NO_ROWS, 0),
    Empty("requireSpeedVrt", EXI_NO_ROWS, 0),
};
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == EXI_TYPE_COUNT);

constexpr ExiElementDecl kElements[] = {
    {"Immediate-Location-Report", EXI_TYPE_IMMEDIATE_LOCATION_REPORT, true},
    {"Immediate-Location-Request", EXI_TYPE_IMMEDIATE_LOCATION_REQUEST, true},
    {"Location-Protocol-Report", EXI_TYPE_LOCATION_PROTOCOL_REPORT, true},
    {"Location-Protocol-Request", EXI_TYPE_LOCATION_PROTOCOL_REQUEST, true},
    {"Triggered-Location-Answer", EXI_TYPE_TRIGGERED_LOCATION_ANSWER, true},
    {"Triggered-Location-Report", EXI_TYPE_TRIGGERED_LOCATION_REPORT, true},
    {"Triggered-Location-Request", EXI_TYPE_TRIGGERED_LOCATION_REQUEST, true},
    {"Triggered-Location-Stop-Answer", EXI_TYPE_TRIGGERED_LOCATION_STOP_ANSWER, true},
    {"Triggered-Location-Stop-Request", EXI_TYPE_TRIGGERED_LOCATION_STOP_REQUEST, true},
    {"Unsolicited-Location-Report", EXI_TYPE_UNSOLICITED_LOCATION_REPORT, true},
    {"altitude", EXI_TYPE_INT_OR_FLOAT, false},
    {"altitude-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"angle", EXI_TYPE_LRRP_ANGLE, false},
    {"application", EXI_TYPE_APPLICATION, false},
    {"circle-2d", EXI_TYPE_CIRCLE2D, false},
    {"circle-3d", EXI_TYPE_CIRCLE3D, false},
    {"current-time", EXI_TYPE_DATE_TIME, false},
    {"direction-hor", EXI_TYPE_LRRP_ANGLE, false},
    {"direction-hor-acc", EXI_TYPE_LRRP_ANGLE, false},
    {"ellipse-2d", EXI_TYPE_ELLIPSE2D, false},
    {"ellipse-3d", EXI_TYPE_ELLIPSE3D, false},
    {"heading-hor", EXI_TYPE_LRRP_ANGLE, false},
    {"heading-hor-acc", EXI_TYPE_LRRP_ANGLE, false},
    {"impl-spec-data", EXI_TYPE_VENDOR_DATA, false},
    {"impl-spec-shape", EXI_TYPE_VENDOR_DATA, false},
    {"impl-spec-tdata", EXI_TYPE_VENDOR_DATA, false},
    {"info-data", EXI_TYPE_INFO_DATA, false},
    {"info-time", EXI_TYPE_DATE_TIME, false},
    {"interval", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"lat", EXI_TYPE_LATITUDE, false},
    {"lev-conf", EXI_TYPE_LEV_CONF, false},
    {"long", EXI_TYPE_LONGITUDE, false},
    {"oneshot-trigger", EXI_TYPE_ONESHOT_TRIGGER, false},
    {"operation-error", EXI_TYPE_OPERATION_ERROR, false},
    {"periodic-trigger", EXI_TYPE_PERIODIC_TRIGGER, false},
    {"point-2d", EXI_TYPE_POINT2D, false},
    {"point-3d", EXI_TYPE_POINT3D, false},
    {"protocol-version", EXI_TYPE_PROTOCOL_VERSION, false},
    {"query-info", EXI_TYPE_QUERY_INFO, false},
    {"radius", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"recipient-addr", EXI_TYPE_RECIPIENT_ADDR, false},
    {"request-altitude", EXI_TYPE_REQUEST_ALTITUDE, false},
    {"request-altitude-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"request-direction-hor", EXI_TYPE_REQUEST_DIRECTION_HOR, false},
    {"request-direction-hor-acc", EXI_TYPE_LRRP_ANGLE, false},
    {"request-heading-hor", EXI_TYPE_REQUEST_HEADING_HOR, false},
    {"request-heading-hor-acc", EXI_TYPE_LRRP_ANGLE, false},
    {"request-hor-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"request-id", EXI_TYPE_HEX_BINARY, false},
    {"request-impl-spec-data", EXI_TYPE_VENDOR_DATA, false},
    {"request-lev-conf", EXI_TYPE_LEV_CONF, false},
    {"request-max-info-age", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"request-max-resp-time", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"request-prio", EXI_TYPE_REQUEST_PRIO, false},
    {"request-protocol-version", EXI_TYPE_PROTOCOL_VERSION, false},
    {"request-speed-hor", EXI_TYPE_REQUEST_SPEED_HOR, false},
    {"request-speed-hor-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"request-speed-vrt", EXI_TYPE_REQUEST_SPEED_VRT, false},
    {"request-speed-vrt-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"require-altitude", EXI_TYPE_REQUIRE_ALTITUDE, false},
    {"require-altitude-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"require-direction-hor", EXI_TYPE_REQUIRE_DIRECTION_HOR, false},
    {"require-direction-hor-acc", EXI_TYPE_LRRP_ANGLE, false},
    {"require-heading-hor", EXI_TYPE_REQUIRE_HEADING_HOR, false},
    {"require-heading-hor-acc", EXI_TYPE_LRRP_ANGLE, false},
    {"require-hor-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"require-impl-spec-data", EXI_TYPE_VENDOR_DATA, false},
    {"require-lev-conf", EXI_TYPE_LEV_CONF, false},
    {"require-max-info-age", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"require-max-resp-time", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"require-speed-hor", EXI_TYPE_REQUIRE_SPEED_HOR, false},
    {"require-speed-hor-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"require-speed-vrt", EXI_TYPE_REQUIRE_SPEED_VRT, false},
    {"require-speed-vrt-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"result", EXI_TYPE_VENDOR_RESULT, false},
    {"ret-info", EXI_TYPE_RET_INFO, false},
    {"semi-major", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"semi-minor", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"shape", EXI_TYPE_SHAPE, false},
    {"speed-hor", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"speed-hor-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"speed-vrt", EXI_TYPE_INT_OR_FLOAT, false},
    {"speed-vrt-acc", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"start-time", EXI_TYPE_DATE_TIME, false},
    {"stop-time", EXI_TYPE_DATE_TIME, false},
    {"suaddr", EXI_TYPE_SUADDR, false},
    {"trg-condition", EXI_TYPE_UNSIGNED_INT, false},
    {"trg-distance", EXI_TYPE_U_INT_OR_FLOAT, false},
    {"unit-id", EXI_TYPE_UNSIGNED_INT, false},
};
static_assert(sizeof(kElements) / sizeof(kElements[0]) == EXI_ELEMENT_COUNT);

// Each group's children are the consecutive rows first..first+count-1.
constexpr ExiParticle kParticles[] = {
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 1, 5},                     // 0 IMMEDIATE_LOCATION_REQUEST
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 1 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_UNIT_ID, 0, 0},                   // 2 unit-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 3 application
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SUADDR, 0, 0},                    // 4 suaddr
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_QUERY_INFO, 0, 0},                // 5 query-info
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 7, 5},                     // 6 IMMEDIATE_LOCATION_REPORT
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 7 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_UNIT_ID, 0, 0},                   // 8 unit-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 9 application
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SUADDR, 0, 0},                    // 10 suaddr
    {EXI_PARTICLE_CHOICE, 1, 1, EXI_EL_NONE, 12, 2},                      // 11
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_INFO_DATA, 0, 0},                 // 12 info-data
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_OPERATION_ERROR, 0, 0},           // 13 operation-error
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 15, 7},                    // 14 TRIGGERED_LOCATION_REQUEST
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 15 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_UNIT_ID, 0, 0},                   // 16 unit-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 17 application
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SUADDR, 0, 0},                    // 18 suaddr
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_QUERY_INFO, 0, 0},                // 19 query-info
    {EXI_PARTICLE_CHOICE, 1, 1, EXI_EL_NONE, 22, 2},                      // 20
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_RECIPIENT_ADDR, 0, 0},            // 21 recipient-addr
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_PERIODIC_TRIGGER, 0, 0},          // 22 periodic-trigger
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_ONESHOT_TRIGGER, 0, 0},           // 23 oneshot-trigger
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 25, 5},                    // 24 TRIGGERED_LOCATION_ANSWER
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 25 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_UNIT_ID, 0, 0},                   // 26 unit-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 27 application
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SUADDR, 0, 0},                    // 28 suaddr
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_RESULT, 0, 0},                    // 29 result
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 31, 5},                    // 30 TRIGGERED_LOCATION_REPORT
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 31 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_UNIT_ID, 0, 0},                   // 32 unit-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 33 application
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SUADDR, 0, 0},                    // 34 suaddr
    {EXI_PARTICLE_CHOICE, 1, 1, EXI_EL_NONE, 36, 2},                      // 35
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_INFO_DATA, 0, 0},                 // 36 info-data
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_OPERATION_ERROR, 0, 0},           // 37 operation-error
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 39, 2},                    // 38 TRIGGERED_LOCATION_STOP_REQUEST
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 39 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 40 application
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 42, 3},                    // 41 TRIGGERED_LOCATION_STOP_ANSWER
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 42 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 43 application
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_RESULT, 0, 0},                    // 44 result
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 46, 5},                    // 45 UNSOLICITED_LOCATION_REPORT
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 46 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_UNIT_ID, 0, 0},                   // 47 unit-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 48 application
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SUADDR, 0, 0},                    // 49 suaddr
    {EXI_PARTICLE_CHOICE, 1, 1, EXI_EL_NONE, 51, 2},                      // 50
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_INFO_DATA, 0, 0},                 // 51 info-data
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_OPERATION_ERROR, 0, 0},           // 52 operation-error
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 54, 5},                    // 53 LOCATION_PROTOCOL_REQUEST
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 54 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_UNIT_ID, 0, 0},                   // 55 unit-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 56 application
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SUADDR, 0, 0},                    // 57 suaddr
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_PROTOCOL_VERSION, 0, 0},  // 58 request-protocol-version
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 60, 5},                    // 59 LOCATION_PROTOCOL_REPORT
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_ID, 0, 0},                // 60 request-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_UNIT_ID, 0, 0},                   // 61 unit-id
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_APPLICATION, 0, 0},               // 62 application
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SUADDR, 0, 0},                    // 63 suaddr
    {EXI_PARTICLE_CHOICE, 1, 1, EXI_EL_NONE, 65, 2},                      // 64
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_PROTOCOL_VERSION, 0, 0},          // 65 protocol-version
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_RESULT, 0, 0},                    // 66 result
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 68, 22},                   // 67 QUERY_INFO
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_PRIO, 0, 0},              // 68 request-prio
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_RET_INFO, 0, 0},                  // 69 ret-info
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_MAX_RESP_TIME, 0, 0},     // 70 request-max-resp-time
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUIRE_MAX_RESP_TIME, 0, 0},     // 71 require-max-resp-time
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_MAX_INFO_AGE, 0, 0},      // 72 request-max-info-age
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUIRE_MAX_INFO_AGE, 0, 0},      // 73 require-max-info-age
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_HOR_ACC, 0, 0},           // 74 request-hor-acc
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUIRE_HOR_ACC, 0, 0},           // 75 require-hor-acc
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 90, 2},                      // 76
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 92, 2},                      // 77
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 94, 2},                      // 78
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 96, 2},                      // 79
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 98, 2},                      // 80
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 100, 2},                     // 81
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 102, 2},                     // 82
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 104, 2},                     // 83
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 106, 2},                     // 84
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 108, 2},                     // 85
    {EXI_PARTICLE_ELEMENT, 0, EXI_UNBOUNDED, EXI_EL_REQUEST_VENDOR_DATA, 0, 0},  // 86 the vendor data request
    {EXI_PARTICLE_ELEMENT, 0, EXI_UNBOUNDED, EXI_EL_REQUIRE_VENDOR_DATA, 0, 0},  // 87 the vendor data requirement
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUEST_LEV_CONF, 0, 0},                    // 88 request-lev-conf
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_REQUIRE_LEV_CONF, 0, 0},                    // 89 require-lev-conf
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_ALTITUDE, 0, 0},                    // 90 request-altitude
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_ALTITUDE_ACC, 0, 0},                // 91 request-altitude-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_ALTITUDE, 0, 0},                    // 92 require-altitude
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_ALTITUDE_ACC, 0, 0},                // 93 require-altitude-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_SPEED_HOR, 0, 0},                   // 94 request-speed-hor
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_SPEED_HOR_ACC, 0, 0},               // 95 request-speed-hor-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_SPEED_HOR, 0, 0},                   // 96 require-speed-hor
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_SPEED_HOR_ACC, 0, 0},               // 97 require-speed-hor-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_DIRECTION_HOR, 0, 0},               // 98 request-direction-hor
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_DIRECTION_HOR_ACC, 0, 0},           // 99 request-direction-hor-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_DIRECTION_HOR, 0, 0},               // 100 require-direction-hor
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_DIRECTION_HOR_ACC, 0, 0},           // 101 require-direction-hor-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_HEADING_HOR, 0, 0},                 // 102 request-heading-hor
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_HEADING_HOR_ACC, 0, 0},             // 103 request-heading-hor-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_HEADING_HOR, 0, 0},                 // 104 require-heading-hor
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_HEADING_HOR_ACC, 0, 0},             // 105 require-heading-hor-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_SPEED_VRT, 0, 0},                   // 106 request-speed-vrt
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUEST_SPEED_VRT_ACC, 0, 0},               // 107 request-speed-vrt-acc
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_SPEED_VRT, 0, 0},                   // 108 require-speed-vrt
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_REQUIRE_SPEED_VRT_ACC, 0, 0},               // 109 require-speed-vrt-acc
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 111, 5},                             // 110 PERIODIC_TRIGGER
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_START_TIME, 0, 0},                          // 111 start-time
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_STOP_TIME, 0, 0},                           // 112 stop-time
    {EXI_PARTICLE_SEQUENCE, 0, EXI_UNBOUNDED, EXI_EL_NONE, 116, 2},                 // 113
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_INTERVAL, 0, 0},                            // 114 interval
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_TRG_DISTANCE, 0, 0},                        // 115 trg-distance
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_TRG_CONDITION, 0, 0},                       // 116 trg-condition
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_VENDOR_TDATA, 0, 0},                     // 117 the trigger vendor data
    {EXI_PARTICLE_CHOICE, 0, 1, EXI_EL_NONE, 119, 2},                               // 118 ONESHOT_TRIGGER
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_START_TIME, 0, 0},                          // 119 start-time
    {EXI_PARTICLE_SEQUENCE, 1, EXI_UNBOUNDED, EXI_EL_NONE, 121, 2},                 // 120
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_TRG_CONDITION, 0, 0},                       // 121 trg-condition
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_VENDOR_TDATA, 0, 0},                     // 122 the trigger vendor data
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 124, 11},                            // 123 INFO_DATA
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_INFO_TIME, 0, 0},                           // 124 info-time
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SHAPE, 0, 0},                               // 125 shape
    {EXI_PARTICLE_SEQUENCE, 0, 1, EXI_EL_NONE, 135, 2},                             // 126
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_DIRECTION_HOR, 0, 0},                       // 127 direction-hor
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_DIRECTION_HOR_ACC, 0, 0},                   // 128 direction-hor-acc
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_HEADING_HOR, 0, 0},                         // 129 heading-hor
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_HEADING_HOR_ACC, 0, 0},                     // 130 heading-hor-acc
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SPEED_VRT, 0, 0},                           // 131 speed-vrt
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SPEED_VRT_ACC, 0, 0},                       // 132 speed-vrt-acc
    {EXI_PARTICLE_ELEMENT, 0, EXI_UNBOUNDED, EXI_EL_VENDOR_DATA, 0, 0},          // 133 the vendor data
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_LEV_CONF, 0, 0},                            // 134 lev-conf
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_SPEED_HOR, 0, 0},                           // 135 speed-hor
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_SPEED_HOR_ACC, 0, 0},                       // 136 speed-hor-acc
    {EXI_PARTICLE_CHOICE, 1, 1, EXI_EL_NONE, 138, 7},                               // 137 SHAPE
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_POINT_2D, 0, 0},                            // 138 point-2d
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_POINT_3D, 0, 0},                            // 139 point-3d
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_CIRCLE_2D, 0, 0},                           // 140 circle-2d
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_CIRCLE_3D, 0, 0},                           // 141 circle-3d
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_ELLIPSE_2D, 0, 0},                          // 142 ellipse-2d
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_ELLIPSE_3D, 0, 0},                          // 143 ellipse-3d
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_VENDOR_SHAPE, 0, 0},                     // 144 the vendor shape
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 146, 2},                             // 145 POINT2D
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LAT, 0, 0},                                 // 146 lat
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LONG, 0, 0},                                // 147 long
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 149, 4},                             // 148 POINT3D
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LAT, 0, 0},                                 // 149 lat
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LONG, 0, 0},                                // 150 long
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_ALTITUDE, 0, 0},                            // 151 altitude
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_ALTITUDE_ACC, 0, 0},                        // 152 altitude-acc
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 154, 3},                             // 153 CIRCLE2D
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LAT, 0, 0},                                 // 154 lat
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LONG, 0, 0},                                // 155 long
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_RADIUS, 0, 0},                              // 156 radius
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 158, 5},                             // 157 CIRCLE3D
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LAT, 0, 0},                                 // 158 lat
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LONG, 0, 0},                                // 159 long
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_RADIUS, 0, 0},                              // 160 radius
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_ALTITUDE, 0, 0},                            // 161 altitude
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_ALTITUDE_ACC, 0, 0},                        // 162 altitude-acc
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 164, 5},                             // 163 ELLIPSE2D
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LAT, 0, 0},                                 // 164 lat
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LONG, 0, 0},                                // 165 long
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_ANGLE, 0, 0},                               // 166 angle
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_SEMI_MAJOR, 0, 0},                          // 167 semi-major
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_SEMI_MINOR, 0, 0},                          // 168 semi-minor
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 170, 7},                             // 169 ELLIPSE3D
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LAT, 0, 0},                                 // 170 lat
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_LONG, 0, 0},                                // 171 long
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_ANGLE, 0, 0},                               // 172 angle
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_SEMI_MAJOR, 0, 0},                          // 173 semi-major
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_SEMI_MINOR, 0, 0},                          // 174 semi-minor
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_ALTITUDE, 0, 0},                            // 175 altitude
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_ALTITUDE_ACC, 0, 0},                        // 176 altitude-acc
    {EXI_PARTICLE_SEQUENCE, 1, 1, EXI_EL_NONE, 178, 2},                             // 177 OPERATION_ERROR
    {EXI_PARTICLE_ELEMENT, 1, 1, EXI_EL_RESULT, 0, 0},                              // 178 result
    {EXI_PARTICLE_ELEMENT, 0, 1, EXI_EL_CURRENT_TIME, 0, 0},                        // 179 current-time
};

constexpr const char* kNames[] = {
    "Application",
    "Immediate-Location-Report",
    "Immediate-Location-Request",
    "ImmediateLocationReport",
    "ImmediateLocationRequest",
    "Location-Protocol-Report",
    "Location-Protocol-Request",
    "LocationProtocolReport",
    "LocationProtocolRequest",
    "Shape",
    "Suaddr",
    "Triggered-Location-Answer",
    "Triggered-Location-Report",
    "Triggered-Location-Request",
    "Triggered-Location-Stop-Answer",
    "Triggered-Location-Stop-Request",
    "TriggeredLocationAnswer",
    "TriggeredLocationReport",
    "TriggeredLocationRequest",
    "TriggeredLocationStopAnswer",
    "TriggeredLocationStopRequest",
    "Unsolicited-Location-Report",
    "UnsolicitedLocationReport",
    "altitude",
    "altitude-acc",
    "angle",
    "application",
    "application-id",
    "circle-2d",
    "circle-3d",
    "circle2d",
    "circle3d",
    "current-time",
    "direction-hor",
    "direction-hor-acc",
    "ellipse-2d",
    "ellipse-3d",
    "ellipse2d",
    "ellipse3d",
    "floatAngle",
    "heading-hor",
    "heading-hor-acc",
    "impl-spec-data",
    "impl-spec-shape",
    "impl-spec-tag",
    "impl-spec-tdata",
    "implSpecData",
    "implSpecResult",
    "info-data",
    "info-time",
    "infoData",
    "intAngle",
    "intOrFloat",
    "interval",
    "lat",
    "latitude",
    "lev-conf",
    "levConf",
    "long",
    "longitude",
    "lrrpAngle",
    "oneshot-trigger",
    "oneshotTrigger",
    "operation-error",
    "operationError",
    "periodic-trigger",
    "periodicTrigger",
    "point-2d",
    "point-3d",
    "point2d",
    "point3d",
    "protocol-version",
    "protocolVersion",
    "query-info",
    "queryInfo",
    "radius",
    "recipient-addr",
    "recipientAddr",
    "request-altitude",
    "request-altitude-acc",
    "request-direction-hor",
    "request-direction-hor-acc",
    "request-heading-hor",
    "request-heading-hor-acc",
    "request-hor-acc",
    "request-id",
    "request-impl-spec-data",
    "request-lev-conf",
    "request-max-info-age",
    "request-max-resp-time",
    "request-prio",
    "request-prio-type",
    "request-protocol-version",
    "request-speed-hor",
    "request-speed-hor-acc",
    "request-speed-vrt",
    "request-speed-vrt-acc",
    "requestAltitude",
    "requestDirectionHor",
    "requestHeadingHor",
    "requestPrio",
    "requestSpeedHor",
    "requestSpeedVrt",
    "require-altitude",
    "require-altitude-acc",
    "require-direction-hor",
    "require-direction-hor-acc",
    "require-heading-hor",
    "require-heading-hor-acc",
    "require-hor-acc",
    "require-impl-spec-data",
    "require-lev-conf",
    "require-max-info-age",
    "require-max-resp-time",
    "require-speed-hor",
    "require-speed-hor-acc",
    "require-speed-vrt",
    "require-speed-vrt-acc",
    "requireAltitude",
    "requireDirectionHor",
    "requireHeadingHor",
    "requireSpeedHor",
    "requireSpeedVrt",
    "result",
    "result-code",
    "ret-info",
    "ret-info-accuracy",
    "ret-info-no-req-id",
    "ret-info-time",
    "retInfo",
    "semi-major",
    "semi-minor",
    "shape",
    "speed-hor",
    "speed-hor-acc",
    "speed-vrt",
    "speed-vrt-acc",
    "start-time",
    "stop-time",
    "suaddr",
    "suaddr-type",
    "trg-condition",
    "trg-distance",
    "uIntOrFloat",
    "unit-id",
    "unsignedFloat",
    "yesOrNo",
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == EXI_SCHEMA_NAME_COUNT);

constexpr int Compare(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) a++, b++;
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

// The tables hold together: names sorted and unique, each element and type
// row at its id, each particle's children in range, each type's rows in range.
constexpr bool TablesHold() {
  for (uint32_t k = 1; k < EXI_SCHEMA_NAME_COUNT; k++)
    if (Compare(kNames[k - 1], kNames[k]) >= 0) return false;
  for (uint32_t k = 1; k < EXI_ELEMENT_COUNT; k++)
    if (Compare(kElements[k - 1].name, kElements[k].name) >= 0) return false;
  uint32_t globals = 0;
  for (const ExiElementDecl& e : kElements) globals += e.global ? 1 : 0;
  if (globals != EXI_SCHEMA_GLOBAL_COUNT) return false;
  for (uint32_t k = 0; k < EXI_TYPE_COUNT; k++) {
    const ExiTypeDef& t = kTypes[k];
    if (t.kind == EXI_KIND_SIMPLE && t.content != k) return false;
    if (t.particle != EXI_NO_PARTICLE && t.particle >= sizeof(kParticles) / sizeof(kParticles[0])) return false;
    if (t.attr_first != EXI_NO_ROWS && t.attr_first + t.attr_count > sizeof(kAttributes) / sizeof(kAttributes[0]))
      return false;
    if (t.enum_first + t.enum_count > sizeof(kEnumValues) / sizeof(kEnumValues[0])) return false;
  }
  for (const ExiParticle& p : kParticles) {
    if (p.kind == EXI_PARTICLE_ELEMENT ? p.element >= EXI_ELEMENT_COUNT
                                       : p.first + p.count > sizeof(kParticles) / sizeof(kParticles[0]))
      return false;
  }
  return true;
}
static_assert(TablesHold());

constexpr ExiSchema kSchema = {
    kTypes,      EXI_TYPE_COUNT,
    kElements,   EXI_ELEMENT_COUNT,
    kAttributes, sizeof(kAttributes) / sizeof(kAttributes[0]),
    kParticles,  sizeof(kParticles) / sizeof(kParticles[0]),
    kEnumValues, sizeof(kEnumValues) / sizeof(kEnumValues[0]),
    kNames,      EXI_SCHEMA_NAME_COUNT,
    "",
};

}  // namespace

const ExiSchema& exi_Schema() { return kSchema; }

uint32_t exi_SchemaNBitWidth(const ExiSchema& s, ExiTypeId type) {
  if (type >= s.type_count) return 0;
  const ExiTypeDef& t = s.types[type];
  if (t.repr != EXI_REPR_NBIT || !t.has_min || !t.has_max || t.max < t.min) return 0;
  return exi_BitsFor(static_cast<uint64_t>(t.max - t.min) + 1);
}

ExiElementId exi_SchemaFindElement(const ExiSchema& s, const char* name) {
  for (uint32_t k = 0; k < s.element_count; k++)
    if (std::strcmp(s.elements[k].name, name) == 0) return static_cast<ExiElementId>(k);
  return EXI_EL_NONE;
}
