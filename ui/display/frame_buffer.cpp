#include "ui/display/frame_buffer.h"

#include <cstring>

#include "core/bitfield.h"
#include "core/fatal.h"
#include "core/fault_log.h"
#include "core/heap.h"
#include "core/sw_timer.h"
#include "core/task.h"
#include "drivers/display.h"
#include "drivers/display_level.h"
#include "mmi/engine/display_link.h"
#include "mmi/engine/key_codes.h"
#include "mmi/low/display_layout.h"
#include "platform/hal/hal.h"
#include "platform/kernel/kernel.h"
#include "storage/nv_store.h"
#include "ui/display/frame_buffer_test_hooks.h"

namespace {

// The palette, by index.
constexpr QwColour kPalette[UI_PALETTE_COLOURS] = {
    {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0x80, 0x80, 0x80}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0x00},
    {0xFF, 0xA5, 0x00}, {0x00, 0xFF, 0x00}, {0xAD, 0xD8, 0xE6}, {0x00, 0x00, 0x8B}, {0x90, 0xEE, 0x90},
    {0x00, 0x64, 0x00}, {0x8B, 0x00, 0x00}, {0xD3, 0xD3, 0xD3}, {0xA9, 0xA9, 0xA9}, {0xFF, 0x45, 0x00},
};
constexpr uint32_t kBlackIndex = 1;

struct Display {
  uint32_t type;
  uint32_t width;
  uint32_t height;
  uint32_t pages;
  uint8_t* buffer;
  uint8_t* last;       // the buffer's last byte
  uint32_t size;
  uint32_t rowBytes;   // colour: width / 2
  uint32_t stride;     // monochrome: width
  uint32_t rowOffset;  // monochrome: height mod 8
  bool fromEnd;        // addressed from the last byte backwards
  uint32_t flip;
  uint32_t mode;
  uint32_t savedMode;
  bool forced;
  bool on;
  SwTimer* timer;
  UiFrameSentFn frameSent;
  bool testGeometry;
  uint32_t testType, testWidth, testHeight, testPages;
};
Display g;

bool Inside(int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && static_cast<uint32_t>(x) < g.width && static_cast<uint32_t>(y) < g.height;
}

// ---- Colour buffer ----

void PutNibble(int32_t x, int32_t y, uint8_t index) {
  const uint32_t offset = static_cast<uint32_t>(y) * g.rowBytes + static_cast<uint32_t>(x) / 2;
  uint8_t* b = g.fromEnd ? g.last - offset : g.buffer + offset;
  const bool high = (x % 2 == 0) != g.fromEnd;
  *b = high ? static_cast<uint8_t>((*b & 0x0F) | index << 4) : static_cast<uint8_t>((*b & 0xF0) | index);
}

uint8_t IndexOf(const QwGc* gc) { return static_cast<uint8_t>(ui_ColourIndex(gc->colour)); }

void ColourPixel(const QwGc* gc, int32_t x, int32_t y) {
  if (g.buffer == nullptr || !Inside(x, y)) return;
  PutNibble(x, y, IndexOf(gc));
}

void ColourByte(const QwGc* gc, int32_t x, int32_t y, uint8_t bits) {
  if (g.buffer == nullptr) return;
  const uint8_t index = IndexOf(gc);
  for (int32_t i = 0; i < 8; i++) {
    if ((bits & (0x80 >> i)) != 0 && Inside(x + i, y)) PutNibble(x + i, y, index);
  }
}

// Clamps a span to the columns; false when nothing is left.
bool ClampSpan(int32_t* a, int32_t* b, uint32_t limit) {
  if (*a < 0) *a = 0;
  if (*b >= static_cast<int32_t>(limit)) *b = static_cast<int32_t>(limit) - 1;
  return *a <= *b;
}

void ColourHLine(const QwGc* gc, int32_t x1, int32_t y, int32_t x2) {
  if (g.buffer == nullptr || y < 0 || static_cast<uint32_t>(y) >= g.height || !ClampSpan(&x1, &x2, g.width)) return;
  const uint8_t index = IndexOf(gc);
  int32_t x = x1;
  if (x % 2 != 0) PutNibble(x++, y, index);  // a leading odd pixel
  const auto pair = static_cast<uint8_t>(index << 4 | index);
  for (; x + 1 <= x2; x += 2) {
    const uint32_t offset = static_cast<uint32_t>(y) * g.rowBytes + static_cast<uint32_t>(x) / 2;
    *(g.fromEnd ? g.last - offset : g.buffer + offset) = pair;
  }
  if (x == x2) PutNibble(x, y, index);  // a trailing even pixel
}

void ColourVLine(const QwGc* gc, int32_t x, int32_t y1, int32_t y2) {
  if (g.buffer == nullptr || x < 0 || static_cast<uint32_t>(x) >= g.width || !ClampSpan(&y1, &y2, g.height)) return;
  const uint8_t index = IndexOf(gc);
  for (int32_t y = y1; y <= y2; y++) PutNibble(x, y, index);
}

void ColourFill(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h) {
  for (int32_t r = 0; r < h; r++) ColourHLine(gc, x, y + r, x + w - 1);
}

// ---- Monochrome buffer ----

// The byte and bit of pixel (x, y).
uint8_t* MonoByte(int32_t x, int32_t y, uint8_t* mask) {
  if (!g.fromEnd) {
    *mask = static_cast<uint8_t>(1u << (y % 8));
    return g.buffer + static_cast<uint32_t>(y / 8) * g.stride + static_cast<uint32_t>(x);
  }
  const uint32_t yy = static_cast<uint32_t>(y) + g.rowOffset;
  *mask = static_cast<uint8_t>(1u << (7 - yy % 8));
  return g.last - ((yy / 8) * g.stride + static_cast<uint32_t>(x));
}

bool Black(const QwGc* gc) { return ui_ColourIndex(gc->colour) == kBlackIndex; }

void PutBit(int32_t x, int32_t y, bool black) {
  uint8_t mask = 0;
  uint8_t* b = MonoByte(x, y, &mask);
  *b = black ? static_cast<uint8_t>(*b | mask) : static_cast<uint8_t>(*b & ~mask);
}

void MonoPixel(const QwGc* gc, int32_t x, int32_t y) {
  if (g.buffer == nullptr || !Inside(x, y)) return;
  PutBit(x, y, Black(gc));
}

void MonoByteOp(const QwGc* gc, int32_t x, int32_t y, uint8_t bits) {
  if (g.buffer == nullptr) return;
  const bool black = Black(gc);
  for (int32_t i = 0; i < 8; i++) {
    if ((bits & (0x80 >> i)) != 0 && Inside(x + i, y)) PutBit(x + i, y, black);
  }
}

void MonoHLine(const QwGc* gc, int32_t x1, int32_t y, int32_t x2) {
  if (g.buffer == nullptr || y < 0 || static_cast<uint32_t>(y) >= g.height || !ClampSpan(&x1, &x2, g.width)) return;
  const bool black = Black(gc);
  for (int32_t x = x1; x <= x2; x++) PutBit(x, y, black);
}

void MonoVLine(const QwGc* gc, int32_t x, int32_t y1, int32_t y2) {
  if (g.buffer == nullptr || x < 0 || static_cast<uint32_t>(x) >= g.width || !ClampSpan(&y1, &y2, g.height)) return;
  const bool black = Black(gc);
  for (int32_t y = y1; y <= y2; y++) PutBit(x, y, black);
}

// Rows of a partly covered page go as horizontal lines; a page the fill
// covers wholly is written as w bytes at once.
void MonoFill(const QwGc* gc, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (g.buffer == nullptr || w <= 0 || h <= 0) return;
  int32_t x2 = x + w - 1;
  int32_t y2 = y + h - 1;
  if (!ClampSpan(&x, &x2, g.width) || !ClampSpan(&y, &y2, g.height)) return;
  const bool black = Black(gc);
  const uint32_t shift = g.fromEnd ? g.rowOffset : 0;
  for (int32_t row = y; row <= y2;) {
    const uint32_t yy = static_cast<uint32_t>(row) + shift;
    if (yy % 8 == 0 && row + 7 <= y2) {
      for (int32_t c = x; c <= x2; c++) {
        uint8_t mask = 0;
        *MonoByte(c, row, &mask) = black ? 0xFF : 0x00;
      }
      row += 8;
    } else {
      MonoHLine(gc, x, row, x2);
      row++;
    }
  }
}

// ---- Buffers and settings ----

void Allocate(uint32_t size) {
  if (g.buffer != nullptr) SYS_FATAL(1, size);
  if (size == 0) SYS_FATAL(2, 0);
  g.buffer = static_cast<uint8_t*>(sys_Malloc(size));
  g.size = size;
  g.last = g.buffer + size - 1;
}

void Release() {
  if (g.buffer == nullptr) SYS_FATAL(3, 0);
  sys_Free(g.buffer);
  g.buffer = g.last = nullptr;
  g.size = 0;
}

// Colour: from the start when the setting is 1; monochrome: from the end.
void ApplyFlip() { g.fromEnd = g.type == UI_DISPLAY_COLOUR ? g.flip == 0 : g.flip == 1; }

void SaveSettings() {
  if (!nv_BeginUpdate()) return;
  uint8_t b[UI_DISPLAY_NV_SIZE];
  sys_PutBe32(b, g.flip);
  sys_PutBe32(b + 4, g.mode);
  nv_Write(UI_DISPLAY_NV, b, sizeof b);
  nv_EndUpdate(nullptr);
}

uint32_t ModeRule(uint32_t mode) {
  const bool colour = g.type == UI_DISPLAY_COLOUR;
  if (mode == 0) return colour ? UI_DISPLAY_DEFAULT_MODE_COLOUR : UI_DISPLAY_DEFAULT_MODE_MONO;
  if (mode >= 3 && mode <= 5 && !colour) log_Error(UI_LOG_MODE_COLOUR, HAL_HERE(), mode, 0);
  return mode;
}

}  // namespace

const QwColour* ui_Palette(uint32_t index) { return index < UI_PALETTE_COLOURS ? &kPalette[index] : nullptr; }

uint32_t ui_ColourIndex(const QwColour* colour) {
  for (uint32_t i = 0; i < UI_PALETTE_COLOURS; i++) {
    if (colour == &kPalette[i]) return i;
  }
  return 0;
}

const QwColour* ui_PaletteColour(uint32_t rgb) {
  for (const QwColour& c : kPalette) {
    if ((static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue) == rgb) return &c;
  }
  return &QW_BACKGROUND_COLOUR;
}

void ui_DrawOpsFill(QwDrawOps* table) {
  if (g.type == UI_DISPLAY_COLOUR) {
    *table = {ColourPixel, ColourByte, ColourHLine, ColourVLine, ColourFill, ui_GlyphLookup};
  } else {
    *table = {MonoPixel, MonoByteOp, MonoHLine, MonoVLine, MonoFill, ui_GlyphLookup};
  }
}

void ui_FrameBufferCreateColour(uint32_t height, uint32_t width) {
  Allocate(width * height / 2);
  g.rowBytes = width / 2;
}

void ui_FrameBufferCreateMono(uint32_t pages, uint32_t width, uint32_t rowOffset) {
  Allocate(pages * width);
  g.stride = width;
  g.rowOffset = rowOffset;
}

void ui_FrameBufferFreeColour() { Release(); }
void ui_FrameBufferFreeMono() { Release(); }

void ui_FrameBufferClearColour(bool black) {
  if (g.buffer != nullptr) std::memset(g.buffer, black ? 0x11 : 0x00, g.size);
}

void ui_FrameBufferClear(bool black) {
  if (g.type == UI_DISPLAY_COLOUR) {
    ui_FrameBufferClearColour(black);
  } else if (g.buffer != nullptr) {
    std::memset(g.buffer, black ? 0xFF : 0x00, g.size);
  }
}

void ui_DisplayOn() {
  if (g.buffer != nullptr) return;
  if (g.timer == nullptr) g.timer = sys_TimerCreateEvent(UI_DISPLAY_UPDATE_EVENT, TASK_UIMMI_ENGINE);
  g.forced = false;
  g.on = true;
  uint32_t type = 0;
  ui_DisplayGeometryGet(&type, &g.width, &g.height, &g.pages);
  g.type = type;
  if (type == UI_DISPLAY_NONE) {
    // No display: the default geometry, the type kept at none.
    ui_DisplayProbeDefault();
    ui_DisplayGeometryGet(&type, &g.width, &g.height, &g.pages);
    if (type == UI_DISPLAY_NONE) log_Error(UI_LOG_NO_DISPLAY, HAL_HERE(), 0, 0);
  }
  if (g.width == 0) log_Error(UI_LOG_NO_GEOMETRY, HAL_HERE(), 1, 0);
  if (g.height == 0) log_Error(UI_LOG_NO_GEOMETRY, HAL_HERE(), 2, 0);
  if (g.pages == 0) log_Error(UI_LOG_NO_GEOMETRY, HAL_HERE(), 3, 0);
  if (g.type == UI_DISPLAY_COLOUR) {
    ui_FrameBufferCreateColour(g.height, g.width);
  } else {
    ui_FrameBufferCreateMono(g.pages, g.width, g.height % 8);
  }
  ApplyFlip();
  ui_FrameBufferClear(false);
  ui_DisplayDriverSetBuffer(g.buffer);
}

void ui_DisplayOff() {
  if (!g.on) return;
  ui_DisplayDriverSetup(0, 0, 0, 0, 0, 0);
  ui_FrameBufferClear(false);
  ui_DisplayDriverSend();
  ui_DisplayDriverClearBuffer();
  if (g.timer != nullptr) sys_TimerDelete(&g.timer);
  if (g.buffer != nullptr) {
    if (g.type == UI_DISPLAY_COLOUR) {
      ui_FrameBufferFreeColour();
    } else {
      ui_FrameBufferFreeMono();
    }
  }
  g.on = false;
}

bool ui_DisplayPresent() { return g.type != UI_DISPLAY_NONE; }
bool ui_DisplayIsColour() { return g.type == UI_DISPLAY_COLOUR; }
uint32_t ui_DisplayType() { return ui_DisplayModeGet(); }
uint32_t ui_DisplayFlipGet() { return g.flip; }

void ui_DisplayFlipSet(uint32_t flip) {
  if (flip == g.flip) return;
  g.flip = flip;
  ApplyFlip();
  SaveSettings();
  // The direction keys follow the display: turned over, left and right (and
  // up and down) swap from the next key on.
  mmi_KeySwapLatchSet(static_cast<uint8_t>(g.flip != 0 ? 1 : 0));
}

void ui_DisplayFlipToggle() {
  ui_DisplayFlipSet(g.flip == 0 ? 1 : 0);
  ui_DisplayDriverFlip(g.flip);
}

void ui_DisplaySettingsLoad() {
  uint8_t b[UI_DISPLAY_NV_SIZE] = {};
  if (!nv_Read(UI_DISPLAY_NV, b, sizeof b)) std::memset(b, 0, sizeof b);
  g.flip = sys_GetBe32(b);
  const uint32_t mode = sys_GetBe32(b + 4);
  // No accessory configuration of the radio gives a mounting orientation,
  // so the stored flip stands.
  ApplyFlip();
  ui_DisplayDriverFlip(g.flip);
  mmi_KeySwapLatchSet(static_cast<uint8_t>(g.flip != 0 ? 1 : 0));
  g.mode = g.savedMode = ModeRule(mode);
}

void ui_DisplayModeSet(uint32_t mode) {
  g.mode = g.savedMode = ModeRule(mode);
  SaveSettings();
}

void ui_DisplayModeSetTemporary(uint32_t mode) { g.mode = mode; }
void ui_DisplayModeRestore() { g.mode = g.savedMode; }
uint32_t ui_DisplayModeGet() { return g.forced ? UI_DISPLAY_FORCED_MODE : g.mode; }
bool ui_DisplayModeIs34() { return g.forced || g.mode == 3 || g.mode == 4; }

void ui_DisplayForceMode3(bool flag) {
  if (g.type == UI_DISPLAY_COLOUR) g.forced = flag;
}

void ui_DisplayTimerRestart() {
  if (g.timer == nullptr) g.timer = sys_TimerCreateEvent(UI_DISPLAY_UPDATE_EVENT, TASK_UIMMI_ENGINE);
  sys_TimerStart(g.timer, UI_DISPLAY_TIMER_MS);
}

void ui_FrameSentSetCallback(UiFrameSentFn fn) {
  const KernSchedLockGuard lock;
  g.frameSent = fn;
}

void ui_FrameSentNotify() {
  UiFrameSentFn fn = nullptr;
  {
    const KernSchedLockGuard lock;
    fn = g.frameSent;
  }
  if (fn != nullptr) fn(g.width, g.height);
}

void ui_DisplayBootReset() { g = Display{}; }

// ---- The display driver's side on this board ----

void ui_DisplayGeometryGet(uint32_t* type, uint32_t* width, uint32_t* height, uint32_t* pages) {
  if (g.testGeometry) {
    *type = g.testType;
    *width = g.testWidth;
    *height = g.testHeight;
    *pages = g.testPages;
    return;
  }
  mmi_DisplayGeometryGet(type, width, height, pages);
}

float ui_DisplayPixelAspect() { return mmi_DisplayAspect(); }
void ui_DisplayProbeDefault() {
  if (g.testGeometry) {
    g.testWidth = 96;
    g.testHeight = 60;
    g.testPages = 8;
    g.testType = 1;
    return;
  }
  mmi_DisplayDefaults();
}
uint32_t ui_DisplayWidth() { return mmi_DisplayWidth(); }
uint32_t ui_DisplayHeight() { return mmi_DisplayHeight(); }

// The LCD driver sends the whole panel frame (8 pages of 128 columns) from
// the buffer it holds: a smaller buffer (the default geometry of a board
// without a display) is not handed over, or the driver would read past it.
void ui_DisplayDriverSetBuffer(const uint8_t* buffer) {
  if (buffer == nullptr || !mmi_DisplayPresent()) return;
  if (g.size < IO_DISPLAY_FRAME) {
    log_Error(UI_LOG_SHORT_BUFFER, HAL_HERE(), g.size, IO_DISPLAY_FRAME);
    return;
  }
  io_DisplaySetFrame(buffer);
  io_DisplayRestart(IO_DISPLAY_LEVEL_FROM_CODEPLUG);
  io_DisplayRefresh();
}

void ui_DisplayDriverSend() {
  io_DisplayRefresh();
  ui_FrameSentNotify();
}

void ui_DisplayDriverClearBuffer() { io_DisplayBlank(); }
void ui_DisplayDriverSetup(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}  // nothing on this board
void ui_DisplayDriverRefresh() { io_DisplayRestart(IO_DISPLAY_LEVEL_FROM_CODEPLUG); }
void ui_DisplayDriverFlip(uint32_t) {}  // the buffer addressing turns the picture

const QwGlyph* ui_GlyphLookup(const QwWindow* window, const QwFont* font, uint32_t character) {
  return ui_FontGlyphLookup(window, font, character);
}

// ---- Tests ----

FrameBufferView ui_FrameBufferTestView() {
  return {g.type, g.width, g.height, g.pages, g.buffer, g.size, g.on};
}

uint32_t ui_FrameBufferTestPixel(uint32_t x, uint32_t y) {
  const auto px = static_cast<int32_t>(x);
  const auto py = static_cast<int32_t>(y);
  if (g.buffer == nullptr || !Inside(px, py)) return 0;
  if (g.type == UI_DISPLAY_COLOUR) {
    const uint32_t offset = y * g.rowBytes + x / 2;
    const uint8_t b = g.fromEnd ? *(g.last - offset) : g.buffer[offset];
    const bool high = (x % 2 == 0) != g.fromEnd;
    return high ? b >> 4 : b & 0x0F;
  }
  uint8_t mask = 0;
  return (*MonoByte(px, py, &mask) & mask) != 0 ? 1 : 0;
}

void ui_DisplayTestSetType(uint32_t type) { g.type = type; }

void ui_DisplayTestGeometry(uint32_t type, uint32_t width, uint32_t height, uint32_t pages) {
  g.testGeometry = true;
  g.testType = type;
  g.testWidth = width;
  g.testHeight = height;
  g.testPages = pages;
}


