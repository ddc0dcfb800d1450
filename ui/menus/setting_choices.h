// Setting choice lists: a choice list bound to one of the radio's user
// settings by its setting kind (1..56) selects the setting's current value
// when it opens, changes the setting when a row is selected and, for kinds
// 5 and 56, previews the highlighted row.
//
// Row values: off/on 1/2; three levels 4/5/6; pairs 14/15, 18/19, 20/21,
// 25/26, 27/28 (the lower value for the first state); five levels of kind
// 56: 79, 80, 81, 83, 82.
//
// Requests to the PERS task (kind 0x7E, the local node as both ends):
//   0x1C59 (16 bytes): u32 feature code at 12; answered by 0x1CFF.
//   0x1C5B (24 bytes): u32 feature code at 12, u32 mode at 16 (1 for row
//                      value 1, else 3), u8 argument at 20.
// The answer 0x1CFF: u32 answer kind at 12 (3: a feature state), u8 flag at
// 16 (set: on). A feature state selects row 2 (on) or 1; answers of kinds
// 6..9 go to the application (the location reply popups, as from the home screen).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"
#include "messages/pers.h"
#include "ui/menus/menu_screens.h"

constexpr uint32_t UI_SETTING_KINDS = 57;  // kinds 0 (none) .. 56
constexpr uint32_t UI_SETTING_FALLBACK_CODE = 28;
constexpr uint16_t UI_MSG_SETTING_QUERY = MSG_ID_SERVICE_QUERY;
constexpr uint16_t UI_MSG_SETTING_APPLY = MSG_ID_SERVICE_CONTROL;
constexpr uint16_t UI_MSG_SETTING_ANSWER = 0x1CFF;
constexpr uint32_t UI_SETTING_ANSWER_SIZE = 17;
constexpr uint32_t UI_SETTING_ANSWER_STATE = 3;

enum : uint32_t {
  UI_LOG_SETTING_VALUE = 1463,   // a getter value outside its encoding (kind, value)
  UI_LOG_SETTING_QUERY = 1464,   // a query for a kind without feature code (kind, 0)
  UI_LOG_SETTING_APPLY = 1465,   // a set for a kind without feature code, sent as code 28 (kind, value)
  UI_LOG_CHOICE_EMPTY = 1466,    // a value to select in a list without rows (value, 0)
  UI_LOG_CHOICE_MISSING = 1467,  // a value no row holds, after a full turn (value, count)
  UI_LOG_SETTING_ANSWER = 1468,  // a 0x1CFF shorter than 17 bytes (size, 0)
};

// Selects the initial row: the creation record's initial value, else the
// setting's current value (kinds that ask the PERS task select on the answer).
void ui_ChoiceSelectCurrent(ListScreenState* state);
// Stores the value as the initial value and steps down (with wrap, at most
// count steps) to the row that holds it.
void ui_ChoiceSelectValue(ListScreenState* state, uint32_t value);
// The select key: the select call-back when there is one, else the kind's
// setter; then the list closes, stays open or returns to the home screen.
void ui_ChoiceApply(QwWindow* screen);
// Previews the highlighted row (kinds 5 and 56); Undo on focus out.
void ui_ChoicePreview(ListScreenState* state);
void ui_ChoicePreviewUndo(ListScreenState* state);
// A 0x1CFF answer for the list: true when it changed the selection.
bool ui_ChoiceSettingAnswer(ListScreenState* state, const TaskMessage* m);
// Whether a list of the kind wraps (kinds 43 and 54 never do).
bool ui_SettingKindWraps(uint32_t kind);
// Whether a bound choice list offers the row of that value on this radio:
// every row, except that the display mode list (kind 56) offers the modes
// only the colour display takes (3, 4 and 5) on the colour display alone.
bool ui_ChoiceRowOffered(uint32_t kind, uint32_t value);
// Kind-3 setter: row 4 sets 0, row 6 sets 1.
void ui_ChoiceTone(uint32_t value);
void ui_SettingQueryPost(uint32_t kind);
void ui_SettingApplyPost(uint32_t kind, uint32_t value);
