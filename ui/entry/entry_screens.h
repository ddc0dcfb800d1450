// Number and code entry screens (screen kind 6): a call number, a short
// code, in-call digits, a code sent to the code request, a secret code shown
// as stars. One record, one draw and one event function serve every
// variant; each open function sets the record's limits and modes and
// installs its owner handler.
//
// Key map: key codes 1..12 are the characters of "0123456789*#" (key 1 is
// "0", key 10 "9", key 11 "*", key 12 "#"); other codes have no character.
// Keys 13/14 are the left/right soft keys, 15/16 up/down, 23 the home key.
//
// Owner handler: (screen, event, out byte) -> code; code 1 plays the
// accept indication, 2 the reject indication; out byte 255 returns home,
// another non-zero value closes that many levels. Events: 0 left soft key,
// 1 right soft key, 2 home key, 3 focus in, 4 a digit key, 5 digit key
// released, 6 up, 7 down, 8 closing, 9 before drawing, 10 state notice
// (message 0x1C11).
//
// The shown text is drawn right-aligned in the text view child: one line
// when it fits, else two lines in the second font, the top one starting
// with "..." when even two lines cannot hold the whole text.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "ui/framework/screens.h"

struct QwWindow;
struct QwGc;

constexpr uint32_t UI_ENTRY_KIND = 6;
constexpr uint32_t UI_ENTRY_TEXT_BYTES = 138;
constexpr uint32_t UI_ENTRY_TEMPLATE_BYTES = 64;
constexpr uint32_t UI_ENTRY_TAIL_CHARS = 40;
constexpr uint32_t UI_ENTRY_FONT_A = 19;
constexpr uint32_t UI_ENTRY_FONT_B = 20;

enum : uint32_t {
  UI_ENTRY_EV_LEFT = 0,
  UI_ENTRY_EV_RIGHT = 1,
  UI_ENTRY_EV_HOME = 2,
  UI_ENTRY_EV_FOCUS = 3,
  UI_ENTRY_EV_DIGIT = 4,
  UI_ENTRY_EV_DIGIT_UP = 5,
  UI_ENTRY_EV_UP = 6,
  UI_ENTRY_EV_DOWN = 7,
  UI_ENTRY_EV_CLOSING = 8,
  UI_ENTRY_EV_DRAW = 9,
  UI_ENTRY_EV_STATE = 10,
};

// Fault lines.
enum : uint32_t {
  UI_LOG_ENTRY_NO_PARENT = 171,    // an entry without parent and without top screen (item, 0)
  UI_LOG_ENTRY_LABEL = 184,        // a label id without text (label, 0)
  UI_LOG_ENTRY_NOT_ENTRY = 216,    // an entry operation on another kind of screen (item, kind)
  UI_LOG_ENTRY_NOT_ENTRY_B = 235,  // the record asked for on another kind of screen (item, kind)
  UI_LOG_ENTRY_ITEM = 676,         // ui_CallEntryOpen for an item it does not serve (item, 0)
  UI_LOG_ENTRY_SHORT_MSG = 677,    // a notice shorter than the field read (id, size)
};

using UiEntryHandler = uint32_t (*)(QwWindow* screen, uint32_t event, uint8_t* out);

// The screen record of a kind-6 screen.
struct EntryRecord {
  ScreenDesc screen;
  uint8_t statusLine;  // the title bar at the top
  uint8_t stacked;     // under the larger of title bar and status bar
  uint32_t openParam;  // the opening key's value, bit 31 masked
  uint32_t entryMode;  // 0 plain, 1 collect and act on confirm, 2 send every digit
  uint32_t secondMode;  // 0, 1 identity, 2 template
  uint16_t channel;
  uint8_t digitSent;
  uint8_t masked;
  uint8_t maxLength;
  uint8_t minLength;
  uint8_t length;
  uint8_t prefixLength;
  char text[UI_ENTRY_TEXT_BYTES];
  char shown[UI_ENTRY_TEXT_BYTES];
  char tmpl[UI_ENTRY_TEMPLATE_BYTES];
  char tmplWork[UI_ENTRY_TEMPLATE_BYTES];
  char markerG;
  char markerR;
  uint32_t lastKey;
  uint8_t upArrow;
  uint8_t downArrow;
  UiEntryHandler handler;
  QwWindow* textView;
  // Beyond the shared fields: the digits are shown as stars, and the call
  // record was prepared for the entry.
  uint8_t secret;
  uint8_t prepared;
  uint8_t wildcard;  // the template takes "*" and the second marker as a wildcard "G"
  uint32_t suffix;   // the value of the template's "Q" digits
  char fill;         // the call's fill character, from the last call state notice that let it continue
};

// ---- Core operations ----
QwWindow* ui_EntryCreate(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
void ui_EntrySetHandler(QwWindow* screen, UiEntryHandler handler);
// 1 when the character was added (both texts), 0 at the maximum.
uint32_t ui_EntryAppend(QwWindow* screen, char c);
uint32_t ui_EntryBackspace(QwWindow* screen, uint32_t emptyLabel);
void ui_EntryLabels(QwWindow* screen, uint32_t rightLabel);
char ui_EntryKeyChar(uint32_t code);
char ui_EntryKeyCharAD(uint32_t code, uint32_t eventKind, uint32_t entryMode);
uint32_t ui_EntryHandlerCall(QwWindow* screen, uint32_t event, uint32_t* code);
uint32_t ui_EntryItemClass(uint32_t item);
bool ui_EntryItemMatchesCall(uint32_t item);
// Prepares the call state for an item: the entry call class becomes the
// item's class (mmi_EntryCallPrepare); an entry screen's closing ends it.
void ui_EntryPrepareCall(uint32_t item);
void ui_EntryDraw(QwGc* gc);
void ui_EntryTextDraw(QwGc* gc);
int ui_EntryEvent(struct QwEvent* event);
void ui_EntryLayout(QwWindow* screen);

// ---- Record access (null for a window of another kind) ----
// The entered and the shown text.
const char* ui_EntryText(const QwWindow* screen);
const char* ui_EntryShownText(const QwWindow* screen);
void ui_EntrySetLimits(QwWindow* screen, uint32_t maximum, uint32_t minimum);
void ui_EntrySetModes(QwWindow* screen, uint32_t entryMode, uint32_t secondMode);
void ui_EntrySetStatusLine(QwWindow* screen, uint32_t on);

// ---- Entry state ----
void ui_EntryScreenSet(QwWindow* screen);
QwWindow* ui_EntryScreen();
void ui_EntryScreenClose();
void ui_EntryHomeScreenSet(QwWindow* screen);
QwWindow* ui_EntryHomeScreen();
void ui_EntryDigitReleasedSet(uint8_t value);
uint8_t ui_EntryDigitReleased();
// The top screen is an entry screen (kind 6).
bool ui_EntryScreenActive();
// A new boot's entry state.
void ui_EntryBootReset();

// ---- Variants ----
QwWindow* ui_CodeEntryOpen(uint32_t param);
QwWindow* ui_ShortNumberOpen(QwWindow* parent, uint32_t item, uint32_t param);
QwWindow* ui_CallEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_IdEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_IdEntryOpenAlt(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_SecretEntryOpen(uint32_t param);
QwWindow* ui_NumberEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_TemplateEntryOpen(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);

// The template view of entered digits: "X" takes the next digit (or shows
// "X"), "Q" takes the next digit and keeps it in a 3-character suffix (or
// shows "S"), "-" separators are copied (compact: only between digits,
// never two in a row, none trailing), other characters in full form only;
// with mark, the two marker characters show as "G" and "R". Returns the
// digit positions filled; *suffix gets the suffix's value (0 when none).
uint32_t ui_TemplateBuild(const char* tmpl, const char* digits, bool compact, bool mark, char markerG, char markerR,
                          char* out, uint32_t size, uint32_t* suffix);
bool ui_TemplateComplete(const char* tmpl, const char* digits);
// Builds an identity entry from the current call record: a template entry
// (item 129), a plain identity (item 130) or a number entry (item 131);
// popup 950 without a prepared record, 951 with an invalid one.
void ui_IdEntryBuild(QwWindow* screen, uint32_t openingKey);
// A template entry's key: "*" a wildcard "G" (when allowed), "#" fills the
// current group with "G", a digit itself; true when something was entered.
bool ui_TemplateKey(QwWindow* screen, uint32_t code);
// A plain identity's key: the digit sent at once in entry mode 2, else
// appended; false when the key has no digit or the text is full.
bool ui_PlainIdKey(QwWindow* screen, uint32_t keyValue);

// ---- Hooks of the screen framework ----
// True when the focus entry screen holds the key (its entry state, or a
// key it asked for).
bool ui_EntryKeyHeld(const QwWindow* focus, uint32_t code);
QwWindow* ui_OpenItem132(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem133(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenItem135(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
