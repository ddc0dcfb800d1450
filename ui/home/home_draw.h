// Home screen drawing: the home screen's draw callbacks (normal and busy
// view) and its child window, the channel area, which draws the two display
// lines, the number text and the level meter.
//
// The home screen draws the soft-key labels (through the overlay) and fills
// the channel area's record; the channel area draws itself:
// - Two lines: the primary text in the layout's font for two lines (or,
//   with the big-font flag, the larger font between 4 and that one that
//   fits), the secondary in font 19 when its style byte is set, else font 6
//   with the small-font flag, else the primary's font; differing fonts move
//   the lines by a quarter of the height difference. A secondary text with
//   the marker 0x12 draws the part before it as usual and the part after it
//   right-aligned on a box filled in the text colour, in the background
//   colour. With the number shown both texts are centred, else they start
//   at the layout's margin.
// - One line: with the number shown the text centred in font 17 and the
//   number in font 5 on the line below at the right end (dropped when it
//   does not fit); else the text centred in the largest font between 4 and 2
//   that fits.
// - The level meter (with the meter flag): a column at the right edge, as
//   wide as the frame and the bar (ui_LevelMeterWidth), whose filled height
//   from the bottom is level (0..1000, clamped) * inner height / 1000; a
//   frame width of 1 draws a plain rectangle, wider frames a filled outer
//   and a cleared inner rectangle. The text lines keep clear of the column.
//
// The channel area's record belongs to its window and is freed on event 8.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/framework/screens.h"
#include "ui/window_system/qw_window.h"

constexpr uint32_t HOME_AREA_TEXT_CHARS = 36;
constexpr uint32_t HOME_AREA_NUMBER_CHARS = 37;
constexpr char HOME_AREA_MARKER = 0x12;
constexpr uint32_t HOME_METER_BAR_WIDTH = 6;
constexpr uint32_t HOME_METER_MAX = 1000;
constexpr uint32_t HOME_BUSY_TEXT = 674;

struct ChannelAreaState {
  ScreenDesc screen;  // font0 / font1: the back and foreground fonts of the home screen
  uint32_t lineMode;  // 1 one line, 2 two lines
  uint8_t bigFont;
  uint8_t smallFont;
  uint8_t meter;
  char texts[2][HOME_AREA_TEXT_CHARS + 1];
  uint32_t styles[2];  // 4-byte style flags; the low byte is the style byte
  char number[HOME_AREA_NUMBER_CHARS + 1];
  uint8_t numberShown;
};

void ui_HomeDraw(QwGc* gc);
void ui_HomeBusyDraw(QwGc* gc);
// The soft-key labels go to the overlay again at the next draw (focus in).
void ui_HomeLabelsForget();

// Channel area.
QwWindow* ui_ChannelAreaCreate(QwWindow* parent, int16_t x, int16_t y, int16_t w, int16_t h, QwWindow** out);
int ui_ChannelAreaHandler(QwEvent* event);
void ui_ChannelAreaDraw(QwGc* gc);
ChannelAreaState* ui_ChannelAreaStateOf(const QwWindow* area);
// texts[i] for i < lineCount (null: empty); styles may be null (0).
void ui_ChannelAreaSet(QwWindow* area, uint32_t lineMode, const uint32_t* styles, const char* const* texts,
                       uint32_t lineCount, const char* numberText, bool numberShown, bool meter, uint32_t font);
// Centred text with its top at y.
void ui_ChannelAreaText(QwGc* gc, uint32_t fontId, int32_t y, const char* text);
// Centred text at y in the largest font between 4 and 2 that fits width
// (with bigFont the largest between 4 and 1); the font used.
uint32_t ui_ChannelAreaTextFit(QwGc* gc, uint32_t fontId, int32_t y, int32_t width, bool bigFont, const char* text);

// Level meter.
void ui_LevelMeterDraw(QwGc* gc, const QwWindow* window);
int32_t ui_LevelMeterWidth(const QwWindow* window);
// The filled height of a meter whose inner height is innerHeight.
int32_t ui_LevelMeterFill(uint32_t level, int32_t innerHeight);
