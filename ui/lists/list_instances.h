// The service list screen instances: for each screen item its open
// function, soft-key labels, title, list id, row value, handler and message
// filter (list_screens.h has the screen they share).
//
// Handler codes and out bytes are the dialog handler's (1 accept, 2 reject,
// 3 handled; out 1 closes one level, 255 returns home). "End" is the list
// action 0x1C56 with action 0 on the cursor's row, "select" the select
// 0x1C57.
//
// The 0x1D10 record (36 bytes from byte 12) item 294 offers as a choice list:
// u32 0 the entry, 4 the flag byte, 5..35 the name (terminated).
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "core/msg.h"

struct QwWindow;
struct ListScreenRecord;

constexpr uint16_t UI_MSG_LIST_RECORD = 0x1D10;
constexpr uint32_t UI_LIST_RECORD_BYTES = 36;
constexpr uint32_t UI_TEXT_RECORD_CHOICES = 409;

// The open functions (screen item hooks and calls of other screens).
QwWindow* ui_OpenList2(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList3(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList4(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList7(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenListWithTitle156(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList158(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList162(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList162Alt(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenListByKind(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList173(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList175(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList179(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList180(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList210(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList294(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList359(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList398(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList410(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenList415(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
QwWindow* ui_OpenUnitPicker9(QwWindow* parent, uint32_t item, uint32_t param, uint32_t owner);
// Item 8, opened by other screens: a title, two values, a bind value, a
// channel and a marker (the values go back with the unit result).
QwWindow* ui_OpenUnitPickerFor(uint32_t titleId, uint32_t valueA, uint32_t valueB, uint32_t bindValue,
                               uint32_t channel, uint32_t marker);
// The home screen's unit picker (feature 102): item 8 with the number as
// bind value, the id and value as the picker's values, the flags as marker.
void ui_OpenUnitPicker(uint32_t number, uint32_t id, uint32_t value, uint32_t flags);
// Any kind-4 item without its own open function: the list by item.
void ui_ListScreenOpenItem(QwWindow* screen, uint32_t item);
// The list id of an item opened by ui_ListScreenOpenItem.
uint32_t ui_ListIdForItem(uint32_t item);

// The handler of items 2 and 3 (the home lists of channels and zones).
uint32_t ui_ListCommonHandler(QwWindow* screen, uint32_t event, uint8_t* out);
// Item 294's filter: 0x1C55 for its slot, 0x1D10 records.
uint32_t ui_List294Filter(QwWindow* screen, uint32_t event, uintptr_t a, uint32_t b);
// The choices a 0x1D10 flag byte offers (86..94), in order; their count.
uint32_t ui_RecordChoices(uint8_t flags, uint32_t* choices);
// The entry command of a choice (86..94), 0 for another.
uint32_t ui_RecordChoiceCommand(uint32_t choice);
