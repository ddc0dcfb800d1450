// Screen helpers shared by the screens: layout arithmetic, the units
// setting, setting kind 30, the list-notification flags, the result popups
// of list requests, the answer to an entry (0x1CAC) and the home line
// rotation.
//
// Message 0x1CAC to the PERS task (24 bytes, request head): u16 12 entry
// id, u16 14 value, u32 16 answer code, u8 20 0. Example: id 7, value 300,
// record state 22 (code 3) from node 1:
//   00 18 1C AC | 00 00 00 7E | 01 00 01 00 | 00 07 01 2C | 00 00 00 03 | 00 00 00 00
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"

struct QwWindow;

constexpr uint32_t UI_FIELD_UNITS = 0x22610;  // 8 bits: 0 metric, 1 imperial
constexpr uint16_t UI_MSG_ENTRY_ANSWER = MSG_ID_ENTRY_ANSWER;  // layout: messages/pers.h
constexpr uint32_t UI_LIST_FLAGS = 7;
// The list capability report 0x1CAF (24 bytes): u16 12 the list, bytes
// 14..20 the list flags, byte 21 keep (set: no list action screen opens).
constexpr uint16_t UI_MSG_LIST_CAPABILITY = 0x1CAF;
constexpr uint32_t UI_LIST_CAPABILITY_SIZE = 22;
constexpr uint32_t UI_ITEM_LIST_ACTIONS = 420;
constexpr uint32_t UI_HEAD_PREFIX_CHARS = 45;
constexpr uint32_t UI_ROTATION_ENTRIES = 6;
constexpr uint32_t UI_ROTATION_TEXT_CHARS = 43;

enum : uint32_t {
  UI_LOG_RESULT_EXPECTED = 12901,  // a result popup with an expected value outside 0..5 (expected, result)
  UI_LOG_ENTRY_ANSWER_ID = 12902,  // an answer for another entry than the record's (record id, id)
  UI_LOG_ENTRY_ANSWER_STATE = 12903,  // an answer from a record state outside 20..24 (state, id)
  UI_LOG_LIST_NOTICE_SHORT = 12905,  // a list capability report shorter than its fields (id, size)
  UI_LOG_ITEM65_PARENT = 12904,    // the item-65 value without a parent of item 65 (parent item, 0)
  UI_LOG_CHOICE_NOTICE_SHORT = 12906,  // a choice-list notice shorter than its fields (id, size)
  UI_LOG_CHOICE_NOTICE_VALUE = 12907,  // a choice-list notice value other than 0 or 1 (kind, value)
  UI_LOG_CHOICE_NOTICE_KIND = 12908,   // a choice-list notice of an unknown kind (kind, value)
};

// ---- Layout ----
// (a - b) / 2 when a >= b, else 0: a text wider than its space starts at 0.
uint16_t ui_CentreOffset(uint16_t a, uint16_t b);
int32_t ui_RightAlignX(const QwWindow* window, int32_t w);
int32_t ui_RightEdgeX(const QwWindow* window, int32_t w);
bool ui_ScreenRecordKindIs(const QwWindow* screen, uint32_t kind);
// Puts "label:" of the head before the text (size bytes, at most 45
// characters kept) when the head has a label.
void ui_PrefixHeadName(uint8_t head, char* text, uint32_t size);
// The display font's glyph codes for the flag bits 1, 2, 4 and 8.
void ui_FormatFlagGlyphs(uint32_t flags, char* out, uint32_t size);

// ---- Settings and flags ----
// 0 metric, 1 imperial (0x22610, read once; fatal with instance 2 closed).
uint32_t ui_UnitsSetting();
void ui_UnitsSettingForget();  // tests: read the field again
bool mmi_SettingKind30Get();
void mmi_SettingKind30Store(uint8_t value);
// Flags 1..6 of the list flags (flag 0 is not read).
bool ui_ListFlag(uint32_t n);
// A list capability report (other messages are not list notices) stores
// its list flags and, unless it keeps the screen, opens the list action
// screen (item 420) for its list.
void ui_ListNotifyStore(const TaskMessage* m);
// The home lines' scroll flags for the home screen's scroll kind: set B's
// flags free for kinds 0, 6 and 7, set A's for 1 and 8, never for 5, always
// for the other kinds up to 16.
uint32_t ui_HomeLineFlagsValue(uint32_t mode);
void ui_HomeLineFlagsByMode(QwWindow* screen);
void ui_ListFlagsClearAll();
uint32_t ui_Item65Value(const QwWindow* screen);
QwWindow* ui_ScreenBelow375(QwWindow* screen);
QwWindow* ui_ScreenBelow84(QwWindow* screen);

// ---- Result popups and entry answers ----
// The popup text a list request's result gets.
uint32_t ui_ListResultText(uint32_t result);
// Whether a result is the one the request expected (an expected value
// outside 0..5 is logged and never met).
bool ui_ListResultExpected(uint32_t expected, uint32_t result);
void ui_ListResultPopup(QwWindow* screen, uint32_t a, uint32_t expected, uint32_t result);
// The 0x1CAC answer code of an entry record's state 20..24; false outside.
bool ui_EntryAnswerCode(uint32_t state, uint32_t* code);
void ui_EntryAnswer(uint32_t recordId, uint32_t recordState, uint16_t id, uint16_t value);

// ---- Home line rotation ----
struct UiRotationEntry {
  uint8_t enabled;
  uint32_t intervalS;  // 0: always eligible
  uint32_t nextS;      // the next time it may be shown (seconds of the clock)
  char text[UI_ROTATION_TEXT_CHARS + 1];
};
struct UiRotation {
  UiRotationEntry entries[UI_ROTATION_ENTRIES];
  uint8_t current;
  uint32_t cycles;
};
// The next eligible entry (its index), or -1 when none is; with resync the
// rotation restarts after the entry showing `shown`.
int32_t ui_HomeLineRotate(UiRotation* set, bool resync, const char* shown);

// ---- The list screens' retry and end ----
// Clears the list flags and selects the screen's list again with the
// argument (0 for the retry).
void ui_ListFlagsClear(QwWindow* screen, uint32_t argument);
void ui_ListSelectRetry(QwWindow* screen);
// Ends the screen's list action and closes the screen.
void ui_ListEnd(QwWindow* screen);

// ---- Notifications applied to choice lists ----
// 0x1C5A and 0x1CD2 as the choice lists read them (20 bytes, the service
// state reply's layout): u32 12 the notice kind (the service category), u32
// 16 the value (the state: 1 on, 0 off); the head is the one of the
// receiver node (byte 10). Example, kind 2 value 1 for node 1:
//   00 14 1C D2 | 00 00 00 7E | 00 00 01 00 | 00 00 00 02 | 00 00 00 01
// ui_ChoiceNotifyApply: kinds 0, 1, 4, 5, 9..14, 16 and 19 set the choice
// list on top (kind 3) to 2 for value 0 and 1 for value 1; kind 8 sets the
// head's link quality (values 0..4 give 4, 1, 3, 2, 0; above 4 give 0).
// ui_ChoiceNotifyApply2: kind 2 sets the list on top to 2 for a non-zero
// value, else 1; kind 3 clears notice slot 4 for value 0, else sets the
// notices' master flag.
constexpr uint32_t UI_CHOICE_NOTICE_SIZE = 20;
constexpr uint32_t UI_CHOICE_LIST_KIND = 3;
void ui_ChoiceNotifyApply(const TaskMessage* m);
void ui_ChoiceNotifyApply2(const TaskMessage* m);

// A new boot: the list flags, the units setting and setting 30 as at
// power-on.
void ui_ScreenHelpersBootReset();
