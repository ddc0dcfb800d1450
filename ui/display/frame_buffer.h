// Display frame buffers and drawing operations.
//
// The window system draws into a frame buffer in RAM through the six
// drawing operations this module supplies (QwDrawOps, qw_draw.h); the
// display driver sends the buffer to the glass. Display types: 0 none,
// 2 the colour display (4 bits per pixel), any other value monochrome.
//
// Colour buffer (type 2): width * height / 2 bytes, row-major, width / 2
// bytes a row; pixel (x, y) is in byte y * (width / 2) + x / 2, the high
// nibble for even x, holding a palette index. With the flip setting 0 the
// buffer is addressed from its last byte backwards and the two nibbles swap
// roles (the picture turned by 180 degrees).
// Monochrome buffer: pages * width bytes; byte page * width + x holds column
// x of rows 8 * page .. 8 * page + 7, bit (y mod 8) for row y (bit 0 the
// page's top row); 1 is black. With the flip setting 1 the buffer is
// addressed from its last byte backwards: page and bit from y + row offset
// (the display height mod 8), bit 7 - ((y + offset) mod 8).
// Example: 128 columns, flip 0: pixel (5, 9) is bit 1 of byte 128 + 5.
// The two flip polarities are opposite, as the two panels are mounted.
//
// Every drawing operation ignores pixels outside 0..width-1 x 0..height-1
// (a glyph's ink may reach past the box the text layer clipped) and does
// nothing while no buffer exists.
//
// Palette: a colour is a pointer to a three-byte record; the 15 records of
// ui_Palette() are the colours the UI uses, by index. Any other pointer (the
// window system's background colour among them) is index 0 (white); the
// monochrome buffer sets a pixel for black (index 1) and clears it for every
// other colour.
//
// Persistent variable 101 (8 bytes, big-endian): u32 flip setting, u32
// display mode. Example: flip 1, mode 4 is 00 00 00 01 00 00 00 04. A
// failed read gives 0 and 0.
//
// Ownership: the buffer is allocated here (sys_Malloc) by ui_DisplayOn and
// freed by ui_DisplayOff; the display driver only borrows it between
// ui_DisplayDriverSetBuffer and ui_DisplayDriverClearBuffer.
//
// UIMMI_ENGINE task; the frame-sent call-back is swapped under the scheduler
// lock because the driver side runs it.
#pragma once

#include <cstdint>

#include "core/bitmap_draw.h"
#include "ui/window_system/qw_draw.h"

constexpr uint32_t UI_DISPLAY_NONE = 0;
constexpr uint32_t UI_DISPLAY_COLOUR = 2;
constexpr uint32_t UI_PALETTE_COLOURS = 15;
constexpr uint16_t UI_DISPLAY_NV = 101;
constexpr uint32_t UI_DISPLAY_NV_SIZE = 8;
constexpr uint32_t UI_DISPLAY_TIMER_MS = 200;
constexpr uint16_t UI_DISPLAY_UPDATE_EVENT = 0x8013;
constexpr uint32_t UI_DISPLAY_DEFAULT_MODE_COLOUR = 4;
constexpr uint32_t UI_DISPLAY_DEFAULT_MODE_MONO = 1;
constexpr uint32_t UI_DISPLAY_FORCED_MODE = 3;

enum : uint32_t {
  UI_LOG_NO_DISPLAY = 11120,      // no display type even after the default probe (0, 0)
  UI_LOG_NO_GEOMETRY = 11121,     // width, height or pages 0 (which: 1, 2, 3; 0)
  UI_LOG_MODE_COLOUR = 11122,     // modes 3..5 on the monochrome display, still taken (mode, 0)
  UI_LOG_SHORT_BUFFER = 11123,    // a buffer smaller than the panel's frame, not sent (size, frame)
};

// Fatal stops: a buffer created while one exists (1, size), a buffer of size
// 0 (2, 0), a buffer freed when there is none (3, 0).

// Palette and drawing table.
const QwColour* ui_Palette(uint32_t index);  // null past 14
uint32_t ui_ColourIndex(const QwColour* colour);
// The palette record of a 0xRRGGBB value, else the background colour.
const QwColour* ui_PaletteColour(uint32_t rgb);
void ui_DrawOpsFill(QwDrawOps* table);

// Buffers.
void ui_FrameBufferCreateColour(uint32_t height, uint32_t width);
void ui_FrameBufferCreateMono(uint32_t pages, uint32_t width, uint32_t rowOffset);
void ui_FrameBufferFreeColour();
void ui_FrameBufferFreeMono();
void ui_FrameBufferClear(bool black);
void ui_FrameBufferClearColour(bool black);

// Display state.
void ui_DisplayOn();
void ui_DisplayOff();
bool ui_DisplayPresent();
bool ui_DisplayIsColour();
// The configured display type for the colour sets: 3 while the forced
// mode is on, else the current display mode.
uint32_t ui_DisplayType();
uint32_t ui_DisplayFlipGet();
// A change, and the restore at load, also set the key swap latch
// (mmi_KeySwapLatchSet) to the new orientation.
void ui_DisplayFlipSet(uint32_t flip);
void ui_DisplayFlipToggle();
void ui_DisplaySettingsLoad();
void ui_DisplayModeSet(uint32_t mode);
void ui_DisplayModeSetTemporary(uint32_t mode);
void ui_DisplayModeRestore();
uint32_t ui_DisplayModeGet();
bool ui_DisplayModeIs34();
void ui_DisplayForceMode3(bool flag);
void ui_DisplayTimerRestart();
using UiFrameSentFn = void (*)(uint32_t width, uint32_t height);
void ui_FrameSentSetCallback(UiFrameSentFn fn);
void ui_FrameSentNotify();
// At the engine's start (mmi_DisplayInit): a new boot's state, as the
// target's zeroed memory gives it. A buffer or timer of an earlier boot in
// the same process (the tests) belonged to that boot's heap and is forgotten.
void ui_DisplayBootReset();

// The display driver's side on this board (the LCD driver, the display
// link's geometry).
void ui_DisplayGeometryGet(uint32_t* type, uint32_t* width, uint32_t* height, uint32_t* pages);
float ui_DisplayPixelAspect();
void ui_DisplayProbeDefault();
uint32_t ui_DisplayWidth();
uint32_t ui_DisplayHeight();
void ui_DisplayDriverSetBuffer(const uint8_t* buffer);
void ui_DisplayDriverSend();
void ui_DisplayDriverClearBuffer();
void ui_DisplayDriverSetup(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f);
void ui_DisplayDriverRefresh();
void ui_DisplayDriverFlip(uint32_t flip);
// The sixth drawing operation: the glyph of a character in a font.
const QwGlyph* ui_GlyphLookup(const QwWindow* window, const QwFont* font, uint32_t character);
