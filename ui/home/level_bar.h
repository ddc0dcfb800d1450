// The level bar view: a child window of an adjustment dialog that shows a
// value as a bar between two end texts, with a title above; and the
// horizontal level meter a dialog draws.
//
// Geometry (w, h the window's size, integer division at each step):
//   margin m = w / 16; outer width w - 2m; inner width iw = w - 2m - 4
//   bar height h * 10 / 64, the bar's top centred in the space the title
//   line and the end-text line leave
//   type 1 (filled bar): fill (value - minimum) * iw / (maximum - minimum)
//   from the inner left edge (m + 2)
//   type 2 (slider): knob iw / 10 wide, its left edge at
//   m + 2 + (iw - knob) * fill / iw, fill as for type 1
// Worked example, w 128, h 64, minimum 0, maximum 10, value 5: m 8, iw 108,
// bar height 10, fill 54; as a slider the knob (10) starts at 10 + 98 * 54 /
// 108 = 59, and at value 10 it ends at 10 + 98 + 10 = 118, the inner right
// edge.
//
// Bad ranges are logged and drawn as far as they go: a minimum not below
// the maximum logs UI_LOG_LEVEL_RANGE and draws the frame and the texts
// without fill (the fill would divide by zero); a value outside the range
// logs UI_LOG_LEVEL_VALUE and is drawn clamped to the bar.
//
// The window's record (LevelBarState) belongs to the window and is freed on
// its destruction (event 8); the title is copied into it.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/framework/screens.h"

struct QwGc;
struct QwWindow;

constexpr uint32_t UI_LEVEL_TITLE_CHARS = 20;
constexpr uint32_t UI_LEVEL_END_TEXT_CHARS = 19;
constexpr uint32_t UI_LEVEL_FILL_COLOUR = 29;
constexpr uint32_t UI_LEVEL_FRAME_COLOUR = 30;
constexpr uint32_t UI_LEVEL_METER_COLOUR = 28;

enum : uint32_t {
  UI_LOG_LEVEL_RANGE = 2814,  // a level bar whose minimum is not below its maximum (minimum, maximum)
  UI_LOG_LEVEL_VALUE = 2815,  // a level bar value outside minimum..maximum (value, maximum)
  UI_LOG_LEVEL_TYPE = 2816,   // a level bar of a type other than 0, 1 and 2 (type, 0)
};

enum : uint32_t {
  UI_LEVEL_NONE = 0,
  UI_LEVEL_FILLED = 1,
  UI_LEVEL_SLIDER = 2,
};

struct LevelBarState {
  ScreenDesc screen;
  uint32_t fillColour;   // display layout entry 29
  uint32_t frameColour;  // entry 30
  UiFontStyle textFont0;  // the parent dialog's text colours
  UiFontStyle textFont1;
  char title[UI_LEVEL_TITLE_CHARS + 1];
  uint32_t leftTextId;
  uint32_t rightTextId;
  uint16_t value;
  uint16_t maximum;
  uint32_t type;
  uint32_t minimum;
};

// Where the bar lies and how much of it is filled (window coordinates).
struct LevelBarGeometry {
  int32_t margin;
  int32_t outerWidth;
  int32_t innerWidth;
  int32_t barHeight;
  int32_t fill;      // type 1: the fill width (0 without fill)
  int32_t knobX;     // type 2: the knob's left edge
  int32_t knobWidth; // type 2: 0 for other types
  bool drawFill;     // false: only the frame (bad range or type)
};
// The geometry of a bar, logging the bad range, value and type.
LevelBarGeometry ui_LevelBarGeometry(int32_t w, int32_t h, uint32_t value, uint32_t maximum, uint32_t minimum,
                                     uint32_t type);

QwWindow* ui_LevelBarCreate(QwWindow* parent, int16_t x, int16_t y, int16_t w, int16_t h, QwWindow** out);
int ui_LevelBarHandler(QwEvent* event);
void ui_LevelBarSet(LevelBarState* state, const char* title, uint32_t leftTextId, uint32_t rightTextId,
                    uint16_t value, uint16_t maximum, uint32_t type, uint32_t minimum);
LevelBarState* ui_LevelBarStateOf(const QwWindow* window);
void ui_LevelBarDraw(QwGc* gc);
void ui_LevelBarPaint(QwGc* gc, uint32_t leftTextId, uint32_t rightTextId, uint32_t value, uint32_t maximum,
                      uint32_t minimum, uint32_t type, const char* title);
// The horizontal meter of a dialog: the application's level (0..1000)
// when it is known, drawn below top.
void ui_LevelBarHorizontal(QwGc* gc, int32_t width, int32_t height, int32_t top);
// The fill length of the horizontal meter for a level (0..1000, clamped).
int32_t ui_LevelBarHorizontalFill(int32_t width, uint32_t level);
