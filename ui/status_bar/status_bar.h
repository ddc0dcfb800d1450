// Status bar: the narrow screen across the top of the display with up to
// STATUS_ICON_MAX icons, each in one of STATUS_SLOT_COUNT fixed slots.
//
// An icon is an entry {slot, state, ops, mark}: the state object is a heap
// block the table owns from ui_StatusIconAdd until the entry is removed
// (ui_StatusIconRemove, the end of the icon test, the bar's destruction),
// when the kind's free operation releases it. A state handed to
// ui_StatusIconAdd for a slot already taken is released there with the
// given ops' free operation: the table keeps the first object.
//
// Marks: 1 present for real, 2 present only for the icon test, 3 present
// for real and counted by a running test. A real show on a test-only icon
// (2) or a test show on a real icon (1) makes it 3; the test's end removes
// the 2s and turns the 3s back to 1.
//
// Slot geometry (ui_StatusBarLayout) is computed once at creation from the
// reference texts' widths: the order 13, 5, 3, 4, 14, 7, 8, 2, 9, 11, 1
// from the side margin, the spare space spread over the measured slots,
// slots 1 and 11 at the right edge less slot 1's width; slots 18, 16 and 17
// share the places of 7, 9 (start kinds other than 1) and 5. Unplaced slots
// sit at y = STATUS_SLOT_OFF_ROW_Y, below the bar.
//
// Layout margins (Part of the display layout body, by role):
//   ui_LayoutStatusTop       = barValue1  top margin above the icon row
//   ui_LayoutStatusBottom    = barValue2  margin below the icon row
//   ui_LayoutStatusSide      = barValue3  left and right margin
//   ui_LayoutSignalShift     = barValue4  slot-11 shift beside the number
//
// Messages: 0x8036 (event, redraw request) and 0x8037 (12 bytes: the
// head, the slot as u32 at 8; the head's kind word is the zero word), both
// to UIMMI_ENGINE. Timers (blink 1000 ms, slot-14 throttle 100 ms, the
// animated icon's 500 ms frames) only post or toggle the blink phase.
//
// UIMMI_ENGINE task, except ui_StatusIconUpdate, ui_StatusIconUpdateThrottled
// and ui_StatusBarRequestRedraw, which only post and may run anywhere.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;
struct QwGc;

constexpr uint32_t STATUS_ICON_MAX = 15;
constexpr uint32_t STATUS_SLOT_COUNT = 19;
constexpr uint32_t ICON_FONT = 10;
constexpr uint32_t STATUS_TEXT_FONT = 1;
constexpr int16_t STATUS_SLOT_OFF_ROW_Y = 32;
constexpr uint32_t STATUS_SLOT_LOCK = 7;  // the keypad lock's padlock
constexpr uint16_t MSG_STATUS_BAR_REDRAW = 0x8036;
constexpr uint16_t MSG_STATUS_ICON_UPDATE = 0x8037;
constexpr uint32_t STATUS_ICON_UPDATE_SIZE = 12;
constexpr uint32_t STATUS_BLINK_MS = 1000;
constexpr uint32_t STATUS_THROTTLE_MS = 100;
constexpr uint32_t STATUS_ANIM_MS = 500;
constexpr uint32_t STATUS_COLOUR_BG = 22;
constexpr uint32_t STATUS_COLOUR_ICON = 23;
constexpr uint16_t STATUS_NV_SIGNAL_NUMERIC = 97;  // one byte
constexpr uint32_t STATUS_FIELD_SIGNAL = 0x25303;
constexpr uint32_t STATUS_FIELD_SLOT9 = 0x25302;
constexpr uint32_t STATUS_FIELD_SLOT16_CLOSE = 0x22633;  // ")"
constexpr uint32_t STATUS_FIELD_SLOT16_OPEN = 0x22634;   // "("
constexpr uint32_t STATUS_FIELD_SLOT17_GREEN = 0x22636;
constexpr uint32_t STATUS_FIELD_SLOT17_RED = 0x22637;
constexpr uint32_t STATUS_FILTER_MASK = 0xF20E5;  // slots drawn under an icon filter
constexpr uint32_t STATUS_RED = 0xFF0000;
constexpr uint32_t STATUS_GREEN = 0x00FF00;

enum : uint32_t {
  UI_LOG_STATUS_UNATTACHED = 143,  // the bar's window is not in the window system (0, 0)
  UI_LOG_STATUS_ANIM_FRAME = 186,  // an animated-icon frame above 6 (frame, 0)
  UI_LOG_STATUS_REMOVE = 576,      // ui_StatusIconRemove without a status bar (slot, 0)
  UI_LOG_STATUS_STATE = 620,       // ui_StatusIconState without a status bar (slot, 0)
  UI_LOG_STATUS_DESTROY = 672,     // the destroy event without a record (0, 0)
};

enum : uint32_t {
  STATUS_MARK_REAL = 1,
  STATUS_MARK_TEST = 2,
  STATUS_MARK_BOTH = 3,
};

// The operations of an icon kind, in this order.
struct StatusIconOps {
  void* (*draw)(void* state, QwGc* gc, uint32_t step);
  void* (*refresh)(void* state);
  void (*free)(void* state);
};

struct StatusIconEntry {
  uint32_t slot;  // 1..18; 0 free
  void* state;
  const StatusIconOps* ops;
  uint32_t mark;
};

struct StatusSlotPos {
  int16_t x;
  int16_t y;
};

// ---- Status bar ----
QwWindow* ui_StatusBarCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_StatusBarWindow();  // null when none
void ui_StatusBarShow();
void ui_StatusBarHide();
void ui_StatusBarRaise();
void ui_StatusBarDestroy();
void ui_StatusBarInvalidate();
void ui_StatusBarRequestRedraw();
int16_t ui_StatusBarHeight();
int16_t ui_StatusBarWidth();
int16_t ui_StatusBarIconFontHeight();
int16_t ui_StatusBarTopMargin();
int16_t ui_StatusBarSideMargin();
void ui_StatusBarEnable();
void ui_StatusBarDisable();
bool ui_StatusBarEnabled();
void ui_StatusBarRedrawHook();
// At the engine's start: a new boot's status bar state (none).
void ui_StatusBarBootReset();
// Before the framework opens the bar again: nothing to keep (the bar
// returns the existing one).
void ui_StatusBarPrepare();
void ui_StatusBarLayout();
void ui_StatusBarRelayout();
StatusSlotPos ui_StatusSlotPosition(uint32_t slot);
uint32_t ui_StatusSlotWidth(uint32_t slot);
uint32_t ui_StatusSharedSlot();

// ---- Icons ----
void ui_StatusIconAdd(uint32_t slot, void* state, const StatusIconOps* ops, uint32_t mark);
void ui_StatusIconRemove(uint32_t slot);
void* ui_StatusIconState(uint32_t slot);
bool ui_StatusIconIsTestOnly(uint32_t slot);
void ui_StatusIconFree(void* state);
void ui_StatusIconUpdate(uint32_t slot);
void ui_StatusIconRefresh(const TaskMessage* m);
void ui_StatusIconUpdateThrottled(uint32_t slot);
void ui_StatusIconTest(uint32_t on);

void ui_StatusSignalShow(uint32_t flag);
void ui_StatusSlot2Show();
void ui_StatusSlot3Show(uint32_t flag);
void ui_StatusSlot3Hide();
void ui_StatusAnimShow(uint32_t flag);
void ui_StatusAnimHide();
void ui_StatusSlot4VShow();
void ui_StatusSlot4VHide();
void ui_StatusSlot5Show(uint32_t flag);
void ui_StatusSlot6Show(uint32_t flag);
void ui_StatusSlot6Hide();
void ui_StatusSlot7Show(uint32_t flag);
void ui_StatusSlot8Show(uint32_t flag);
void ui_StatusSlot9Show(uint32_t flag);
void ui_StatusSlot11Show(uint32_t flag);
void ui_StatusBatteryShow();
void ui_StatusSlot14Show();
void ui_StatusSlot16Show(uint32_t flag);
void ui_StatusSlot17Show(uint32_t flag);
void ui_StatusSlot17Init();
void ui_StatusSlot18Show();
// The keypad lock's padlock (UI_FONT_PADLOCK) in slot STATUS_SLOT_LOCK: on
// adds it, off removes it; the choice is kept, so a status bar created later
// shows it too.
void ui_StatusLockShow(uint32_t on);
bool ui_StatusLockShown();

bool ui_StatusSlot5Visible();
bool ui_StatusSlot9Visible();
bool ui_StatusSlot16Visible();
bool ui_StatusSlot17Visible();

// ---- Blink phase and the numeric signal option ----
void ui_StatusBlinkStart();
void ui_StatusBlinkStop();
void ui_StatusBlinkTick();
uint8_t ui_StatusBlinkPhase();
uint8_t ui_StatusSignalNumericGet();
void ui_StatusSignalNumericSet(uint8_t value);
void ui_StatusSignalNumericLoad();

// ---- Glyph rules (pure; the refresh operations use them) ----
// The signal glyph ("1".."8" or " ") and text (at most 4 characters, empty
// below -140 dBm) of a level report.
struct StatusSignalPicture {
  char glyph;
  char text[5];
};
StatusSignalPicture ui_StatusSignalPicture(int16_t level, uint16_t quality, uint8_t qualityMode);
// The battery glyph of a battery state; toggle is the blink toggle the
// refresh flips while the battery is not good.
uint8_t ui_StatusBatteryGlyph(bool known, uint8_t level, bool charging, bool good, uint8_t* toggle);
// The letters of a slot-9 code (0..25 one letter, 26..51 two, else empty).
void ui_StatusSlot9Letters(uint8_t code, char out[3]);
