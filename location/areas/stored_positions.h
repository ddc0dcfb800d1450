// Stored positions of area transitions and the area record. Each transition
// stores where it happened for its area; while the radio stays within the
// hysteresis radius of such a point, further transitions of that area are
// ignored, so a radio standing on a border does not flip in and out. Points
// whose transition action ran (kinds 17 and 18) are persistent: they are
// kept across power-off in persistent variable 38 with the areas the radio
// is inside and the last applied selection.
//
// Persistent variable 38 (320 bytes, big-endian; version: offset 6 holds 502):
//   OFFSET SIZE FIELD
//   0      4    selection kind of the last applied selection
//   4      2    its first item
//   6      2    502
//   8      12   its longitude record: u16 degrees, u16 minutes, u16
//                ten-thousandths, 2 unused, u32 hemisphere (3 E, 4 W)
//   20     12   its latitude record, the same (1 N, 2 S)
//   32     40   u16[20] areas the radio is inside
//   72     2    number of those areas (clamped to 20 when read)
//   74     2    unused
//   76     240  20 points: u16 area, 2 unused, f32 latitude, f32 longitude
//                (IEEE single precision, degrees, negative south/west)
//   316    2    number of points (clamped to 20 when read)
//   318    2    unused
// Example: kind 3, item 7, one area 2, one point of area 2 at 0.5 N 1.0 E:
//   00 00 00 03 00 07 01 F6 | records .. | 00 02 00 00 .. | @72 00 01 |
//   @76 00 02 00 00 3F 00 00 00 3F 80 00 00 | @316 00 01
//
// The image is read once per power-on (loc_AreaRecordGet, which also adds
// the power-down hook) and written once at power-down. PERS task.
#pragma once

#include <cstdint>

#include "location/gps/gps_arith.h"

constexpr uint16_t LOC_NV_AREA_RECORD = 38;
constexpr uint16_t LOC_AREA_RECORD_BYTES = 320;
constexpr uint16_t LOC_AREA_RECORD_MARK = 502;
constexpr uint16_t LOC_STORED_MAX = 20;

enum : uint32_t {
  LOC_LOG_AREA_LIST_FULL = 2750,  // an entered area with 20 listed (area, 20)
};

struct LocStoredPoint {
  uint16_t area;
  GpsPointF point;
};

// The decoded image of variable 38.
struct LocAreaRecord {
  uint32_t selectionKind;
  uint16_t firstItem;
  GpsCoordParts lon, lat;
  uint16_t areas[LOC_STORED_MAX];
  uint16_t areaCount;
  LocStoredPoint points[LOC_STORED_MAX];
  uint16_t pointCount;
};

// One encode/decode pair for the 320-byte image; decoding clamps both
// counts to 20 (a damaged or older write may hold more).
void loc_AreaRecordEncode(const LocAreaRecord* r, uint8_t (&out)[LOC_AREA_RECORD_BYTES]);
void loc_AreaRecordDecode(const uint8_t (&in)[LOC_AREA_RECORD_BYTES], LocAreaRecord* r);

LocAreaRecord* loc_AreaRecordGet();
void loc_AreaRecordSelectionWrite(uint32_t kind, uint16_t first_item, const GpsCoordParts* lon,
                                  const GpsCoordParts* lat);
void loc_StoredPointsRestore();
void loc_StoredPointNote(uint16_t area, const GpsCoordParts* lon, const GpsCoordParts* lat, bool persistent);
void loc_StoredPointsPrune(const GpsCoordParts* lat, const GpsCoordParts* lon);
bool loc_StoredPointExists(uint16_t area);
bool loc_StoredPointRemoveAt(uint16_t index);
void loc_StoredAreaEntered(uint16_t area, const GpsCoordParts* lon, const GpsCoordParts* lat);
void loc_StoredAreaLeft(uint16_t area, const GpsCoordParts* lon, const GpsCoordParts* lat);
void loc_HysteresisRadiusSet(uint32_t metres);
void loc_HoldPositionSet(const GpsCoordParts* lat, const GpsCoordParts* lon);
// Evaluates the hold position (when set and the radius is not 0) as a fix.
void loc_HoldPositionEvaluate();
bool loc_StoredStop();

// Test support.
struct LocStoredView {
  uint16_t count;
  LocStoredPoint points[LOC_STORED_MAX];
  uint8_t persistent[LOC_STORED_MAX];
  uint64_t radiusSquared;
  bool holdSet;
};
LocStoredView loc_StoredView();
// Runs the power-down save now (the hook's body) with a completion.
void loc_AreaRecordSaveForTest(void (*done)());
void loc_StoredTestReset();
// A power-on as far as this module goes: the image is read again at the next
// loc_AreaRecordGet (the power-down hook stays added) and stop is cleared.
void loc_StoredReloadForTest();
