// Screen framework: screen records on windows, opening screens by item id,
// the stack of open screens and its focus, the deferred redraw, the display
// refresh cycle, delivery of keys and engine messages, the UI's start and
// stop, and the screen inactivity timer.
//
// A screen is a window (qw_window.h) whose user data is its ScreenRecord: a
// heap block that begins with a ScreenDesc and continues with the fields of
// the screen's kind. Window and record are two heap blocks freed together by
// ui_ScreenWindowFree (on event 8, the window system's destroy event).
//
// Deferred redraw: a screen window's draw handler only marks its record
// dirty; the real draw function lives in the record and runs in the refresh
// cycle (ui_ScreenRedrawPass), so the window system's own redraws (map,
// unmap, raise) cost nothing until the engine runs the cycle.
//
// Refresh cycle: the display driver's update-area operation counts the
// request and, the first time, posts 0x8013 (value 0) to UIMMI_ENGINE; the
// engine runs ui_DisplayRefresh (full = the event's value). Frames go to the
// panel when the system is idle and restart the 200 ms display timer, whose
// expiry posts 0x8013 again: a frame at most every 200 ms while screens keep
// changing; a quiet timer period clears the request flag. A full cycle
// posts 0x8402 with its outcome: 1 display not active, 4 no base screen,
// 5 top screen without record, 0 done.
//
// Open parameter and key values (32 bits): bits 0..24 value, 25..27 class,
// 28..31 kind (for keys: the code, class 3, the key action).
//
// Engine messages posted: 0x8005 inactivity time-out (value 0), 0x8013,
// 0x8059 (value 0), 0x8402 (value byte), 0x8022 {u32 8 a, u8 12 b} (16
// bytes), 0x8020 {u32 8 a, u32 12 b, u32 16 c} (20 bytes).
//
// UIMMI_ENGINE task; the timers only post.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "mmi/engine/engine_modes.h"
#include "mmi/texts/ui_texts.h"
#include "ui/window_system/qw_window.h"

constexpr uint32_t UI_ITEMS = 436;
constexpr uint32_t UI_ITEM_DYNAMIC_FIRST = 418;
constexpr uint32_t UI_ITEM_DYNAMIC_LAST = 435;
constexpr uint32_t UI_ITEM_HOME = 1;
constexpr uint32_t UI_ITEM_STATUS_BAR = 138;
constexpr uint32_t UI_ITEM_SOFTKEY_BAR = 139;
constexpr uint32_t UI_ITEM_TITLE_BAR = 140;
constexpr uint32_t UI_TEMPLATE_BYTES = 148;
constexpr uint32_t UI_TITLE_BYTES = 24;
constexpr uint32_t UI_TITLE_SIZE = 21;
constexpr uint32_t UI_KEY_GUARD_MS = 1500;
constexpr uint32_t UI_START_ATTEMPTS = 3;
constexpr uint32_t UI_LAYOUT_MAX_ROWS = 6;
constexpr uint32_t UI_KEY_CLASS = 3;
constexpr uint32_t UI_KEY_LAST_NONE = 30;
constexpr uint32_t UI_FIELD_INACTIVITY = 0x2260A;
constexpr uint32_t UI_FIELD_ITEM2_SETTING = 0x2260B;
constexpr uint32_t UI_FIELD_SCREEN_FEATURE = 0x22600;
constexpr uint32_t UI_INACTIVITY_CLOSED_S = 60;

constexpr uint16_t UI_EVENT_INACTIVITY = 0x8005;
constexpr uint16_t UI_EVENT_DISPLAY_UPDATE = 0x8013;
constexpr uint16_t UI_EVENT_SCREEN_REFRESH = 0x8059;
constexpr uint16_t UI_EVENT_REFRESH_DONE = 0x8402;
constexpr uint16_t UI_EVENT_ENGINE2 = 0x8022;
constexpr uint16_t UI_EVENT_ENGINE3 = 0x8020;
constexpr uint32_t UI_EVENT_ENGINE2_SIZE = 16;
constexpr uint32_t UI_EVENT_ENGINE2_AT_ITEM = 8;     // u32 a: the screen item it names
constexpr uint32_t UI_EVENT_ENGINE2_AT_RESULT = 12;  // u8 b: the result, then three zero bytes
static_assert(UI_EVENT_ENGINE2_AT_ITEM == sizeof(TaskMessage) && UI_EVENT_ENGINE2_AT_RESULT + 4 == UI_EVENT_ENGINE2_SIZE);
constexpr uint32_t UI_EVENT_ENGINE3_SIZE = 20;

// Outcomes of a full refresh cycle (0x8402).
enum : uint8_t {
  UI_REFRESH_DONE = 0,
  UI_REFRESH_INACTIVE = 1,
  UI_REFRESH_NO_BASE = 4,
  UI_REFRESH_NO_RECORD = 5,
};

// Start variants.
enum : uint32_t {
  UI_START_NORMAL = 6,
  UI_START_SERVICE_A = 7,
  UI_START_SERVICE_B = 8,
  UI_START_SERVICE_C = 9,
  UI_START_ROOT_ONLY = 11,
  UI_START_CHOOSE_ONLY = 13,
};

enum : uint32_t {
  UI_LOG_NO_CONSTRUCTOR = 1410,   // an item whose kind has no constructor (item, kind)
  UI_LOG_SCREEN_CLOSE = 1411,     // closing a screen without screen or parent (0, 0)
  UI_LOG_NO_DRAW = 1412,          // a screen without draw function in the redraw pass (item, 0)
  UI_LOG_DRAW_NULL = 1413,        // a null draw function, or a window without record given one (item, 0)
  UI_LOG_UI_DOWN = 1414,          // an engine message while the UI is down (id, 0)
  UI_LOG_NO_HOME = 1415,          // the home window's refresh without home window (0, 0)
  UI_LOG_START_FAILED = 1416,     // the start operation failed (attempt, variant)
  UI_LOG_START_GIVEN_UP = 1417,   // the start failed UI_START_ATTEMPTS times (variant, 0)
  UI_LOG_SCREEN_GEOMETRY = 1418,  // the display's width or height is 0 (width, height)
  UI_LOG_ROW_COUNT = 1419,        // a text-row layout of 0 rows (0, 0)
  UI_LOG_DESC_ITEM = 1420,        // a description from item 0 or a dynamic item (item, 0)
  UI_LOG_NO_FOCUS = 1421,         // a key while no window has the focus (code, action)
  UI_LOG_START_POOL = 1422,       // the region pool was not whole before a retry (free nodes, 0)
};

struct ScreenDesc;
struct ChoiceListSetup;
// a: the engine message's address for event 9 (QW_EVENT_ENGINE), else the event's value.
using UiScreenHandler = uint32_t (*)(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t b);
using UiScreenCtor = QwWindow* (*)(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

// One option of a choice list: its value, a text id (0: none) and a literal
// text (null: none; it must outlive the list). The row shows the text id's
// text, else the literal text, else the standard text of the value.
struct ChoiceOption {
  uint32_t value;
  uint32_t textId;
  const char* text;
};
// Choice list call-backs. select (screen, value): 0 closes the list, 1
// returns to the home screen, anything else leaves it open; exit (screen):
// nonzero closes the list on the back key; show, destroy, draw hook and
// raise take the screen.
using UiListSelectFn = uint32_t (*)(QwWindow* screen, uint32_t value);
using UiListExitFn = uint32_t (*)(QwWindow* screen);
using UiListScreenFn = void (*)(QwWindow* screen);

// The template of a choice-list item (kind 3): the setting kind (0: none),
// the call-backs, the title id (title table 0x25100, 0: none), the soft-key
// label ids (0: the defaults), the initial value (0: the setting's current
// value), the option count and up to eight options. Rows of the item table
// fill the setting kind and the option values; the builders fill the rest.
constexpr uint32_t UI_MENU_TEMPLATE_ENTRIES = 8;
struct MenuTemplate {
  uint32_t settingKind;
  UiListSelectFn select;
  UiListExitFn exit;
  UiListScreenFn show;
  UiListScreenFn destroy;
  UiListScreenFn drawHook;
  UiListScreenFn raise;
  uint32_t titleId;
  uint32_t leftLabel;
  uint32_t rightLabel;
  uint32_t value;
  uint32_t count;
  ChoiceOption entries[UI_MENU_TEMPLATE_ENTRIES];
};
// The template of a row, typed by kind: the choice-list fields of kind 3;
// the plain words of every other kind (home base screen: word 2 the first
// soft key's item, word 4 the home row setting; item 269: word 3).
union ScreenTemplate {
  uint32_t words[UI_TEMPLATE_BYTES / 4];
  MenuTemplate menu;
};
static_assert(sizeof(ScreenTemplate::words) == UI_TEMPLATE_BYTES, "the plain template keeps its 148 bytes");

struct ScreenItem {
  uint32_t kind;
  uint8_t rowFlag;
  uint32_t rowValue;
  ScreenTemplate tmpl;
  UiScreenCtor hook;  // replaces the kind's constructor when set
  // A choice template installed in the row (null: the menu template).
  const ChoiceListSetup* choice;
};

struct ScreenDesc {
  uint32_t item;
  uint32_t kind;
  uint32_t owner;
  UiScreenHandler handler;
  QwDrawHandler draw;
  UiFontStyle font0;
  UiFontStyle font1;
  uint8_t dirty;
  char title[UI_TITLE_BYTES];
  UiLabel label1;
  UiLabel label2;
  uint32_t value;
  void* userData;  // a heap block owned by the record
  uint8_t rowFlag;
  uint32_t rowValue;
  uint8_t started;
  int16_t selection;
  ScreenTemplate tmpl;
  // The selection mark (key_repeat.h): marked, confirmed, superseded and
  // the channel in force when the selection started.
  uint8_t selMarked;
  uint8_t selConfirmed;
  uint8_t selSuperseded;
  uint16_t selChannel;
};
// A record of a kind without fields of its own.
using ScreenRecord = ScreenDesc;

// ---- Open parameter ----
uint32_t ui_EventValueMake(uint32_t value, uint32_t kind, uint32_t cls);
uint32_t ui_ScreenParamValue(uint32_t param);
uint32_t ui_EventValueKind(uint32_t param);
bool ui_ItemIsDynamic(uint32_t item);

// ---- Screen windows and records ----
QwWindow* ui_WindowCreate(QwWindow* parent, int16_t x, int16_t y, int16_t w, int16_t h, const ScreenDesc* desc,
                          uint32_t recordSize);
QwWindow* ui_ScreenWindowCreate(QwWindow* parent, const ScreenDesc* desc, uint32_t recordSize);
void ui_ScreenWindowFree(QwWindow* window);
// The event handler a screen window gets at creation: frees it on event 8.
int ui_ScreenEventDefault(QwEvent* event);
// A plain screen of an item covering its parent: its record and a draw
// function that clears it (the screens whose own constructors are not here).
QwWindow* ui_ScreenPlainCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
void ui_ScreenDescInit(ScreenDesc* desc, uint32_t value, uint32_t owner);
void ui_ScreenDescFromItem(ScreenDesc* desc, uint32_t item);
uint32_t ui_ScreenKind(const QwWindow* screen);
uint32_t ui_ScreenItemOf(const QwWindow* screen);
uint32_t ui_ScreenValue(const QwWindow* screen);
ScreenRecord* ui_ScreenRecord(const QwWindow* screen);
void* ui_ScreenUserData(const QwWindow* screen);
void* ui_ScreenTakeUserData(QwWindow* screen);
void ui_ScreenSetUserData(QwWindow* screen, void* data);
void ui_ScreenSetHandler(QwWindow* screen, UiScreenHandler fn);
void ui_ScreenSetLabel1(QwWindow* screen, uint32_t labelId);
void ui_ScreenSetLabel2(QwWindow* screen, uint32_t labelId);
void ui_ScreenSetTitleId(QwWindow* screen, uint32_t titleId);
void ui_ScreenSetTitleText(QwWindow* screen, uint32_t textId);
void ui_ScreenSetTitleItem(QwWindow* screen, uint32_t item);
void ui_ScreenSetRowValue(QwWindow* screen, uint32_t value);
void ui_ScreenMarkStarted(QwWindow* screen);
bool ui_ScreenLabel1Set(const QwWindow* screen);
bool ui_ScreenLabel2Set(const QwWindow* screen);
void ui_ScreenSetDrawHandler(QwWindow* screen, QwDrawHandler fn);
void ui_ScreenSetDrawFn(QwWindow* screen, QwDrawHandler fn, QwEventHandler events);
void ui_GcClearWindow(const QwGc* gc);

// ---- Opening and closing ----
// node: the menu node a dynamic item opens (0: the item's entry point).
QwWindow* ui_ScreenOpenItem(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, uint16_t node);
QwWindow* ui_ScreenOpen(QwWindow* parent, uint32_t item, uint32_t param);
QwWindow* ui_ScreenOpenFor(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
struct ScreenOpenRequest {
  uint32_t item;
  uint32_t param;
  void* userData;  // a heap block the new screen takes
};
QwWindow* ui_ScreenOpenFromRequest(const ScreenOpenRequest* request);
uint32_t ui_ScreenClose(QwWindow* screen);
bool ui_ScreenCloseLevels(QwWindow* screen, uint32_t levels);
bool ui_ItemHook(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner, QwWindow** result);

// ---- Stack and focus ----
QwWindow* ui_TopScreen();
QwWindow* ui_FocusWindow();
uint32_t ui_TopScreenItem();
bool ui_ScreenHasFocus(const QwWindow* screen);
QwWindow* ui_ScreenFindDepth(uint32_t item, uint32_t* depth);
bool ui_ScreenFindById(uint32_t item);
using UiStackFn = int (*)(void* data, QwWindow* screen, bool isTop);
void ui_ScreenStackForEach(void* data, UiStackFn fn);
QwWindow* ui_ScreenBelowItem(QwWindow* screen, uint32_t itemA, uint32_t itemB);
bool ui_ScreenStackHasItem(uint32_t itemA, uint32_t itemB);
void ui_ScreenMap(QwWindow* screen, QwWindow* child);
void ui_ScreenRaise(QwWindow* screen);
void ui_ScreenMapRaise(QwWindow* screen);
uint32_t ui_CurrentScreenKind();
void ui_StatusAndOverlayHide();
QwWindow* ui_HomeWindow();
QwWindow* ui_BaseScreen();

// ---- Redraw, events and display ----
void ui_WindowInvalidate(QwWindow* window);
void ui_ScreenRedrawPass(QwWindow* window, bool all);
void ui_HomeReturnSchedule();
void ui_HomeReturnFlush();
void ui_EventDeliver(const TaskMessage* m);
void ui_EventDeliverId(uint32_t value);
void ui_KeyEventHandle(const KeyEvent& key);
QwWindow* ui_HomeBroadcastRefresh();
void ui_DisplayRefresh(bool full);
void ui_DisplayActivate();
void ui_DisplayActivateFull(bool full);
void ui_DisplayDeactivate();
bool ui_DisplayActive();
bool ui_DisplayUpdateRequested();
uint32_t mmi_LastKeyCode();
// The key is down (for a key of 17..27: any key of that group is).
bool mmi_KeyHeld(uint32_t key);
uint8_t mmi_LastKeySource();
bool ui_KeyGuardActive();

// ---- Start and stop ----
bool ui_Start(uint32_t variant);
void ui_Stop(uint32_t variant);
bool ui_IsUp();
// At the engine's start (mmi_DisplayInit): a new boot's screen state, as
// the target's zeroed memory gives it (the taps of the tests stay).
void ui_ScreensBootReset();
void ui_BaseScreenOpen143(uint32_t param);
void ui_StatusBarReopen();

// ---- Engine events posted by the screens ----
void mmi_PostEvent8059();
void mmi_PostEngineEvent(uint32_t a, uint8_t b);
void mmi_PostEngineEvent3(uint32_t a, uint32_t b, uint32_t c);
void mmi_PostEngineEvent2(uint32_t a, uint32_t b);

// ---- Inactivity timer ----
void ui_InactivityTimerInit();
void ui_InactivityTimerStart(uint32_t mode);
void ui_InactivityTimerStop();
void ui_InactivityTimerDelete();
uint32_t ui_InactivityTimerPeriod();
bool ui_ScreenFeatureFlag();
// The codeplug setting the open hook of item 2 uses (field 0x2260B).
uint32_t ui_Item2Setting();

// ---- Other ----
bool ui_TextHasNoLetters(const char* text);
bool ui_ItemIsNot266(uint32_t item);
void ui_GcDrawTextCaptured(const QwGc* gc, int32_t x, int32_t y, const char* text);
bool ui_ScreenLayoutRows(const QwGc* gc, bool withDescent, int16_t top, int16_t gap, uint32_t count, int16_t* ys);
uint32_t ui_LayoutRowCount(const QwWindow* window, uint32_t fontId, int16_t top, int16_t gap, uint32_t* align);
