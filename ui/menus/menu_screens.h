// List screens: the record shared by codeplug menus and choice lists, and
// their cursor.
//
// A list screen's record begins with its creation record (ScreenDesc; for a
// choice list its template holds the setting kind, the call-backs, the
// title and label ids, the initial value and the options), continues with
// the fields of the menu screens, the cursor, 20 rows and the list window.
//
// UIMMI_ENGINE task.
#pragma once

#include <cstdint>

#include "ui/framework/screens.h"

constexpr uint32_t UI_LIST_ROWS = 20;
constexpr uint32_t UI_LIST_ROW_TEXT = 21;  // 20 characters and the terminator

struct ListRow {
  uint32_t item;   // menus: the item the row opens
  uint32_t value;  // choice lists: the option's value; menus: the row's menu node
  char text[UI_LIST_ROW_TEXT];
};

struct ListScreenState {
  ScreenDesc screen;
  uint8_t titleFlag;
  uint32_t shortcutItem;
  uint16_t menuNode;
  uint32_t functionIndex;
  uint16_t childCount;
  uint16_t* childList;
  // The cursor: the window's first and last rows, the selected row, the row
  // count (at most 20), wrap (codeplug 0x22600, read at creation), moved
  // (the user stepped) and hold (focus in only posts 0x8059).
  uint8_t top;
  uint8_t bottom;
  uint8_t selected;
  uint8_t count;
  uint8_t wrap;
  uint8_t moved;
  uint8_t hold;
  ListRow rows[UI_LIST_ROWS];
  QwWindow* listWindow;
};

// Moves the cursor one row down (up); false when it cannot move (no rows,
// or the last (first) row without wrap). The window turns like a ring.
bool ui_ListCursorDown(ListScreenState* state, bool wrap);
bool ui_ListCursorUp(ListScreenState* state, bool wrap);
// The rows the list window shows at once.
uint32_t ui_ListVisibleRows(const ListScreenState* state);
// The value field of the menu node the open folder screen 418 shows, 0 when none.
uint32_t ui_MenuCurrentNodeValue();
// The list record of a list screen; null for another screen.
ListScreenState* ui_ListStateOf(const QwWindow* screen);
