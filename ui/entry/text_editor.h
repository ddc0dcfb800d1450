// Text editor screen (screen kind 5): free text typed with the keypad.
//
// Letters come by multi-tap: the same key pressed again while the
// multi-tap period runs (codeplug field 0x2263A, ms) replaces the pending
// character with the next of its set; another key, the period's end (engine
// event 0x8006) or a caret move makes it final. "#" cycles the case mode
// (1 lower, 2 first letter upper, 3 upper, 4 digits), "*" inserts "*", key
// 2 types the symbol sets read from codeplug tables 0x22800 (letters) and
// 0x22900 (digits). The caret blinks every 1000 ms (engine event 0x8008)
// while the editor is the top screen.
//
// Owner handler: (screen, text, select-active, selection-mode, modified,
// event, out byte) -> code. Events: 0 left key with nothing to delete, 1
// right key, 2 home key, 3 opened (and before leaving selection mode), 4
// opened in selection mode, 5 caret moved right, 6 caret moved left (also
// after a deletion), 7 before an insertion, 8 caret moved after an
// insertion, 9 case mode changed, 10 closing, 11 call state notice. Codes:
// 0 accept (the accept indication), 1 refuse (the reject indication; a
// refused caret move is undone), 2 accept silently, 3 refused silently.
// Out byte: 255 returns home, another non-zero value closes that many
// levels.
//
// Engine events 0x8006 and 0x8008 carry the start count of the timer that
// posted them (u32 at 8); one of an earlier start is dropped.
//
// UIMMI_ENGINE task; the timers only post.
#pragma once

#include <cstdint>

#include "ui/framework/screens.h"
#include "ui/lists/key_repeat.h"  // UI_EVENT_KEY_REPEAT

constexpr uint32_t UI_EDIT_KIND = 5;
constexpr uint32_t UI_EDIT_TEXT_CHARS = 161;
constexpr uint32_t UI_EDIT_MAX_LIMIT = 160;
constexpr uint32_t UI_EDIT_FONT_A = 17;
constexpr uint32_t UI_EDIT_FONT_B = 18;
constexpr uint32_t UI_EDIT_ITEM_DEFAULT = 375;
constexpr uint32_t UI_EDIT_CARET_MS = 1000;
constexpr uint32_t UI_EDIT_WRAP_LINES = 20;
constexpr uint32_t UI_EDIT_SHOWN_LINES = 6;
constexpr uint32_t UI_EDIT_SYMBOLS = 32;
constexpr uint32_t UI_FIELD_MULTITAP_MS = 0x2263A;
constexpr uint32_t UI_FIELD_SYMBOLS = 0x22800;
constexpr uint32_t UI_FIELD_DIGIT_SYMBOLS = 0x22900;
constexpr uint16_t UI_EVENT_MULTITAP = 0x8006;
constexpr uint16_t UI_EVENT_CARET = 0x8008;
constexpr uint16_t UI_EVENT_EDIT_CLEAR = 0x8055;

enum : uint32_t {
  UI_EDIT_EV_LEFT = 0,
  UI_EDIT_EV_RIGHT = 1,
  UI_EDIT_EV_HOME = 2,
  UI_EDIT_EV_OPENED = 3,
  UI_EDIT_EV_OPENED_SELECT = 4,
  UI_EDIT_EV_CARET_RIGHT = 5,
  UI_EDIT_EV_CARET_LEFT = 6,
  UI_EDIT_EV_INSERT = 7,
  UI_EDIT_EV_INSERTED = 8,
  UI_EDIT_EV_CASE = 9,
  UI_EDIT_EV_CLOSING = 10,
  UI_EDIT_EV_CALL_STATE = 11,
};

enum : uint32_t {
  UI_EDIT_CODE_ACCEPT = 0,
  UI_EDIT_CODE_REFUSE = 1,
  UI_EDIT_CODE_SILENT = 2,
  UI_EDIT_CODE_REFUSE_SILENT = 3,
};

enum : uint32_t {
  UI_EDIT_CASE_LOWER = 1,
  UI_EDIT_CASE_FIRST_UPPER = 2,
  UI_EDIT_CASE_UPPER = 3,
  UI_EDIT_CASE_DIGITS = 4,
};

// Fault lines (each setter its own).
enum : uint32_t {
  UI_LOG_EDIT_CREATE = 257,      // the start-up conditions or the screen table not ready (0, 0)
  UI_LOG_EDIT_OPEN = 333,        // open on another kind of screen (item, kind)
  UI_LOG_EDIT_SET_MAX = 340,     // (item, kind)
  UI_LOG_EDIT_OPTION_A = 351,
  UI_LOG_EDIT_OPTION_B = 362,
  UI_LOG_EDIT_MAX_LEN = 373,
  UI_LOG_EDIT_INPUT_TYPE = 384,
  UI_LOG_EDIT_CASE = 395,
  UI_LOG_EDIT_CASE_GET = 406,
  UI_LOG_EDIT_SELECTION = 417,
  UI_LOG_EDIT_TEXT = 428,
  UI_LOG_EDIT_SET_TEXT = 439,
  UI_LOG_EDIT_MODIFIED = 450,
  UI_LOG_EDIT_VALUE = 461,
  UI_LOG_EDIT_VALUE_GET = 472,
  UI_LOG_EDIT_SELECT_ACTIVE = 483,
  UI_LOG_EDIT_TITLE_ITEM = 493,  // a title item of 418 and above (item, 0)
  UI_LOG_EDIT_INSERT_CHAR = 504,
  UI_LOG_EDIT_SYMBOLS = 515,     // a symbol table with more records than the set holds (table, records)
};

using UiTextEditHandler = uint32_t (*)(QwWindow* screen, const char* text, uint8_t selectActive, uint8_t selectionMode,
                                       uint8_t modified, uint32_t event, uint8_t* out);

struct TextEditRecord {
  ScreenDesc screen;
  uint16_t maxPlusOne;
  char text[UI_EDIT_TEXT_CHARS + 1];
  uint16_t caret;
  uint8_t selectionMode;
  uint8_t selectActive;
  uint8_t fixedText;
  uint8_t optionA;
  uint8_t optionB;
  uint32_t inputType;
  uint32_t caseMode;
  // Multi-tap: the pending character's key, its index in the set and the set.
  uint8_t tapPending;
  uint32_t tapKey;
  uint32_t tapIndex;
  uint32_t tapSetIndex;  // 0 upper, 1 lower, 2 digits
  uint32_t tapPeriodMs;
  uint8_t caretPhase;
  uint8_t caseIndicator;
  uint8_t modified;
  uint32_t leftLabel;
  uint32_t rightLabelEmpty;
  uint32_t rightLabel;
  uint32_t titleId;
  char title[UI_TITLE_SIZE];
  uint32_t selectLabels[3];
  uint16_t secondLimit;  // the owner's length below which the right label is hidden
  char inserting;        // the character an insertion asks the owner about (event 7)
  uint32_t value;
  UiTextEditHandler handler;
  QwWindow* area;
};

// ---- Screen ----
QwWindow* ui_TextEditCreate(QwWindow* parent, uint32_t value);
void ui_TextEditOpen(QwWindow* screen, uint32_t titleId, const char* title, const char* text, uint32_t maximum,
                     uint32_t leftLabel, uint32_t rightLabel, UiTextEditHandler handler);
TextEditRecord* ui_TextEditRecord(const QwWindow* screen);
int ui_TextEditEvent(QwEvent* event);
void ui_TextEditDraw(QwGc* gc);

// ---- Setters and getters (a fault with its line on another kind) ----
void ui_TextEditSetMax(QwWindow* screen, uint32_t n);
void ui_TextEditSetOptionA(QwWindow* screen, uint8_t value);
void ui_TextEditSetOptionB(QwWindow* screen, uint8_t value);
void ui_TextEditSetMaxLen(QwWindow* screen, uint32_t n);
void ui_TextEditSetInputType(QwWindow* screen, uint32_t type);
void ui_TextEditSetCaseMode(QwWindow* screen, uint32_t mode);
uint32_t ui_TextEditCaseMode(const QwWindow* screen);
void ui_TextEditSetSelection(QwWindow* screen, uint32_t a, uint32_t b, uint32_t c);
void ui_TextEditText(const QwWindow* screen, char* out, uint32_t size);
void ui_TextEditSetText(QwWindow* screen, const char* text);
void ui_TextEditMarkModified(QwWindow* screen);
void ui_TextEditSetValue(QwWindow* screen, uint32_t value);
uint32_t ui_TextEditValue(const QwWindow* screen);
bool ui_TextEditSelectActive(const QwWindow* screen);
bool ui_TextEditInsertChar(QwWindow* screen, char c);
void ui_TextEditTitleItem(QwWindow* screen, uint32_t item);

// ---- Characters ----
bool ui_TextEditAllowed(char c, uint32_t inputType);
// The next allowed character of a multi-tap set from *tapIndex (reset to 0
// past the set's end), wrapping once; 0 when the set allows none.
char ui_MultiTapNext(uint32_t key, uint32_t set, uint32_t* tapIndex, uint32_t inputType);
bool ui_MultiTapAmbiguous(uint32_t key, uint32_t set, uint32_t inputType);
// Loads the symbol sets from the codeplug: at most 31 letter-set symbols
// (then "1") and 32 digit-set symbols; more records are logged.
void ui_SymbolSetsLoad();
// The set of a key row by set index (0 upper, 1 lower, 2 digits); null
// for a key without a row.
const char* ui_MultiTapSet(uint32_t key, uint32_t set);
// A new boot's editor state (timers gone, symbol sets read again).
void ui_TextEditBootReset();
