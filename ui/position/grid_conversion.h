// Grid conversion: latitude and longitude to a UTM zone, latitude band,
// easting and northing (the transverse Mercator projection by its series in
// double precision), and the MGRS 100 km square letters of a UTM reference.
//
// The projection is slow in software floating point, so the position display
// hands it to the DATABASE task: ui_GridConvertRequest copies the position
// into a heap request (the 0x802E layout of position_display.h) and posts a
// deferred call; ui_GridConvertRun converts there, answers the UIMMI_ENGINE
// task with engine event 0x802E (92 bytes) and frees the request. Every
// request is answered, whatever its contents.
//
// Parameters (codeplug instance 2, table 0x266, loaded on the first
// conversion and kept until a restart):
//   0x26600 semi-major axis a, text (<= 17 characters)      6378137.0
//   0x26601 inverse flattening, text                        298.257222101
//   0x26602 scale on the central meridian k0, text          0.9996
//   0x26603 false easting, 32 bits                          500000
//   0x26604 false northing, 32 bits (added when negative)   10000000
//   0x26605 central meridian of zone 1, 16 bits signed      -177
//   0x26606 zone width in degrees, 16 bits                  6
// A closed instance or an integer field that does not read as one element
// gives all seven defaults. A text that is not a finite number above zero
// keeps its default, and so does a zone width of 0: a stored 0 would make
// the projection divide by zero or give NaN. A result that is still not
// finite (or out of range for the record) is answered as no grid: zone 0,
// band '?'.
//
// GridParams: written only on the DATABASE task, read only there.
#pragma once

#include <cstdint>

#include "ui/position/position_display.h"

struct UtmRef {
  uint16_t zone;  // 1..60; 0 none
  char band;      // '?' none
  uint32_t easting;
  uint32_t northing;
};

struct GridParams {
  uint16_t zoneWidth;
  int16_t zone1Meridian;
  uint32_t falseNorthing;
  uint32_t falseEasting;
  double scale;
  double inverseFlattening;
  double semiMajor;
  uint8_t loaded;
};

constexpr uint32_t UI_FIELD_GRID_AXIS = 0x26600;
constexpr uint32_t UI_FIELD_GRID_FLATTENING = 0x26601;
constexpr uint32_t UI_FIELD_GRID_SCALE = 0x26602;
constexpr uint32_t UI_FIELD_GRID_EASTING = 0x26603;
constexpr uint32_t UI_FIELD_GRID_NORTHING = 0x26604;
constexpr uint32_t UI_FIELD_GRID_MERIDIAN = 0x26605;
constexpr uint32_t UI_FIELD_GRID_WIDTH = 0x26606;
constexpr uint32_t UI_GRID_TEXT_CHARS = 17;

// UIMMI_ENGINE task: the request goes to the DATABASE task.
void ui_GridConvertRequest(const PositionRecord& position);
// DATABASE task: converts and answers; frees request (a heap block of the
// request layout, 92 bytes).
void ui_GridConvertRun(uint8_t* request);
// The projection. south and west make the values negative. Returns false
// (and zone 0, band '?', 0 and 0) when the result is not a finite value.
bool ui_LatLonToUtm(uint32_t* easting, uint32_t* northing, int* zone, char* band, uint32_t latDegrees,
                    uint32_t latMinutes, uint32_t latFraction, uint32_t lonDegrees, uint32_t lonMinutes,
                    uint32_t lonFraction, bool south, bool west);
void ui_UtmToMgrs(const UtmRef& in, MgrsRef* out);

// Test support: the parameters in use, and the task the last run ran on.
const GridParams& ui_GridParams();
uint32_t ui_GridLastRunTask();
void ui_GridTestReset();
